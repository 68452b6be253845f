/*
 * Loads an edit log from disk, restamps it in memory, serialises it and sends it in one call,
 * turning the reply code into a bool.
 */
#include "upload_changelog.h"

#include "cl/change_log.h"
#include "network_api_interface.h"

#include <fstream>
#include <iostream>
#include <iterator>
#include <vector>

namespace vell::networking {
namespace {

// The whole file in binary; no bytes when it cannot be opened.
std::vector<unsigned char> ReadLogFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  // A file that cannot be opened looks the same to the caller as an empty one, and the log's
  // constructor reports both by throwing.
  if (!file) return {};
  return std::vector<unsigned char>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

}  // namespace

bool UploadChangelog(vell::core::DataVector editorCode, std::string changelogPath, int major, int minor,
                     vell::core::DataVector credentials, int accountType) {
  NetworkApiInterface client;
  client.SetAccountCredentials(credentials, editorCode, accountType);

  CL::ChangeLog log(ReadLogFile(changelogPath), changelogPath);
  // Must come before SaveToVector, which writes the version as it stands at that moment. The file
  // on disk is not rewritten and keeps its own version.
  log.version = cmn::VELLVersion(static_cast<std::uint16_t>(major), static_cast<std::uint16_t>(minor));
  const vell::core::DataVector body(log.SaveToVector());

  const auto result = client.SendChangelogByVersion(body, static_cast<std::uint8_t>(major),
                                                    static_cast<std::uint8_t>(minor));
  if (result.code == NetworkApiInterface::API_SUCCESS) return true;
  std::cout << "result.code = " << result.code << std::endl;
  std::cout << "result.message = " << result.GetDisplayMessage() << std::endl;
  return false;
}

}  // namespace vell::networking
