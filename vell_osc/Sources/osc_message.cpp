#include "osc_message.h"

#include <stdexcept>

namespace vell::osc {

OscMessage ParseOscMessage(const uint8_t* data, size_t size, size_t& consumed) {
  OscMessage message;
  size_t used = 0;
  message.address = ReadOscString(data, size, used);
  if (message.address == "#bundle")
    throw std::runtime_error("OSC Bundle detected. OSC Bundles unsupported at this time.");

  if (used >= size || data[used] != ',') {
    consumed = used;
    return message;
  }

  size_t tagBytes = 0;
  const std::string tags = ReadOscString(data + used, size - used, tagBytes);
  used += tagBytes;

  // Arguments are built one by one from the tag characters, so a long tag string
  // over a short payload fails at the first argument that runs out of bytes
  // instead of allocating for all of them.
  for (size_t t = 1; t < tags.size(); ++t) {
    size_t argumentBytes = 0;
    std::unique_ptr<OscParam> argument;
    switch (TypeForTag(tags[t])) {
      case kOscInt32:
        argument = std::make_unique<OscInt32>(data + used, size - used, argumentBytes);
        break;
      case kOscFloat32:
        argument = std::make_unique<OscFloat32>(data + used, size - used, argumentBytes);
        break;
      case kOscString:
        argument = std::make_unique<OscString>(data + used, size - used, argumentBytes);
        break;
      default:
        throw std::runtime_error("Unsupported or unknown OSC Type.");
    }
    used += argumentBytes;
    message.arguments.push_back(std::move(argument));
  }
  consumed = used;
  return message;
}

}  // namespace vell::osc
