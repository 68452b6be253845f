#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <memory>

#include "audio_engine.h"
#include "ogg_vorbis_decoder.h"
#include "test_signals.h"

using namespace vell_audio;
using vell_audio_test::TempDir;

namespace {

std::vector<unsigned char> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void WriteBytes(const std::string& path, const std::vector<unsigned char>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Sets the frame count (granule position) the file's last page declares, and
// the page's checksum to match, so the reader takes the page as sound.
void DeclareLastPageFrames(std::vector<unsigned char>& bytes, unsigned long long frames) {
    size_t at = bytes.size() - 27;
    while (std::memcmp(&bytes[at], "OggS", 4) != 0) --at;
    for (int i = 0; i < 8; ++i) bytes[at + 6 + i] = static_cast<unsigned char>(frames >> (8 * i));
    std::memset(&bytes[at + 22], 0, 4);
    uint32_t crc = 0;
    for (size_t i = at; i < bytes.size(); ++i) {
        crc ^= static_cast<uint32_t>(bytes[i]) << 24;
        for (int bit = 0; bit < 8; ++bit) crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04c11db7u : crc << 1;
    }
    for (int i = 0; i < 4; ++i) bytes[at + 22 + i] = static_cast<unsigned char>(crc >> (8 * i));
}

}  // namespace

TEST(OggVorbisDecoder, decodesEveryChannelLayoutWithItsRealFrameSize) {
    struct Case {
        int channels;
        int rate;
        long long frames;
    };
    const Case cases[] = {{1, 44100, 22050}, {2, 48000, 48000}, {6, 48000, 9600}, {2, 96000, 4800}};
    TempDir dir;
    for (const Case& c : cases) {
        const std::string path = dir.file("song.ogg");
        vell_audio_test::WriteOggVorbis(path, vell_audio_test::Sine(440, 0.5, c.channels, c.rate, c.frames), c.channels,
                                        c.rate);
        std::unique_ptr<AudioSampleContent> content(CreateAudioSampleContent(path));
        EXPECT_EQ(content->GetChannelCount(), c.channels);
        EXPECT_EQ(content->GetSampleRateHz(), static_cast<unsigned>(c.rate));
        EXPECT_EQ(content->GetBitsPerChannel(), 16);
        EXPECT_EQ(content->GetBytesPerSample(), 2 * c.channels);
        EXPECT_EQ(content->GetSampleCount(), static_cast<unsigned>(c.frames));
        EXPECT_EQ(content->GetAudioStartOffsetTicks(), 0u);
        EXPECT_EQ(content->GetSourcePath(), path);
    }
}

TEST(OggVorbisDecoder, decodedAudioMatchesWhatWasEncoded) {
    TempDir dir;
    const std::string path = dir.file("sine.ogg");
    const auto pcm = vell_audio_test::Sine(1000, 0.5, 2, 48000, 48000);
    vell_audio_test::WriteOggVorbis(path, pcm, 2, 48000, 0.9f);
    std::unique_ptr<AudioSampleContent> content(CreateAudioSampleContent(path));
    std::vector<short> decoded(pcm.size());
    long long frames = 48000;
    ASSERT_EQ(content->Read(0, &frames, decoded.data()), 48000u * 4);
    double error = 0, energy = 0;
    for (size_t i = 4800; i < pcm.size() - 4800; ++i) {
        error += std::pow(decoded[i] - pcm[i], 2);
        energy += std::pow(pcm[i], 2);
    }
    EXPECT_LT(error / energy, 1e-3);  // better than 30 dB signal to noise
}

TEST(OggVorbisDecoder, readClipsToTheEndOfTheSong) {
    AudioSampleContent content;
    const auto ramp = vell_audio_test::Ramp(2, 100);
    std::vector<unsigned char> bytes(ramp.size() * 2);
    std::memcpy(bytes.data(), ramp.data(), bytes.size());
    content.Assign(bytes, 2, 48000);
    short out[400] = {};
    long long count = 50;
    EXPECT_EQ(content.Read(80, &count, out), 20u * 4);
    EXPECT_EQ(count, 20);
    EXPECT_EQ(out[0], 80);
    EXPECT_EQ(out[39], 99 + 1);
    count = 10;
    EXPECT_EQ(content.Read(100, &count, out), 0u);
    EXPECT_EQ(count, 0);
    count = 10;
    EXPECT_EQ(content.Read(500, &count, out), 0u);
    EXPECT_EQ(count, 0);
}

TEST(OggVorbisDecoder, brokenFilesFailWithTheirOwnErrors) {
    TempDir dir;
    const std::string good = dir.file("good.ogg");
    vell_audio_test::WriteOggVorbis(good, vell_audio_test::Sine(440, 0.5, 2, 44100, 44100), 2, 44100);
    const auto bytes = ReadFile(good);

    WriteBytes(dir.file("empty.ogg"), {});
    WriteBytes(dir.file("text.ogg"), {'n', 'o', 't', ' ', 'o', 'g', 'g'});
    WriteBytes(dir.file("header-cut.ogg"), std::vector<unsigned char>(bytes.begin(), bytes.begin() + 60));
    EXPECT_THROW(delete CreateAudioSampleContent(dir.file("empty.ogg")), OggVorbisDecodeError);
    EXPECT_THROW(delete CreateAudioSampleContent(dir.file("text.ogg")), OggVorbisDecodeError);
    EXPECT_THROW(delete CreateAudioSampleContent(dir.file("header-cut.ogg")), OggVorbisDecodeError);
    try {
        delete CreateAudioSampleContent(dir.file("text.ogg"));
    } catch (const OggVorbisDecodeError& e) {
        EXPECT_NE(std::string(e.what()).find("line"), std::string::npos);
        EXPECT_NE(std::string(e.what()).find("opening Ogg Vorbis stream."), std::string::npos) << e.what();
    }
    try {
        delete CreateAudioSampleContent(dir.file("missing.ogg"));
        ADD_FAILURE() << "a missing file loaded";
    } catch (const AudioSampleContentError& e) {
        EXPECT_EQ(std::string(e.what()), "Error opening audio file " + dir.file("missing.ogg") + ".");
    }
}

TEST(OggVorbisDecoder, aTruncatedFileDecodesWhatItHolds) {
    TempDir dir;
    const std::string good = dir.file("good.ogg");
    vell_audio_test::WriteOggVorbis(good, vell_audio_test::Sine(440, 0.5, 2, 44100, 441000), 2, 44100);
    auto bytes = ReadFile(good);
    bytes.resize(bytes.size() / 2);
    WriteBytes(dir.file("half.ogg"), bytes);
    std::unique_ptr<AudioSampleContent> content(CreateAudioSampleContent(dir.file("half.ogg")));
    EXPECT_GT(content->GetSampleCount(), 441000u / 4);
    EXPECT_LT(content->GetSampleCount(), 441000u);
}

TEST(OggVorbisDecoder, readCallbackReportsEndOnceThenAnError) {
    unsigned char data[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    ReadBuffer source{data, 10, 0};
    unsigned char out[16];
    EXPECT_EQ(OggVorbisDecoder::ReadCallback(out, 1, 6, &source), 6u);
    EXPECT_EQ(OggVorbisDecoder::ReadCallback(out, 1, 6, &source), 4u);
    EXPECT_EQ(out[3], 10);
    EXPECT_EQ(OggVorbisDecoder::ReadCallback(out, 1, 6, &source), 0u);
    EXPECT_EQ(OggVorbisDecoder::ReadCallback(out, 1, 6, &source), static_cast<size_t>(-1));
}

TEST(OggVorbisDecoder, theLengthTheLastPageClaimsNeverDecidesHowMuchIsDecoded) {
    TempDir dir;
    const std::string good = dir.file("good.ogg");
    vell_audio_test::WriteOggVorbis(good, vell_audio_test::Sine(440, 0.5, 2, 48000, 96000), 2, 48000);
    const auto bytes = ReadFile(good);
    std::unique_ptr<AudioSampleContent> original(CreateAudioSampleContent(good));
    ASSERT_EQ(original->GetSampleCount(), 96000u);

    // The claim only trims or keeps the final block; it never sizes the result.
    const unsigned long long claims[] = {10, 96000 * 3, 1ULL << 40, (1ULL << 63) - 1, ~0ULL - 1};
    for (const unsigned long long claim : claims) {
        auto patched = bytes;
        DeclareLastPageFrames(patched, claim);
        WriteBytes(dir.file("claim.ogg"), patched);
        std::unique_ptr<AudioSampleContent> content(CreateAudioSampleContent(dir.file("claim.ogg")));
        EXPECT_GE(content->GetSampleCount(), 96000u - 2048) << claim;
        EXPECT_LE(content->GetSampleCount(), 96000u + 2048) << claim;
        std::vector<short> head(2 * 4800);
        long long frames = 4800;
        std::vector<short> expected(2 * 4800);
        long long expectedFrames = 4800;
        content->Read(24000, &frames, head.data());
        original->Read(24000, &expectedFrames, expected.data());
        EXPECT_EQ(head, expected) << claim;
    }
}
