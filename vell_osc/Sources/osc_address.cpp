/*
 * Turns a slash-separated command address into selectors and a final command, and separately
 * normalises names for use in such addresses. Parsing checks the prefix first, then splits the
 * text and reads the parts in pairs.
 */
#include "osc_address.h"

#include <cstring>
#include <stdexcept>

namespace vell::osc {

std::vector<std::string> SplitOscAddress(const std::string& address) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= address.size()) {
    const size_t slash = address.find('/', start);
    if (slash == std::string::npos) {
      if (start < address.size()) parts.push_back(address.substr(start));
      break;
    }
    parts.push_back(address.substr(start, slash - start));
    start = slash + 1;
  }
  return parts;
}

OscAddress ParseOscAddress(const std::string& address) {
  if (address.size() < 6) throw std::runtime_error("OSC command is too short for processing.");
  if (address.compare(0, 6, "/vell/") != 0)
    throw std::runtime_error("OSC commands to VELL software must start with /vell/");

  const std::vector<std::string> parts = SplitOscAddress(address);
  OscAddress parsed;
  // The checked prefix guarantees that parts 0 and 1 are the empty part and "vell". For
  // /vell/song/12/play, index 2 reads the pair song and 12, and index 4 is the last part, play.
  size_t i = 2;
  while (i < parts.size()) {
    // An unpaired last part is the command even when it spells a selector such as "song".
    if (i + 1 == parts.size()) {
      parsed.command = parts[i];
      break;
    }
    const std::string& key = parts[i];
    const std::string& value = parts[i + 1];
    if (key == "show") {
      parsed.show = value;
    } else if (key == "song") {
      parsed.song = value;
    } else if (key == "event") {
      parsed.id = value;
      parsed.isEvent = true;
    } else if (key == "sfx") {
      parsed.id = value;
      parsed.isSfx = true;
    } else {
      throw std::runtime_error("Unknown OSC command part: " + key);
    }
    i += 2;
  }
  return parsed;
}

std::string MakeOscToken(const std::string& name) {
  std::string token = name;
  for (char& c : token) {
    const unsigned char byte = static_cast<unsigned char>(c);
    // The zero test is needed because strchr also matches the terminating null. Bytes are replaced
    // singly, so a two-byte UTF-8 letter becomes two underscores.
    if (byte >= 0x80 || (c != 0 && std::strchr("#,* /?[]{}", c) != nullptr)) {
      c = '_';
    } else if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
    }
  }
  return token;
}

}  // namespace vell::osc
