#pragma once

// Decodes one Ogg Vorbis stream held in memory in several frame ranges at once,
// each range on its own thread with its own vorbisfile handle on the same bytes.
// vorbisfile seeks to the exact frame (it decodes the packet before the target
// for the overlap and drops what lies before it), so every range comes out as a
// decode from the start would have written it, and the ranges are written
// straight into their places in the one PCM buffer.
//
// It declines (returns 0) wherever the result could differ from a decode from
// start to end, and the caller then decodes from start to end: a chained or
// unseekable stream, a frame count that is unknown or that the last page does
// not confirm, a hole in the data, any read or seek error, a range that ends
// early, a stream that holds more than it declares, a seam between two ranges
// that does not match, a song too short to be worth the threads, a buffer
// without room. It writes nothing to the log: the decode from start to end that
// follows reports what is wrong with the stream, once.

#include <vector>

namespace vell_audio {

// Decodes the `size` bytes at `data` (one stream of `channels` channels at `rate`
// whose last page declares `declaredFrames`) as 16-bit PCM into `pcm`, in up to
// `threads` ranges, the calling thread decoding the first. Uses `pcm`'s capacity
// and never grows it. Returns the number of ranges decoded (2 or more, `pcm` then
// holds exactly the song) or 0 when it declined (`pcm`'s contents are then
// unspecified).
int DecodeInRanges(const unsigned char* data, long long size, int channels, long rate, long long declaredFrames,
                   int threads, std::vector<unsigned char>& pcm);

}  // namespace vell_audio
