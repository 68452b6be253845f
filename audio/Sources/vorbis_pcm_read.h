#pragma once

#include <vorbis/vorbisfile.h>

#include <atomic>

namespace vell_audio {

// Reads exactly `bytes` (whole frames) of 16-bit little-endian PCM from the
// handle's position into `out`; false on an error, a hole, a change of logical
// stream or an early end, and false as soon as `stop` (when given) is true.
bool ReadVorbisPcmExactly(OggVorbis_File* file, unsigned char* out, long long bytes,
                          const std::atomic<bool>* stop = nullptr);

}  // namespace vell_audio
