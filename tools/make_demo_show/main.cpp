// make-demo-show: writes a complete demo show folder.
//
//   make-demo-show OUTPUT_FOLDER
//       writes the show into OUTPUT_FOLDER (created when missing).
//   make-demo-show --install-if-none
//       when the installation has no current show yet, writes the show into
//       the product data folder ("<data>/arbor_deck/Demo Musical") and makes it
//       the current show; otherwise does nothing.
#include <QGuiApplication>

#include <filesystem>
#include <future>
#include <iostream>

#include "demo_audio.h"
#include "demo_log.h"
#include "demo_plan.h"
#include "demo_score.h"
#include "vell/current_show.h"
#include "vell/file_helpers.h"
#include "vell/paths.h"

namespace {

void MakeShow(const std::string& folder) {
    vell::MakeDirectoryIfNeeded(folder + "/data");
    auto show = std::make_shared<vell::ShowData>(demo::MakeShowData(demo::MakeSongPlans()));
    const std::string base = show->FileBaseName();

    // The songs encode in parallel; the rest is quick.
    std::vector<std::future<void>> songs;
    for (const vell::ShowSong& song : show->songs)
        songs.push_back(std::async(std::launch::async, [&song, &show, folder] {
            demo::WriteSongAudio(song, show->sampleRate, show->channels, folder + "/data/" + song.audioFile);
        }));
    demo::WriteScore(*show, folder + "/" + base + ".score");
    demo::WriteAlbumArtwork(*show, folder + "/AlbumArtwork.jpg");
    vell::WriteShowData(*show, folder + "/" + base + ".showdata");
    demo::WriteEditLog(show, folder, base);
    for (auto& song : songs) song.get();
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 2 || args[1] == "-h" || args[1] == "--help") {
        std::cerr << "usage: make-demo-show OUTPUT_FOLDER | --install-if-none\n";
        return 2;
    }
    try {
        if (args[1] == "--install-if-none") {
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
        const std::string folder = std::filesystem::absolute(args[1].toStdString()).lexically_normal().string();
        MakeShow(folder);
        std::cout << "Wrote the demo show to " << folder << "\n";
        return 0;
    } catch (const std::exception& error) {
        std::cerr << "make-demo-show: " << error.what() << "\n";
        return 1;
    }
}
