#pragma once
// A decoded OSC message and the datagram reader.
//
// ParseOscMessage decodes one datagram: only plain messages with int32, float32
// and string arguments. It never reads past `size` bytes and holds at most a
// small multiple of the datagram's size; anything it cannot decode (bundles,
// blobs, unknown tags, truncated or badly padded data) throws std::runtime_error
// with a fixed text, and no partial message is returned. No threads, no state.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "osc_param.h"

namespace vell::osc {

struct OscMessage {
  std::string address;
  std::vector<std::unique_ptr<OscParam>> arguments;
};

OscMessage ParseOscMessage(const uint8_t* data, size_t size, size_t& consumed);

}  // namespace vell::osc
