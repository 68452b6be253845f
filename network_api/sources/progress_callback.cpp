/*
 * Tracks one transfer from construction to completion and passes its progress on. Each progress
 * call updates the shared metrics under the mutex, then calls the GUI callback and the
 * DataCallback_ hook unlocked. Completion stamps the end time and prints a summary from a copy of
 * the metrics.
 */
#include "progress_callback.h"

#include <chrono>
#include <iostream>
#include <sstream>

namespace vell::networking {
namespace {

double NowSeconds() {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::system_clock::now().time_since_epoch());
  return static_cast<double>(ms.count()) / 1000.0;
}

}  // namespace

// Timing starts here, so the duration includes any wait before the first progress call.
ProgressCallback::ProgressCallback(const std::string& name)
    : name(name), metrics(std::make_shared<DownloadMetrics>()), mutex(std::make_shared<std::mutex>()) {
  metrics->startTime = NowSeconds();
}

// The mutex does not cover this pointer, so set it before the transfer starts; copies made earlier
// keep their old one.
void ProgressCallback::SetGuiCallback(std::shared_ptr<DownloadCallbacks> callbacks) {
  guiCallbacks = std::move(callbacks);
}

double ProgressCallback::operator()(long total, long received, long third, long fourth) {
  {
    std::lock_guard lock(*mutex);
    metrics->callbacks += 1;
    if (verbosity >= 3) {
      std::cout << "Callback (" << metrics->callbacks << ") " << total << "\t" << received << "\n";
    }
    // Replaces the value rather than adding to it: calls with 100 and then 250 leave 250.
    metrics->bytesReceived = received;
  }
  if (guiCallbacks) {
    // Received goes before total here, the reverse of this method's own parameters.
    guiCallbacks->progressUpdate(name, static_cast<std::uint64_t>(static_cast<std::int64_t>(received)),
                                 static_cast<std::uint64_t>(static_cast<std::int64_t>(total)));
  }
  DataCallback_(total, received, third, fourth);
  return 0.0;
}

DownloadMetrics ProgressCallback::GetMetrics() const {
  std::lock_guard lock(*mutex);
  return *metrics;
}

void ProgressCallback::DownloadFailed(int code, const std::string& text) {
  const std::string report = "Download failed with code " + std::to_string(code) + ": " + text;
  // Told at any verbosity; only the console line depends on it.
  if (guiCallbacks) guiCallbacks->failureMessage(report);
  if (verbosity >= 1) std::cout << report << std::endl;
}

void ProgressCallback::DownloadComplete() {
  DownloadMetrics done;
  {
    std::lock_guard lock(*mutex);
    metrics->endTime = NowSeconds();
    metrics->duration = metrics->endTime - metrics->startTime;
    // Copied so that the printing below runs without the lock.
    done = *metrics;
  }
  if (verbosity < 1) return;
  // The grouping locale applies to this line only, never to the process's stdout.
  std::ostringstream line;
  // The locale owns the facet and deletes it.
  line.imbue(std::locale(std::locale::classic(), new comma_numpunct));
  line << "[" << name << "] Download Complete: callbacks: " << done.callbacks
       << " totalDownload: " << done.bytesReceived / 1024 / 1024 << " time: " << done.duration
       << " Down Mbps: ";
  // Set after the duration is written, so it affects the rate alone.
  line.precision(2);
  // Guards against dividing by zero when both times are equal. 10485760 bytes in 4 seconds give
  // 20.
  line << (done.duration > 0 ? static_cast<double>(done.bytesReceived) / done.duration * 8 / 1024 / 1024
                             : 0.0)
       << "\n";
  std::cout << line.str() << std::flush;
}

}  // namespace vell::networking
