/*
 * Describes the demo songs bar by bar and turns such plans into the ShowData that the other
 * generators read. MakeSongPlans holds the five fixed songs, and MakeManySongPlans repeats them
 * for larger shows. MakeShowData walks each plan once with a running tick, emitting one record per
 * beat and a meter, tempo or key entry only where the value changes. It then divides the song's
 * bars into score pages, with page numbers running on through the whole show.
 */
#include "demo_plan.h"

#include <algorithm>
#include <cmath>

namespace demo {
namespace {

// Appends full bars from..to, both included, each starting on beat 1 and with as many beats as its
// meter.
void AddBars(SongPlan& song, int from, int to, int beats, double bpm, int sharpsFlats, int mode = 0) {
    for (int bar = from; bar <= to; ++bar)
        song.bars.push_back({std::to_string(bar), beats, 1, beats, bpm, sharpsFlats, mode});
}

// Song "2", "Opening Number", gives "02-opening_number.ogg"; numbers of two or more digits are not
// padded. The cast to unsigned char is needed because std::tolower is undefined for negative
// values.
std::string FileName(const SongPlan& song) {
    std::string name;
    for (char c : song.title) name.push_back(c == ' ' ? '_' : static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    return (song.number.size() < 2 ? "0" : "") + song.number + "-" + name + ".ogg";
}

}  // namespace

std::vector<SongPlan> MakeSongPlans() {
    std::vector<SongPlan> songs;

    SongPlan overture{"1", "Overture", 0, {}};
    overture.bars.push_back({"0", 1, 4, 4, 120, 0, 0});  // pickup: beat 4 only
    AddBars(overture, 1, 16, 4, 120, 0);                 // C major
    AddBars(overture, 17, 32, 4, 120, -3);               // key change to E flat
    songs.push_back(overture);

    SongPlan opening{"2", "Opening Number", 0, {}};
    AddBars(opening, 1, 8, 4, 100, 1);  // G major, 4/4
    AddBars(opening, 9, 12, 3, 100, 1);  // meter change to 3/4
    // Sits between bars 12 and 13 with the same meter, tempo and key, so it adds beats but no
    // change entries.
    opening.bars.push_back({"12A", 3, 1, 3, 100, 1, 0});  // a lettered bar
    AddBars(opening, 13, 24, 3, 100, 1);
    AddBars(opening, 25, 36, 3, 132, 1);  // tempo change
    songs.push_back(opening);

    SongPlan ballad{"3", "Ballad", 0, {}};
    AddBars(ballad, 1, 25, 3, 72, 0, 1);  // A minor, 3/4
    songs.push_back(ballad);

    SongPlan scene{"4", "Scene Change", 1, {}};  // runs on into the finale
    AddBars(scene, 1, 36, 4, 140, 2);
    songs.push_back(scene);

    SongPlan finale{"5", "Finale", 0, {}};
    AddBars(finale, 1, 24, 4, 110, -1);
    AddBars(finale, 25, 28, 4, 90, -1);
    songs.push_back(finale);
    return songs;
}

std::vector<SongPlan> MakeManySongPlans(int songCount) {
    const std::vector<SongPlan> demo = MakeSongPlans();
    std::vector<SongPlan> songs;
    for (int i = 0; i < songCount; ++i) {
        SongPlan song = demo[static_cast<size_t>(i) % demo.size()];
        song.number = std::to_string(i + 1);
        // The first five songs keep their plain titles; the sixth becomes "Overture 6".
        if (i >= static_cast<int>(demo.size())) song.title += " " + std::to_string(i + 1);
        songs.push_back(std::move(song));
    }
    // The copy may carry the flag from "Scene Change", as the ninth song of a nine-song show does.
    if (!songs.empty()) songs.back().attacca = 0;  // nothing follows the last song
    return songs;
}

double TonicFrequency(int sharpsFlats, int mode) {
    // Circle of fifths: each sharp raises the tonic a fifth (7 semitones); minor keys sit a minor third lower.
    int semitones = (sharpsFlats * 7) % 12;
    // In C++ the remainder keeps the sign of the dividend. Three flats give -21 % 12 = -9, which
    // becomes 3, the E flat above C.
    if (semitones < 0) semitones += 12;
    if (mode == 1) semitones = (semitones + 9) % 12;
    const double c4 = 261.6255653005986;
    double f = c4 * std::pow(2.0, semitones / 12.0);
    while (f > 440.0) f /= 2.0;
    while (f < 220.0) f *= 2.0;
    return f;
}

vell::ShowData MakeShowData(const std::vector<SongPlan>& plans, int scorePages) {
    vell::ShowData show;
    show.showName = "Demo Musical";
    show.customerName = "Arbor Players";
    show.sampleRate = kSampleRate;
    show.channels = kChannels;
    uint32_t page = 1;
    const size_t songCount = plans.size();
    for (size_t index = 0; index < songCount; ++index) {
        const SongPlan& plan = plans[index];
        vell::ShowSong song;
        song.number = plan.number;
        song.title = plan.title;
        song.audioFile = FileName(plan);
        song.attacca = plan.attacca;
        song.ticksPerQuarter = kTicksPerQuarter;
        std::vector<TL::Meter> meters;
        std::vector<TL::Tempo> tempos;
        std::vector<TL::KeySignature> keys;
        uint32_t tick = 0;
        const BarPlan* previous = nullptr;
        std::vector<uint32_t> barStarts;
        for (const BarPlan& bar : plan.bars) {
            // The first bar has no predecessor, so each list gets an entry at tick 0.
            if (!previous || previous->meterNumerator != bar.meterNumerator)
                meters.push_back({tick, static_cast<uint8_t>(bar.meterNumerator), 4});
            if (!previous || previous->bpm != bar.bpm) tempos.push_back(TL::Tempo::FromBpm(tick, bar.bpm));
            if (!previous || previous->sharpsFlats != bar.sharpsFlats || previous->mode != bar.mode)
                keys.push_back({tick, static_cast<uint16_t>(bar.mode), static_cast<int16_t>(bar.sharpsFlats)});
            barStarts.push_back(tick);
            for (int b = 0; b < bar.beats; ++b) {
                song.barsBeats.emplace_back(tick, bar.label, static_cast<uint32_t>(bar.firstBeat + b));
                tick += kTicksPerQuarter;
            }
            previous = &bar;
        }
        song.timeline = TL::Timeline(std::move(keys), std::move(tempos), std::move(meters));
        song.lengthTicks = tick;
        song.audioStartTick = 0;
        song.audioEndTick = tick;
        song.firstPlayableTick = 0;
        // Song i takes the pages between the i-th and (i+1)-th multiple of
        // scorePages / songCount, so the pages add up to scorePages exactly.
        size_t pageCount = 2;
        if (scorePages > 0)
            pageCount = std::max<size_t>(1, (index + 1) * scorePages / songCount - index * scorePages / songCount);
        // With no more pages than bars, the index below differs for each k and no two pages start
        // at the same bar. The overture's 33 bars on two pages start at indexes 0 and 16.
        pageCount = std::min(pageCount, barStarts.size());
        for (size_t k = 0; k < pageCount; ++k) song.pages.push_back({page++, barStarts[k * barStarts.size() / pageCount]});
        show.songs.push_back(std::move(song));
    }
    // Needs at least one song, and two beats in the first. In the demo, beat record 1 is the
    // downbeat of bar 1 at tick 960, right after the pickup.
    show.songs[0].markers = {{show.songs[0].barsBeats[1].tick, "Curtain", "preset-curtain"}};
    return show;
}

}  // namespace demo
