// The start-up download's whole update with the checks the "Downloading Show" window
// makes of every fetched file, beside the same update stored without checks: the same
// plan, the same local fake web service and the same run, rounds interleaved (the
// order turned every round, so a change of the machine's load falls on both). Each
// round prints the wall time of both, their ratio, the process's CPU time over each
// and the machine's load; the summary says whether the checks stay within a quarter
// of the update's time. A third side checks every song by decoding it to its end as
// well (libvorbisfile, the audio dropped), for what a check by decoding would cost.
// The songs are whole Ogg Vorbis streams (a clip encoded at the demo show's quality,
// its packets repeated to the size), so every check passes and every file is stored;
// a side whose update did not store every song did not do the work: its round is not
// measured, the summary says "not measured" and the bench fails (exit status 1).
// Run with the services up:  source tools/lib/services.sh; vell_start_services;
//                            build/bin/bench_download_checks [rounds, default 5] [small|large]
#include "fetched_show_file_checks.h"
#include "ogg_writer.h"
#include "paired_rounds.h"
#include "served_show.h"
#include "show_download.h"

#include <vorbis/vorbisfile.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

double ProcessCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_utime.tv_sec + usage.ru_utime.tv_usec * 1e-6 + usage.ru_stime.tv_sec + usage.ru_stime.tv_usec * 1e-6;
}

// The window's checks, and each song decoded to its end besides.
std::string ChecksAndFullDecode(const std::string& fileType, const std::string& path) {
  if (std::string refusal = vell::qt::FetchedShowFileRefusal(fileType, path); !refusal.empty()) return refusal;
  if (fileType != "SONG") return {};
  OggVorbis_File file;
  if (ov_fopen(path.c_str(), &file) != 0) return "it does not open as Ogg Vorbis audio";
  std::vector<char> scratch(1 << 16);
  int section = 0;
  long got = 0;
  while ((got = ov_read(&file, scratch.data(), static_cast<int>(scratch.size()), 0, 2, 1, &section)) > 0) {
  }
  ov_clear(&file);
  return got < 0 ? "it does not decode" : "";
}

struct Side {
  const char* name;
  vell_download::FetchedFileCheck check;
};

struct Update {
  double seconds = 0;
  double cpuSeconds = 0;
  int songsStored = 0;
};

// One whole update into a fresh installation under `root`.
Update Download(const fs::path& root, const vell_download::FetchedFileCheck& check) {
  CurrentShow show;
  show.show_folder = (root / "arbor_deck" / "Show").string();  // the download stores only into it
  const auto callbacks = bench::QuietDownloadCallbacks();
  bench::DiscardingBuffer quiet;
  std::streambuf* previous = std::cout.rdbuf(&quiet);
  Update update;
  const double cpu = ProcessCpuSeconds();
  const double start = bench::WallSeconds();
  try {
    vell_download::PerformShowDownload(show, callbacks, nullptr, root.string(), nullptr, check);
  } catch (const std::exception& e) {
    std::cerr << e.what() << std::endl;
  }
  update.seconds = bench::WallSeconds() - start;
  update.cpuSeconds = ProcessCpuSeconds() - cpu;
  std::cout.rdbuf(previous);
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(fs::path(show.show_folder) / "data", error))
    if (entry.path().extension() == ".ogg") ++update.songsStored;
  return update;
}

double AudioSeconds(const fs::path& song) {
  OggVorbis_File file;
  if (ov_fopen(song.c_str(), &file) != 0) return 0;
  const double seconds = ov_time_total(&file, -1);
  ov_clear(&file);
  return seconds;
}

// Whether every side stored every song in every round.
bool Scenario(const char* title, int files, long long bytes, int rounds) {
  QTemporaryDir work;
  const fs::path folder(work.path().toStdString());
  const fs::path song = folder / "song.ogg";
  vell_test::WriteLongOggVorbis(song.string(), bytes);
  if (const std::string refusal = vell::qt::FetchedShowFileRefusal("SONG", song.string()); !refusal.empty()) {
    std::cerr << "The bench's song is refused: " << refusal << std::endl;
    return false;
  }
  const bench::ServedShow served(folder / "served", files, 0, song);
  std::printf("%s: each song %.2f MiB, %.0f s of audio; load %s\n", title, fs::file_size(song) / 1048576.0,
              AudioSeconds(song), bench::MachineLoad().c_str());
  std::printf("  round  none_s  checks_s  ratio  decode_s  ratio  cpu_s none/checks/decode  load\n");

  const Side sides[] = {{"none", {}}, {"checks", vell::qt::FetchedShowFileRefusal}, {"decode", ChecksAndFullDecode}};
  std::vector<double> checksRatios, decodeRatios;
  int incompleteRounds = 0;
  for (int round = 0; round < rounds; ++round) {
    Update updates[3];
    bool complete = true;
    for (int turn = 0; turn < 3; ++turn) {
      const int side = round % 2 == 0 ? turn : 2 - turn;
      const fs::path root = folder / ("round" + std::to_string(round)) / sides[side].name;
      updates[side] = Download(root, sides[side].check);
      fs::remove_all(root);
      if (updates[side].songsStored != files) {
        complete = false;
        std::printf("  %d  %s stored %d of %d songs: the round is not measured\n", round + 1, sides[side].name,
                    updates[side].songsStored, files);
      }
    }
    if (!complete) {
      ++incompleteRounds;
      continue;
    }
    checksRatios.push_back(updates[1].seconds / updates[0].seconds);
    decodeRatios.push_back(updates[2].seconds / updates[0].seconds);
    std::printf("  %d  %.2f  %.2f  %.2f  %.2f  %.1f  %.1f/%.1f/%.1f  %s\n", round + 1, updates[0].seconds,
                updates[1].seconds, checksRatios.back(), updates[2].seconds, decodeRatios.back(), updates[0].cpuSeconds,
                updates[1].cpuSeconds, updates[2].cpuSeconds, bench::MachineLoad().c_str());
  }
  if (incompleteRounds > 0) {
    std::printf("  the checks' cost: not measured (%d of %d rounds stored fewer songs than served; the download's "
                "reasons are on standard error); load %s\n",
                incompleteRounds, rounds, bench::MachineLoad().c_str());
    return false;
  }
  bench::PrintRatios((std::string("  with checks / without, ") + title + ",").c_str(), checksRatios);
  bench::PrintRatios((std::string("  decoding every song besides / without, ") + title + ",").c_str(), decodeRatios);
  const double median = bench::Percentile(checksRatios, 0.5);
  std::printf("  the checks add %.0f %% to the whole update (goal: at most 25 %%: %s); load %s\n", (median - 1) * 100,
              median <= 1.25 ? "met" : "not met", bench::MachineLoad().c_str());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  if (bench::Env("VELL_FAKE_WEB_CONTROL").empty()) {
    std::cerr << "Start the services first: source tools/lib/services.sh; vell_start_services" << std::endl;
    return 2;
  }
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  const std::string only = argc > 2 ? argv[2] : "";
  bool measured = true;
  if (only != "large") measured = Scenario("200 songs of 1 MiB", 200, 1LL << 20, rounds) && measured;
  if (only != "small") measured = Scenario("5 songs of 50 MiB", 5, 50LL << 20, rounds) && measured;
  return measured ? 0 : 1;
}
