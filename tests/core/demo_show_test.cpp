/*
 * Checks the demo show that the build writes to disk: its show data, its change log, its audio
 * files and its score archive. The suite reads the show data once into a static pointer, and the
 * tests take song lists, durations and page counts from it as the reference for the other files.
 * The tests only read from the demo folder, so they do not depend on each other's order.
 */
#include <filesystem>
#include <gtest/gtest.h>
#include <vorbis/vorbisfile.h>

#include <archive.h>
#include <archive_entry.h>

#include <cmath>
#include <cstdlib>
#include <set>

#include "cl/editor.h"
#include "tl/timeline_sequence.h"
#include "vell/file_helpers.h"
#include "vell/show_data.h"

namespace {

// The demo show the build writes (target demo_show).
std::string DemoFolder() { return VELL_DEMO_SHOW_DIR; }

struct DemoShow : testing::Test {
    static void SetUpTestSuite() {
        const std::string file = vell::FindShowDataFile(DemoFolder());
        // An empty name means that no show data was found; the assertion leaves here, before
        // ReadShowData would be handed an empty path.
        ASSERT_FALSE(file.empty()) << "no demo show in " << DemoFolder();
        show = std::make_shared<vell::ShowData>(vell::ReadShowData(file));
    }
    static inline std::shared_ptr<vell::ShowData> show;
};

TEST_F(DemoShow, holdsFourToSixSongsOfOneToThreeMinutesWithEveryTimelineFeature) {
    ASSERT_GE(show->songs.size(), 4u);
    ASSERT_LE(show->songs.size(), 6u);
    // One song with the feature is enough for each flag, so the loop gathers them with |=, while
    // the duration limits apply to each song on its own.
    bool meterChange = false, keyChange = false, tempoChange = false, pickup = false, lettered = false, attacca = false;
    for (const auto& song : show->songs) {
        const double seconds = song.TickToSeconds(song.audioEndTick);
        EXPECT_GE(seconds, 60.0) << song.number;
        EXPECT_LE(seconds, 180.0) << song.number;
        meterChange |= song.timeline.GetMeters().size() > 1;
        keyChange |= song.timeline.GetKeys().size() > 1;
        tempoChange |= song.timeline.GetTempos().size() > 1;
        // A first entry that is not beat 1 means the song starts inside a bar. The empty check
        // keeps front() off an empty list.
        pickup |= !song.barsBeats.empty() && song.barsBeats.front().beat != 1;
        attacca |= song.attacca == 1;
        const TL::TimelineSequence<TL::BarsBeats> index(song.barsBeats);
        uint32_t tick = 0;
        // The tick found is not used; the return value alone tells whether the song has a bar
        // labelled 12A.
        lettered |= index.FindBarTick("12A", tick);
    }
    EXPECT_TRUE(meterChange);
    EXPECT_TRUE(keyChange);
    EXPECT_TRUE(tempoChange);
    EXPECT_TRUE(pickup);
    EXPECT_TRUE(lettered);
    EXPECT_TRUE(attacca);
}

TEST_F(DemoShow, editLogHasMarkersAndOneEventOfEachPlayableKind) {
    const std::string newest = CL::NewestLogFileName(DemoFolder());
    ASSERT_FALSE(newest.empty());
    CL::Editor editor(show, CL::ChangeLog(DemoFolder() + "/" + newest));
    std::set<unsigned char> codes;
    for (const auto& song : show->songs)
        for (const auto& event : editor.GetSongLog(song.number).Events()) codes.insert(event->code());
    // These are the codes of the table in editor_test.cpp except 'Q'. The set spans the songs, so
    // a kind may occur in any one of them.
    for (unsigned char code : {'@', 'A', 'B', 'M', 'N', 'D', 'C', 'L', 'S', 'E'})
        EXPECT_TRUE(codes.count(code)) << "no event of code " << code;
    const auto networks = editor.GetNetworks();
    ASSERT_EQ(networks.size(), 1u);
    EXPECT_EQ(networks[0].IpAddress(), "127.0.0.1");
    const auto osc = editor.GetSongLog("1").GetOscs();
    ASSERT_EQ(osc.size(), 1u);
    EXPECT_EQ(osc[0]->osc_properties().NetworkId(), networks[0].NetworkId());
}

TEST_F(DemoShow, audioDecodesWithTheDurationsTheShowDataSays) {
    for (const auto& song : show->songs) {
        const std::string path = DemoFolder() + "/data/" + song.audioFile;
        OggVorbis_File file;
        ASSERT_EQ(ov_fopen(path.c_str(), &file), 0) << path;
        // With -1 libvorbis describes the current stream. The struct belongs to the open file, so
        // it is read before ov_clear.
        const vorbis_info* info = ov_info(&file, -1);
        EXPECT_EQ(info->rate, static_cast<long>(show->sampleRate)) << path;
        EXPECT_EQ(info->channels, static_cast<int>(show->channels)) << path;
        std::vector<float> left;
        for (;;) {
            float** pcm = nullptr;
            int section = 0;
            // The result counts samples per channel: 0 is the end and a negative number an error.
            // The buffers behind pcm belong to the decoder and last only until the next read, so
            // the first channel is copied out at once.
            const long got = ov_read_float(&file, &pcm, 4096, &section);
            ASSERT_GE(got, 0) << path;
            if (got == 0) break;
            left.insert(left.end(), pcm[0], pcm[0] + got);
        }
        ov_clear(&file);
        const double expected = song.TickToSeconds(song.audioEndTick) * show->sampleRate;
        EXPECT_NEAR(static_cast<double>(left.size()), expected, 1.0) << path;

        // Pitch: count zero crossings over the middle of a beat, away from its click.
        const TL::BarsBeats& beat = song.barsBeats[song.barsBeats.size() / 2];
        const size_t from = static_cast<size_t>((song.TickToSeconds(beat.tick) + 0.05) * show->sampleRate);
        const size_t span = show->sampleRate / 5;  // 200 ms
        int crossings = 0;
        for (size_t i = from + 1; i < from + span; ++i) crossings += (left[i - 1] < 0) != (left[i] < 0);
        // A tone crosses zero twice per period, so 88 crossings in 200 ms give 88 / 2 / 0.2 = 220
        // Hz. One crossing is worth 2.5 Hz, and the limits 215 and 445 correspond to 86 and 178
        // crossings.
        const double frequency = crossings / 2.0 / 0.2;
        EXPECT_GE(frequency, 215.0) << path;
        EXPECT_LE(frequency, 445.0) << path;

        // Beat: the click makes the first milliseconds of a beat louder than its middle.
        const size_t onset = static_cast<size_t>(std::llround(song.TickToSeconds(beat.tick) * show->sampleRate));
        float clickPeak = 0, tonePeak = 0;
        // The click window is 1/400 s, or 120 samples at 48000 Hz. It ends long before the tone
        // window, which starts 50 ms after the beat.
        for (size_t i = onset; i < onset + show->sampleRate / 400; ++i) clickPeak = std::max(clickPeak, std::fabs(left[i]));
        for (size_t i = from; i < from + span; ++i) tonePeak = std::max(tonePeak, std::fabs(left[i]));
        EXPECT_GT(clickPeak, tonePeak * 1.5) << path;
    }
}

TEST_F(DemoShow, scoreHoldsOnePngPageForEveryPageTheShowDataNames) {
    std::string scoreFile;
    for (const auto& entry : std::filesystem::directory_iterator(DemoFolder()))
        if (entry.path().extension() == ".score") scoreFile = entry.path().string();
    ASSERT_FALSE(scoreFile.empty());
    const auto bytes = vell::ReadBinaryFile(scoreFile);
    archive* tar = archive_read_new();
    archive_read_support_format_tar(tar);
    archive_read_support_filter_all(tar);
    // libarchive reads straight from this memory, so bytes has to outlive the archive.
    ASSERT_EQ(archive_read_open_memory(tar, bytes.data(), bytes.size()), ARCHIVE_OK);
    archive_entry* entry = nullptr;
    size_t pngs = 0;
    while (archive_read_next_header(tar, &entry) == ARCHIVE_OK) {
        // A PNG file carries the letters PNG in its second to fourth bytes. The buffer starts as
        // zeros, so an entry too short to hold them fails the comparison.
        unsigned char magic[8] = {};
        archive_read_data(tar, magic, sizeof magic);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(magic + 1), 3), "PNG") << archive_entry_pathname(entry);
        ++pngs;
    }
    archive_read_free(tar);
    size_t pages = 0;
    for (const auto& song : show->songs) pages += song.pages.size();
    EXPECT_EQ(pngs, pages);
    const auto art = vell::ReadBinaryFile(DemoFolder() + "/AlbumArtwork.jpg");
    ASSERT_GT(art.size(), 3u);
    EXPECT_EQ(art[0], 0xFF);
    EXPECT_EQ(art[1], 0xD8);
}

}  // namespace
