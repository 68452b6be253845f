// make-demo-show: writes a complete demo show folder.
//
//   make-demo-show [--songs N] [--score-pages P] [--edits-per-song E] OUTPUT_FOLDER
//       writes the show into OUTPUT_FOLDER (created when missing). Without
//       options it is the demo show of five songs with two score pages each;
//       --songs makes a larger show of N (at least 5) songs that repeat the demo's five,
//       --score-pages gives its score P pages in all, --edits-per-song adds E
//       edits and E/10 markers to every song's log and ten OSC destinations
//       (for load tests).
//   make-demo-show --install-if-none
//       when the installation has no current show yet, writes the show into
//       the product data folder ("<data>/arbor_deck/Demo Musical") and makes it
//       the current show; otherwise does nothing.
#include <QGuiApplication>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <future>
#include <iostream>
#include <thread>

#include "demo_audio.h"
#include "demo_log.h"
#include "demo_plan.h"
#include "demo_score.h"
#include "vell/current_show.h"
#include "vell/file_helpers.h"
#include "vell/paths.h"

namespace {

struct ShowSize {
    int songs = 0;       // 0: the demo's own five songs
    int scorePages = 0;  // 0: two a song
    int editsPerSong = 0;
};

void MakeShow(const std::string& folder, const ShowSize& size = {}) {
    vell::MakeDirectoryIfNeeded(folder + "/data");
    const auto plans = size.songs > 0 ? demo::MakeManySongPlans(size.songs) : demo::MakeSongPlans();
    auto show = std::make_shared<vell::ShowData>(demo::MakeShowData(plans, size.scorePages));
    const std::string base = show->FileBaseName();

    // The songs encode in parallel, a few at a time; the rest is quick.
    std::atomic<size_t> next{0};
    auto encodeSongs = [&show, &next, folder] {
        for (size_t i = next++; i < show->songs.size(); i = next++) {
            const vell::ShowSong& song = show->songs[i];
            demo::WriteSongAudio(song, show->sampleRate, show->channels, folder + "/data/" + song.audioFile);
        }
    };
    std::vector<std::future<void>> encoders;
    const size_t workers = std::min<size_t>(show->songs.size(), std::max(2u, std::thread::hardware_concurrency()));
    for (size_t w = 0; w < workers; ++w) encoders.push_back(std::async(std::launch::async, encodeSongs));
    demo::WriteScore(*show, folder + "/" + base + ".score");
    demo::WriteAlbumArtwork(*show, folder + "/AlbumArtwork.jpg");
    vell::WriteShowData(*show, folder + "/" + base + ".showdata");
    demo::WriteEditLog(show, folder, base, size.editsPerSong);
    for (auto& encoder : encoders) encoder.get();
}

// A positive count given after an option, or -1.
int CountOption(const QStringList& args, int& i) {
    if (i + 1 >= args.size()) return -1;
    bool ok = false;
    const int value = args[++i].toInt(&ok);
    return ok && value > 0 && value <= 10000 ? value : -1;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    ShowSize size;
    QString output;
    bool usage = false;
    for (int i = 1; i < args.size() && !usage; ++i) {
        if (args[i] == "--songs")
            usage = (size.songs = CountOption(args, i)) < 0;
        else if (args[i] == "--score-pages")
            usage = (size.scorePages = CountOption(args, i)) < 0;
        else if (args[i] == "--edits-per-song")
            usage = (size.editsPerSong = CountOption(args, i)) < 0;
        else if (args[i].startsWith("-") && args[i] != "--install-if-none")
            usage = true;
        else if (output.isEmpty())
            output = args[i];
        else
            usage = true;
    }
    // The demo's edit log needs songs 1, 2 and 5.
    usage = usage || (size.songs > 0 && size.songs < 5);
    if (usage || output.isEmpty() || (output == "--install-if-none" && args.size() != 2)) {
        std::cerr << "usage: make-demo-show [--songs N] [--score-pages P] [--edits-per-song E] OUTPUT_FOLDER | --install-if-none\n";
        return 2;
    }
    try {
        if (output == "--install-if-none") {
            if (vell::ReadCurrentShow().has_value()) {
                std::cout << "A current show is set; the demo show is not installed.\n";
                return 0;
            }
            const std::string folder = vell::paths::ProductDataPath().toStdString() + "/Demo Musical";
            MakeShow(folder);
            CurrentShow current;
            current.show_name = "Demo Musical";
            current.customer_name = "Arbor Players";
            current.show_folder = folder;
            vell::WriteCurrentShow(current);
            std::cout << "Installed the demo show in " << folder << " as the current show.\n";
            return 0;
        }
        const std::string folder = std::filesystem::absolute(output.toStdString()).lexically_normal().string();
        MakeShow(folder, size);
        std::cout << "Wrote the demo show to " << folder << "\n";
        return 0;
    } catch (const std::exception& error) {
        std::cerr << "make-demo-show: " << error.what() << "\n";
        return 1;
    }
}
