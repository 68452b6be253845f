#pragma once
// The address grammar of incoming commands: "/vell/" followed by optional
// key/value selectors ("show", "song", "event", "sfx") and a final command part,
// e.g. /vell/show/spring_gala/song/12/play. Pure functions; errors throw
// std::runtime_error with fixed texts.
#include <string>
#include <vector>

namespace vell::osc {

struct OscAddress {
  std::string show;
  std::string song;
  std::string id;       // event id or sound-effect id
  std::string command;  // last part; empty when the parts are all key/value pairs
  bool isEvent = false;
  bool isSfx = false;
};

OscAddress ParseOscAddress(const std::string& address);

// Splits at every '/': a leading '/' gives an empty first part, "//" an empty
// part, a trailing '/' no empty last part.
std::vector<std::string> SplitOscAddress(const std::string& address);

// The form of a show name that senders use as the show selector: bytes of 0x80
// and above and the characters # , * space / ? [ ] { } become '_', ASCII capitals
// become lower case.
std::string MakeOscToken(const std::string& name);

}  // namespace vell::osc
