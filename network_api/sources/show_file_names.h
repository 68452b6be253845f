#pragma once
// Checks that keep names from the web service inside the show folder. Pure
// functions, any thread.

#include <filesystem>
#include <string>

namespace vell::networking {

// True for a plain file name: not empty, not "." or "..", no NUL and no "/".
// ("\" is an ordinary character of a Linux file name.)
bool IsPlainFileName(const std::string& name);

// True when `path` (relative paths count from `folder`), normalised lexically, lies
// strictly inside `folder`.
bool IsInsideFolder(const std::filesystem::path& folder, const std::filesystem::path& path);

}  // namespace vell::networking
