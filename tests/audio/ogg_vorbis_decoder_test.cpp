#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "audio_engine.h"
#include "audio_errors.h"
#include "audio_format_check.h"
#include "audio_sample_content.h"
#include "ogg_cut.h"
#include "ogg_vorbis_decoder.h"
#include "ogg_vorbis_stream_check.h"
#include "ogg_writer.h"
#include "stderr_capture.h"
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

// Sets the checksum of the page at `at` (`size` bytes) to match its bytes, so
// the reader takes an altered page as sound.
void SealPage(std::vector<unsigned char>& bytes, size_t at, size_t size) {
    std::memset(&bytes[at + 22], 0, 4);
    uint32_t crc = 0;
    for (size_t i = at; i < at + size; ++i) {
        crc ^= static_cast<uint32_t>(bytes[i]) << 24;
        for (int bit = 0; bit < 8; ++bit) crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04c11db7u : crc << 1;
    }
    for (int i = 0; i < 4; ++i) bytes[at + 22 + i] = static_cast<unsigned char>(crc >> (8 * i));
}

void SetPageGranule(std::vector<unsigned char>& bytes, size_t at, unsigned long long frames) {
    for (int i = 0; i < 8; ++i) bytes[at + 6 + i] = static_cast<unsigned char>(frames >> (8 * i));
}

// Sets the frame count (granule position) the file's last page declares, and
// the page's checksum to match, so the reader takes the page as sound.
void DeclareLastPageFrames(std::vector<unsigned char>& bytes, unsigned long long frames) {
    size_t at = bytes.size() - 27;
    while (std::memcmp(&bytes[at], "OggS", 4) != 0) --at;
    SetPageGranule(bytes, at, frames);
    SealPage(bytes, at, bytes.size() - at);
}

struct Page {
    size_t at;
    size_t size;
};

std::vector<Page> PagesOf(const std::vector<unsigned char>& bytes) {
    std::vector<Page> pages;
    for (size_t at = 0; at + 27 <= bytes.size();) {
        const size_t segments = bytes[at + 26];
        size_t size = 27 + segments;
        for (size_t i = 0; i < segments; ++i) size += bytes[at + 27 + i];
        pages.push_back({at, size});
        at += size;
    }
    return pages;
}

// Music that is neither silent nor periodic, so that frames decoded out of
// place never match by chance.
std::vector<short> ChordsAndNoise(int channels, int rate, long long frames) {
    std::vector<short> pcm(static_cast<size_t>(frames * channels));
    unsigned noise = 1;
    for (long long i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / rate;
        const double chord = std::sin(2 * M_PI * 220 * t) + 0.6 * std::sin(2 * M_PI * 277.2 * t * (1 + 0.01 * t)) +
                             0.4 * std::sin(2 * M_PI * 329.6 * t);
        for (int c = 0; c < channels; ++c) {
            noise = noise * 1664525u + 1013904223u;
            const double hiss = (static_cast<double>(noise >> 8) / (1 << 24) - 0.5) * 0.1;
            pcm[static_cast<size_t>(i * channels + c)] =
                static_cast<short>(std::lround((0.25 * chord * (c == 0 ? 1.0 : std::cos(t)) + hiss) * 32767));
        }
    }
    return pcm;
}

long long PageGranule(const std::vector<unsigned char>& bytes, const Page& page) {
    long long frames = 0;
    for (int i = 7; i >= 0; --i) frames = (frames << 8) | bytes[page.at + 6 + i];
    return frames;
}

std::vector<unsigned char> RandomBytes(size_t count) {
    std::vector<unsigned char> bytes(count);
    unsigned state = 12345;
    for (unsigned char& byte : bytes) byte = static_cast<unsigned char>((state = state * 1103515245u + 12345u) >> 16);
    return bytes;
}

