#pragma once
// Path text helpers (no file-system access).
#include <string>
#include <utility>

namespace kit::path {

// (folder, file name) split at the last '/'; the folder keeps no trailing '/'
// ("/a/b.txt" -> ("/a", "b.txt"), "b.txt" -> ("", "b.txt"), "/b" -> ("/", "b")).
std::pair<std::string, std::string> split(std::string path);
// (stem, extension) of a path split at the last '.' of its file name; the
// extension keeps its '.' ("Finale-3.7.logdata" -> ("Finale-3.7", ".logdata")).
// A name without '.', or whose only '.' is its first character, has no extension.
std::pair<std::string, std::string> splitext(std::string path);

}  // namespace kit::path
