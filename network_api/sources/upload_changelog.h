#pragma once
// Shares one version of the show's event log through the web service.
//
// Reads the saved log file, stamps `major`.`minor` into it and posts it as that
// version with the account's credentials and editor code, on the library's default
// web service. Blocks the calling thread in a local event loop while the request
// runs. Returns true only for a 200 reply; otherwise writes "result.code = ..." and
// "result.message = ..." to standard output and returns false. Throws
// std::runtime_error for an empty editor code (nothing sent), and the edit-log
// model's errors for bytes that are not an event log.

#include "vell/core/data_vector.h"

#include <string>

namespace vell::networking {

bool UploadChangelog(vell::core::DataVector editorCode, std::string changelogPath, int major, int minor,
                     vell::core::DataVector credentials, int accountType);

}  // namespace vell::networking