std::vector<unsigned char> Joined(std::vector<unsigned char> a, const std::vector<unsigned char>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A 10 s song and where it can be damaged: the first page in its middle on which a
// packet begins (no packet runs on into it), and how far its audio goes before it.
struct DamageableSong {
    static constexpr long long kFrames = 48000 * 10;
    std::vector<unsigned char> bytes;
    Page page{};
    long long framesBefore = 0;
    std::string time;  // framesBefore as "m:ss.s"

    explicit DamageableSong(TempDir& dir) {
        vell_audio_test::WriteOggVorbis(dir.file("song.ogg"), ChordsAndNoise(2, 48000, kFrames), 2, 48000);
        bytes = ReadFile(dir.file("song.ogg"));
        const std::vector<Page> pages = PagesOf(bytes);
        for (size_t i = pages.size() / 2; i + 1 < pages.size(); ++i) {
            if ((bytes[pages[i].at + 5] & 1) != 0) continue;  // a packet runs on into it
            page = pages[i];
            framesBefore = PageGranule(bytes, pages[i - 1]);
            break;
        }
        char text[16];
        std::snprintf(text, sizeof text, "0:%04.1f", static_cast<double>(framesBefore) / 48000.0);
        time = text;
    }
    std::vector<unsigned char> Before(size_t extra = 0) const {
        return {bytes.begin(), bytes.begin() + long(page.at + extra)};
    }
    std::vector<unsigned char> From(size_t offset) const { return {bytes.begin() + long(offset), bytes.end()}; }
};

struct Decoded {
    std::vector<unsigned char> pcm;
    unsigned frames = 0;
    int ranges = 0;
    std::string printed;  // what the decode wrote to standard output (its warnings)
};

Decoded DecodeOnThreads(const std::vector<unsigned char>& bytes, int threads) {
    Decoded decoded;
    StderrCapture output(1);
    OggVorbisDecoder decoder(bytes.data(), static_cast<long long>(bytes.size()));
    decoder.UseThreads(threads);
    decoded.pcm = decoder.Decode();
    decoded.frames = decoder.SampleCount();
    decoded.ranges = decoder.RangesDecoded();
    decoded.printed = output.Text();
    return decoded;
}

// The first byte at which two decodes differ, or -1; a readable failure message
// instead of two dumps of megabytes.
long long FirstDifference(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b) {
    const auto [left, right] = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
    return left == a.end() && right == b.end() ? -1 : static_cast<long long>(left - a.begin());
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
    EXPECT_EQ(content->GetDamage().rfind("breaks off after 0:0", 0), 0u) << content->GetDamage();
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

// Several threads decode a song's frame ranges at once, each seeking to its first
// frame on a handle of its own; the result must be the decode from start to end,
// byte for byte. Vorbis packets end on multiples of 64 frames, and the generated
// song's frame count is prime, so the ranges start inside packets.
TEST(OggVorbisDecoder, rangesDecodedAtOnceGiveTheSameBytesAsADecodeFromStartToEnd) {
    TempDir dir;
    std::vector<std::string> songs;
    for (const auto& entry : std::filesystem::directory_iterator(std::string(VELL_DEMO_SHOW_DIR) + "/data"))
        if (entry.path().extension() == ".ogg") songs.push_back(entry.path().string());
    ASSERT_GE(songs.size(), 4u) << "the demo show's songs";
    constexpr long long kPrimeFrames = 524309;  // 8 ranges of at least 65,536 frames
    songs.push_back(dir.file("generated.ogg"));
    vell_audio_test::WriteOggVorbis(songs.back(), ChordsAndNoise(2, 48000, kPrimeFrames), 2, 48000);

    for (const std::string& song : songs) {
        SCOPED_TRACE(song);
        const auto bytes = ReadFile(song);
        const Decoded whole = DecodeOnThreads(bytes, 1);
        ASSERT_EQ(whole.ranges, 1);
        ASSERT_GT(whole.frames, 0u);
        for (int threads = 2; threads <= 8; ++threads) {
            const Decoded ranged = DecodeOnThreads(bytes, threads);
            EXPECT_EQ(ranged.ranges, threads) << "the song was not split";
            EXPECT_EQ(ranged.frames, whole.frames) << threads << " threads";
            EXPECT_EQ(FirstDifference(ranged.pcm, whole.pcm), -1) << threads << " threads";
            EXPECT_EQ(ranged.printed, whole.printed);
        }
    }
}

// Streams whose ranges cannot be found exactly, or whose decode goes wrong part
// of the way, come out as the decode from start to end gives them, with the same
// warnings; most of them are not split at all.
TEST(OggVorbisDecoder, streamsThatCannotBeSplitExactlyDecodeAsFromStartToEnd) {
    TempDir dir;
    const std::string good = dir.file("good.ogg");
    constexpr long long kFrames = 48000 * 12;
    vell_audio_test::WriteOggVorbis(good, ChordsAndNoise(2, 48000, kFrames), 2, 48000);
    const auto bytes = ReadFile(good);
    const std::vector<Page> pages = PagesOf(bytes);
    ASSERT_GT(pages.size(), 20u);
    const Page middle = pages[pages.size() / 2];

    auto chained = bytes;
    for (const Page& page : pages) {  // the second link's pages under a serial number of its own
        auto copy = std::vector<unsigned char>(bytes.begin() + long(page.at), bytes.begin() + long(page.at + page.size));
        copy[14] ^= 0x5a;
        SealPage(copy, 0, copy.size());
        chained.insert(chained.end(), copy.begin(), copy.end());
    }
    auto holed = bytes;
    holed.erase(holed.begin() + long(middle.at), holed.begin() + long(middle.at + middle.size));
    auto misplaced = bytes;  // one page in the middle claims frames far from its place
    SetPageGranule(misplaced, middle.at, kFrames / 8);
    SealPage(misplaced, middle.at, middle.size);
    auto overclaiming = bytes;
    DeclareLastPageFrames(overclaiming, kFrames * 3);
    auto underclaiming = bytes;
    DeclareLastPageFrames(underclaiming, kFrames - 500);
    const auto truncated = std::vector<unsigned char>(bytes.begin(), bytes.begin() + long(bytes.size() * 2 / 3));
    auto trailing = bytes;
    trailing.insert(trailing.end(), 5000, 0x55);
    vell_audio_test::WriteOggVorbis(dir.file("short.ogg"), ChordsAndNoise(2, 48000, 100000), 2, 48000);

    enum class Split { Never, Always, EitherWay };
    struct Case {
        const char* name;
        std::vector<unsigned char> bytes;
        Split split;
    };
    const Case cases[] = {
        {"an ordinary song", bytes, Split::Always},
        {"too short to be worth the threads", ReadFile(dir.file("short.ogg")), Split::Never},
        {"two chained streams", chained, Split::Never},
        {"a page missing in the middle (a hole)", holed, Split::Never},
        {"a page in the middle with a wrong frame count", misplaced, Split::EitherWay},
        {"a last page claiming three times the frames", overclaiming, Split::Never},
        {"a last page claiming fewer frames than it holds", underclaiming, Split::EitherWay},
        {"cut off two thirds of the way", truncated, Split::EitherWay},
        {"bytes after the stream's end", trailing, Split::EitherWay},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Decoded whole = DecodeOnThreads(c.bytes, 1);
        const Decoded ranged = DecodeOnThreads(c.bytes, 4);
        if (c.split == Split::Never) {
            EXPECT_EQ(ranged.ranges, 1);
        } else if (c.split == Split::Always) {
            EXPECT_EQ(ranged.ranges, 4);
        }
        EXPECT_EQ(ranged.frames, whole.frames);
        EXPECT_EQ(FirstDifference(ranged.pcm, whole.pcm), -1);
        EXPECT_EQ(ranged.printed, whole.printed);
    }
}

// What a walk through every page and packet finds in a song, the same whether the
// bytes are in memory or read from the file in pieces: where the audio breaks off
// or is damaged and how much of it comes before.
TEST(OggVorbisStreamCheck, findsWhereASongsAudioBreaksOffOrIsDamaged) {
    TempDir dir;
    const DamageableSong song(dir);
    ASSERT_GT(song.framesBefore, 48000);
    const auto& bytes = song.bytes;
    const size_t headersEnd = vell_test::OggCutAfterFrames(bytes.data(), bytes.size(), 0);
    ASSERT_GT(headersEnd, 0u);
    const std::vector<unsigned char> headers(bytes.begin(), bytes.begin() + long(headersEnd));
    const std::string at = song.time + " of audio";

    auto flipped = bytes;  // a bit of its audio changed: the page's checksum fails
    flipped[song.page.at + song.page.size / 2] ^= 0x10;
    auto refused = bytes;  // a packet whose type says it is no audio, in a page whose checksum holds
    refused[song.page.at + 27 + bytes[song.page.at + 26]] |= 1;
    SealPage(refused, song.page.at, song.page.size);

    struct Case {
        const char* name;
        std::vector<unsigned char> bytes;
        std::string fault;
        bool audioWhole;
        long long frames;
    };
    const Case cases[] = {
        {"the whole song", bytes, "", true, DamageableSong::kFrames},
        {"its headers alone", headers,
         "holds no audio after its headers (the file ends before the page that ends its stream)", false, 0},
        {"its headers, then 200,000 random bytes", Joined(headers, RandomBytes(200000)),
         "holds no audio after its headers (200000 bytes there do not read as Ogg pages)", false, 0},
        {"half its audio, then 200,000 random bytes", Joined(song.Before(), RandomBytes(200000)),
         "is damaged after " + at + " (200000 bytes there do not read as Ogg pages)", false, song.framesBefore},
        {"half its audio", song.Before(),
         "breaks off after " + at + " (the file ends before the page that ends its stream)", false, song.framesBefore},
        {"cut inside a page", song.Before(100), "breaks off after " + at + " (the file ends inside a page)", false,
         song.framesBefore},
        {"a page whose checksum fails", flipped,
         "is damaged after " + at + " (" + std::to_string(song.page.size) + " bytes there do not read as Ogg pages)",
         false, song.framesBefore},
        {"a page missing", Joined(song.Before(), song.From(song.page.at + song.page.size)),
         "is damaged after " + at + " (pages are missing there)", false, song.framesBefore},
        {"a packet the decoder refuses", refused, "is damaged after " + at + " (a packet there does not decode)", false,
         song.framesBefore},
        {"the song, then 1,000 random bytes", Joined(bytes, RandomBytes(1000)),
         "holds 1000 bytes after the end of its audio stream", true, DamageableSong::kFrames},
        {"the song twice over", Joined(bytes, bytes),
         "holds " + std::to_string(bytes.size()) + " bytes after the end of its audio stream", true,
         DamageableSong::kFrames},
        {"random bytes before the song", Joined(RandomBytes(3000), bytes), "does not open as Ogg Vorbis audio", false, 0},
        {"cut inside its headers", std::vector<unsigned char>(bytes.begin(), bytes.begin() + 60),
         "does not open as Ogg Vorbis audio", false, 0},
        {"text", {'n', 'o', 't', ' ', 'o', 'g', 'g'}, "does not open as Ogg Vorbis audio", false, 0},
        {"nothing", {}, "does not open as Ogg Vorbis audio", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteBytes(dir.file("case.ogg"), c.bytes);
        const OggVorbisStreamVerdict inMemory = CheckOggVorbisStream(c.bytes.data(), static_cast<long long>(c.bytes.size()));
        const OggVorbisStreamVerdict fromFile = CheckOggVorbisFile(dir.file("case.ogg"));
        for (const OggVorbisStreamVerdict& verdict : {inMemory, fromFile}) {
            EXPECT_EQ(verdict.fault, c.fault);
            EXPECT_EQ(verdict.audioWhole, c.audioWhole);
            EXPECT_EQ(verdict.framesBeforeFault, c.frames);
        }
    }
    const OggVorbisStreamVerdict whole = CheckOggVorbisStream(bytes.data(), static_cast<long long>(bytes.size()));
    EXPECT_EQ(whole.channelCount, 2u);
    EXPECT_EQ(whole.sampleRateHz, 48000u);
    EXPECT_THROW(CheckOggVorbisFile(dir.file("missing.ogg")), AudioSampleContentError);
}

// A song from which no audio decodes is refused with the reason for the operator;
// one whose audio is damaged part-way holds what decoded before the damage and says
// where it is, whether it decodes on one thread or several.
TEST(OggVorbisDecoder, aSongWithoutAudioIsRefusedAndOneDamagedPartWaySaysWhere) {
    TempDir dir;
    const DamageableSong song(dir);
    const auto& bytes = song.bytes;
    const std::vector<unsigned char> headers(bytes.begin(),
                                             bytes.begin() + long(vell_test::OggCutAfterFrames(bytes.data(), bytes.size(), 0)));
    for (const auto& [name, noAudio] : {std::pair{"headers alone", headers},
                                        std::pair{"headers, then random bytes", Joined(headers, RandomBytes(200000))}}) {
        SCOPED_TRACE(name);
        WriteBytes(dir.file("none.ogg"), noAudio);
        try {
            delete CreateAudioSampleContent(dir.file("none.ogg"));
            ADD_FAILURE() << "a song without audio loaded";
        } catch (const NoAudioError& e) {
            EXPECT_EQ(std::string(e.what()).rfind("holds no audio after its headers (", 0), 0u) << e.what();
        }
    }
    WriteBytes(dir.file("damaged.ogg"), Joined(song.Before(), RandomBytes(200000)));
    WriteBytes(dir.file("whole.ogg"), bytes);
    for (const int threads : {1, 4}) {
        SCOPED_TRACE(threads);
        std::unique_ptr<AudioSampleContent> damaged(CreateAudioSampleContent(dir.file("damaged.ogg"), threads));
        EXPECT_EQ(damaged->GetSampleCount(), static_cast<unsigned>(song.framesBefore));
        EXPECT_EQ(damaged->GetDamage(),
                  "is damaged after " + song.time + " of audio (200000 bytes there do not read as Ogg pages)");
        std::unique_ptr<AudioSampleContent> whole(CreateAudioSampleContent(dir.file("whole.ogg"), threads));
        EXPECT_EQ(whole->GetSampleCount(), static_cast<unsigned>(DamageableSong::kFrames));
        EXPECT_EQ(whole->GetDamage(), "");
    }
}

namespace {

constexpr long long kStreamBlockFrames = 1 << 14;  // the streamed decode's block

// Counts what a streamed content tells through WhenFound, and waits for it.
class Told {
public:
    explicit Told(const AudioSampleContent& content) {
        content.WhenFound([this] {
            std::lock_guard<std::mutex> lock(mutex_);
            ++count_;
            changed_.notify_all();
        });
    }
    int WaitForFirst(int milliseconds) {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return count_ > 0; });
        return count_;
    }
    int Count() {
        std::lock_guard<std::mutex> lock(mutex_);
        return count_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int count_ = 0;
};

std::vector<unsigned char> ReadAll(const AudioSampleContent& content) {
    std::vector<unsigned char> pcm(static_cast<size_t>(content.GetSampleCount()) * content.GetBytesPerSample());
    long long count = content.GetSampleCount();
    content.Read(0, &count, pcm.data());
    return pcm;
}

double SecondsOf(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

}  // namespace

// A page damaged part-way does not hold the first sound back: the song streams at
// the length its last page gives, the damaged stretch reads as silence, the audio
// after it reads in its own place (as the undamaged song has it), and the damage is
// told once, in the walk's words.
TEST(OggVorbisStreaming, aDamagedPageReadsAsSilenceAndTheAudioAfterItPlaysInItsPlace) {
    TempDir dir;
    const DamageableSong song(dir);
    std::vector<unsigned char> damaged = song.bytes;
    const vell_test::OggPageSpan span{song.page.at, song.page.size, song.framesBefore};
    vell_test::OggDamagePage(damaged.data(), span);
    WriteBytes(dir.file("damaged.ogg"), damaged);
    const std::string walked = CheckOggVorbisFile(dir.file("damaged.ogg")).fault;
    ASSERT_EQ(walked.rfind("is damaged after " + song.time, 0), 0u) << walked;
    const long long pageEnd = PageGranule(song.bytes, song.page);

    std::unique_ptr<AudioSampleContent> whole(CreateAudioSampleContent(dir.file("song.ogg")));
    AudioSampleContent streamed;
    streamed.LoadStreaming(dir.file("damaged.ogg"), 0);
    Told told(streamed);
    EXPECT_EQ(streamed.GetSampleCount(), static_cast<unsigned>(DamageableSong::kFrames)) << "it plays to its end";
    ASSERT_EQ(told.WaitForFirst(10000), 1) << "the damage was never told";
    EXPECT_EQ(streamed.GetDamage(), walked);
    EXPECT_EQ(streamed.GetDamageFrame(), song.framesBefore);
    EXPECT_EQ(streamed.GetRefusal(), "");

    const std::vector<unsigned char> heard = ReadAll(streamed);
    const std::vector<unsigned char> expected = ReadAll(*whole);
    ASSERT_EQ(heard.size(), expected.size());
    constexpr long long kFrameBytes = 4;
    // Up to the page before the damage (less the half block its last packet still owes).
    const long long intact = song.framesBefore - 2048;
    EXPECT_EQ(FirstDifference({heard.begin(), heard.begin() + intact * kFrameBytes},
                              {expected.begin(), expected.begin() + intact * kFrameBytes}),
              -1)
        << "the audio before the damage";
    for (long long frame = song.framesBefore; frame < pageEnd; ++frame)
        ASSERT_EQ(std::memcmp(&heard[size_t(frame * kFrameBytes)], "\0\0\0\0", 4), 0)
            << "the damaged stretch is not silent at frame " << frame;
    // From the second block after the damaged page on, every frame is where it belongs.
    const long long after = (pageEnd / kStreamBlockFrames + 2) * kStreamBlockFrames;
    ASSERT_LT(after, DamageableSong::kFrames);
    EXPECT_EQ(FirstDifference({heard.begin() + after * kFrameBytes, heard.end()},
                              {expected.begin() + after * kFrameBytes, expected.end()}),
              -1)
        << "the audio after the damage is not in its place";
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(told.Count(), 1) << "told more than once";
}

// The first block of a long song is read before the walk through its every page,
// and a load let go stops its decode and its walk at once: neither lasts a walk.
TEST(OggVorbisStreaming, theFirstBlockComesBeforeTheWalkAndALoadLetGoStopsAtOnce) {
    TempDir dir;
    const std::string path = dir.file("long.ogg");
    // About 64 MB of music, an hour at 48 kHz stereo (its packets repeated): what a
    // walk costs grows with the file, what a first block costs does not.
    vell_test::WriteLongOggVorbis(path, 64LL << 20);
    const long long frames = ProbeOggVorbisFile(path).declaredFrames;
    double walk = 1e9;
    double loadAndLetGo = 1e9;
    for (int round = 0; round < 3; ++round) {
        auto started = std::chrono::steady_clock::now();
        const OggVorbisStreamVerdict verdict = CheckOggVorbisFile(path);
        walk = std::min(walk, SecondsOf(std::chrono::steady_clock::now() - started));
        ASSERT_EQ(verdict.fault, "");
        started = std::chrono::steady_clock::now();
        {
            AudioSampleContent content;
            content.LoadStreaming(path, frames / 2);
            content.AwaitFrame(frames / 2);
            EXPECT_EQ(content.GetSampleCount(), static_cast<unsigned>(frames));
        }
        loadAndLetGo = std::min(loadAndLetGo, SecondsOf(std::chrono::steady_clock::now() - started));
    }
    EXPECT_LT(loadAndLetGo, walk / 3) << "a load read its first block and was let go in " << loadAndLetGo
                                      << " s; the walk through the file takes " << walk << " s";
}

// A last page that understates the song's length bounds nothing: the stream holds
// 3 h 30 min though its last page says 1:00. It streams the minute its last page
// gives, and once the walk has counted what its pages hold, it is refused with the
// reason the start gives a song that says it is that long, once; its decode ends.
TEST(OggVorbisStreaming, aLastPageThatUnderstatesTheLengthIsRefusedOnce) {
    TempDir dir;
    const std::string path = dir.file("mislabelled.ogg");
    vell_test::WriteSilentOggVorbis(path, 210LL * 60 * 48000, 2, 48000, 60LL * 48000);
    AudioSampleContent content;
    content.LoadStreaming(path, 0);
    Told told(content);
    EXPECT_EQ(content.GetSampleCount(), 60u * 48000u);
    ASSERT_EQ(told.WaitForFirst(60000), 1) << "the length its pages hold was never told";
    // Its pages hold about 3 h 30 min (the writer repeats whole packets).
    const std::string refusal = content.GetRefusal();
    EXPECT_EQ(refusal.rfind("its audio lasts 3:", 0), 0u) << refusal;
    EXPECT_NE(refusal.find(" (2 channels at 48000 Hz), which takes 2.3 GiB once decoded, more than the 2 GiB a song may take"),
              std::string::npos)
        << refusal;
    EXPECT_EQ(content.GetDamage(), "");
    std::vector<unsigned char> tail(4 * 1024);
    long long count = 1024;
    content.Read(59LL * 48000, &count, tail.data());  // returns: the decode has ended
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(told.Count(), 1);
}

// A file cut short while its decode runs (after its walk passed it): a read past the
// cut reads silence, and the break is told when the decode reaches it, in the words
// a fresh walk of the file (the next load's) gives.
TEST(OggVorbisStreaming, aFileCutShortWhileItDecodesIsToldWhereItBreaksOff) {
    TempDir dir;
    const std::string path = dir.file("cut.ogg");
    constexpr long long kClipFrames = 48000 * 10;
    constexpr long long kFrames = 48000LL * 60 * 20;
    vell_test::WriteRepeatedOggVorbis(path, ChordsAndNoise(2, 48000, kClipFrames), 2, 48000, kFrames);
    AudioSampleContent content;
    content.LoadStreaming(path, 0);
    Told told(content);
    content.AwaitFrame(0);
    // The walk of the whole file is over long before this.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_EQ(told.Count(), 0) << content.GetDamage();
    std::filesystem::resize_file(path, std::filesystem::file_size(path) * 2 / 5);
    const std::string nextLoad = CheckOggVorbisFile(path).fault;
    ASSERT_EQ(nextLoad.rfind("breaks off after ", 0), 0u) << nextLoad;

    const long long at = 48000LL * 60 * 15;
    std::vector<short> pcm(2 * 48000);
    long long count = 48000;
    content.Read(at, &count, pcm.data());
    EXPECT_EQ(count, 48000);
    EXPECT_TRUE(std::all_of(pcm.begin(), pcm.end(), [](short s) { return s == 0; })) << "past the cut is silence";
    ASSERT_EQ(told.WaitForFirst(20000), 1) << "the break was never told";
    EXPECT_EQ(content.GetDamage(), nextLoad);
}
