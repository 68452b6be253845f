// Transport soak: random transport commands go over loopback UDP into the OSC
// server, whose processor drives the real player of the demo show into the
// test sink; fades take the main window's road (the player's fade, then its
// cancel, and the next song after a fade-out). Every command the player refuses
// is counted and printed with its message. Run by hand with the test services up:
//   source tools/lib/services.sh; vell_start_services
//   build/bin/vell_osc_transport_soak [commands=9001] [milliseconds between=100] [seed=1]
#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "osc_server.h"
#include "osc_text_command.h"
#include "udp_burst_sender.h"
#include "vell_osc_callbacks.h"
#include "vell_player/ad2_audio_interface.h"

namespace {

using Clock = std::chrono::steady_clock;

std::string LoadAverage() {
  std::ifstream file("/proc/loadavg");
  std::string one, five, fifteen;
  file >> one >> five >> fifteen;
  return one + " " + five + " " + fifteen;
}

// The processor of the program, with every refusal counted.
class CountingCallbacks : public vell::VellOscCallbacks {
 public:
  using vell::VellOscCallbacks::VellOscCallbacks;
  void ReportError(const std::string& what, const std::string& context) override {
    std::lock_guard<std::mutex> lock(mutex);
    failures.push_back(context + ": " + what);
  }
  std::mutex mutex;
  std::vector<std::string> failures;
};

// What the sender picks from: the transport, songs, seeks, fades and volume.
const std::vector<std::string> kCommands = {
    "/vell/play",           "/vell/play",         "/vell/stop",          "/vell/pause",
    "/vell/advance",        "/vell/nextsong",     "/vell/prevsong",      "/vell/nextmarker",
    "/vell/prevmarker",     "/vell/nextbar",      "/vell/prevbar",       "/vell/playheadfwd 960",
    "/vell/playheadback 960", "/vell/fadeout 0.5", "/vell/fadeto -12.0 0.5", "/vell/volume -6",
    "/vell/volume 0",       "/vell/volumeup 3",   "/vell/volumedown 3",
};

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  QCoreApplication app(argc, argv);
  const int count = argc > 1 ? std::atoi(argv[1]) : 9001;
  const int gapMs = argc > 2 ? std::atoi(argv[2]) : 100;
  const unsigned seed = argc > 3 ? unsigned(std::atoi(argv[3])) : 1u;
#ifdef VELL_DEMO_SHOW_DIR
  const std::string showFolder = VELL_DEMO_SHOW_DIR;
#else
  const std::string showFolder;
#endif
  if (showFolder.empty() || !std::getenv("VELL_TEST_SINK")) {
    std::fprintf(stderr, "needs the demo show and the test services (source tools/lib/services.sh; vell_start_services)\n");
    return 2;
  }
  QTemporaryDir data;
  auto player = std::shared_ptr<Interface>(vell::CreatePlayer(showFolder, data.path().toStdString(), nullptr));
  auto owned = std::make_unique<CountingCallbacks>(player, "Demo Show");
  CountingCallbacks* callbacks = owned.get();
  std::atomic<int> handled{0};
  QObject::connect(callbacks, &vell::VellOscCallbacks::Notification, [&] { ++handled; });
  // The main window's fades: the player's fade, and when it ends the cancel,
  // after a fade-out the next song first.
  auto fade = [player](float milliseconds, float level, bool toSilence) {
    const float seconds = milliseconds / 1000.0f;
    std::weak_ptr<Interface> weak = player;
    auto done = [weak, toSilence] {
      QMetaObject::invokeMethod(QCoreApplication::instance(), [weak, toSilence] {
        auto p = weak.lock();
        if (!p) return;
        try {
          if (toSilence && p->GetIsFaded()) {
            p->NextSong();
            if (p->GetIsPlaying()) p->Stop();
          }
          p->CancelFade();
        } catch (const std::exception& e) {
          std::printf("fade completion refused: %s\n", e.what());
        }
      });
    };
    if (toSilence) {
      if (player->GetIsPlaying()) player->Fade(done, seconds);
    } else {
      player->FadeTo(done, seconds, level);
    }
  };
  QObject::connect(callbacks, &vell::VellOscCallbacks::FadeRequested, [&](float ms) { fade(ms, 0.0f, true); });
  QObject::connect(callbacks, &vell::VellOscCallbacks::FadeToRequested,
                   [&](float ms, float level, bool) { fade(ms, level, false); });
  // The server's opening and closing lines stay out of the figures.
  std::cout.setstate(std::ios::failbit);
  auto server = std::make_unique<vell::osc::OscServer>(0, std::move(owned));
  std::cout.clear();

  std::printf("transport soak: %d commands, %d ms apart, seed %u; load before: %s\n", count, gapMs, seed,
              LoadAverage().c_str());
  const auto started = Clock::now();
  std::atomic<bool> sent{false};
  std::thread sender([&, port = server->Port()] {
    UdpSender udp("127.0.0.1", port);
    std::mt19937 random(seed);
    std::uniform_int_distribution<size_t> pick(0, kCommands.size() - 1);
    for (int i = 0; i < count; ++i) {
      std::this_thread::sleep_until(started + std::chrono::milliseconds(std::int64_t(gapMs) * i));
      const QByteArray datagram = vell::osc::EncodeTextCommand(QString::fromStdString(kCommands[pick(random)]));
      udp.Send(datagram.toStdString());
    }
    sent = true;
  });
  QTimer check;
  QObject::connect(&check, &QTimer::timeout, [&] {
    if (sent && (handled >= count || Clock::now() - started > std::chrono::milliseconds(std::int64_t(gapMs) * count + 10000)))
      app.quit();
  });
  check.start(100);
  app.exec();
  sender.join();
  const double seconds = std::chrono::duration<double>(Clock::now() - started).count();

  std::vector<std::string> failures;
  {
    std::lock_guard<std::mutex> lock(callbacks->mutex);
    failures = callbacks->failures;
  }
  std::cout.setstate(std::ios::failbit);
  server.reset();
  std::cout.clear();
  std::printf("handled %d of %d commands in %.0f s; refused: %zu; load after: %s\n", handled.load(), count, seconds,
              failures.size(), LoadAverage().c_str());
  for (const auto& failure : failures) std::printf("  %s\n", failure.c_str());
  player->Shutdown();
  return failures.empty() && handled == count ? 0 : 1;
}
