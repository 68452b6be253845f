// A song's length judged from its headers and its last page alone, against the
// most decoded audio the engine holds for one song; no audio is decoded.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "audio_format_check.h"
#include "ogg_cut.h"
#include "ogg_writer.h"
#include "test_signals.h"

namespace {

using namespace vell_audio;
using vell_audio_test::TempDir;

// Bytes this thread has read through system calls so far.
long long BytesReadByThisThread() {
    std::ifstream io("/proc/thread-self/io");
    std::string key;
    long long value = 0;
    while (io >> key >> value)
        if (key == "rchar:") return value;
    return -1;
}

// The song keeps its pages up to its first second, then 200,000 random bytes: its
// tail holds no page that says where it ends.
void CutAfterASecond(const std::string& path, int rate) {
    std::string bytes;
    {
        std::ifstream in(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    bytes.resize(vell_test::OggCutAfterFrames(data, bytes.size(), rate));
    unsigned state = 5;
    for (int i = 0; i < 200000; ++i) bytes.push_back(char((state = state * 1103515245u + 12345u) >> 16));
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

TEST(SongLengthBound, isJudgedFromTheHeadersAndTheLastPageAlone) {
    constexpr long long kStereoFramesAtTheBound = kLargestSongPcmBytes / 4;
    struct Case {
        const char* name;
        long long frames;
        int channels;
        int rate;
        bool cut;
        long long declared;  // as judged
        std::string refusal;
    };
    const Case cases[] = {
        {"three minutes", 180LL * 44100, 2, 44100, false, 180LL * 44100, ""},
        {"exactly the bound", kStereoFramesAtTheBound, 2, 44100, false, kStereoFramesAtTheBound, ""},
        {"one frame over the bound", kStereoFramesAtTheBound + 1, 2, 44100, false, kStereoFramesAtTheBound + 1,
         "its audio lasts 3:22:53 (2 channels at 44100 Hz), which takes 2.0 GiB once decoded, more than the 2 GiB a "
         "song may take"},
        {"five hours of mono", 5LL * 3600 * 48000, 1, 48000, false, 5LL * 3600 * 48000, ""},
        {"forty minutes of six channels at 96 kHz", 40LL * 60 * 96000, 6, 96000, false, 40LL * 60 * 96000,
         "its audio lasts 0:40:00 (6 channels at 96000 Hz), which takes 2.6 GiB once decoded, more than the 2 GiB a "
         "song may take"},
        // Its length is not known from its end: the walk or the decode says what is wrong with it.
        {"four hours, whose end is lost", 4LL * 3600 * 44100, 2, 44100, true, -1, ""},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file("song.ogg");
        vell_test::WriteSilentOggVorbis(path, c.frames, c.channels, c.rate);
        if (c.cut) CutAfterASecond(path, c.rate);
        const long long readBefore = BytesReadByThisThread();
        const AudioFileFormat format = ProbeOggVorbisFile(path);
        const long long read = BytesReadByThisThread() - readBefore;
        EXPECT_EQ(format.channelCount, c.channels);
        EXPECT_EQ(format.sampleRateHz, unsigned(c.rate));
        EXPECT_EQ(format.declaredFrames, c.declared);
        EXPECT_EQ(SongTooLongReason(format), c.refusal);
        // The headers and the tail; the rest of the file stays unread.
        const auto size = static_cast<long long>(std::filesystem::file_size(path));
        EXPECT_LT(read, 512 * 1024) << "of " << size << " bytes";
        if (!c.cut && c.frames > kStereoFramesAtTheBound / 2)
            EXPECT_GT(size, 2 * 512 * 1024) << "the file is worth not reading";
    }
}

}  // namespace
