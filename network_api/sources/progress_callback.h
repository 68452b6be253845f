#pragma once
// Progress reporting of file downloads.
//
// DownloadCallbacks: the record of callbacks the program fills and shares (through a
// std::shared_ptr) with every transfer of one show download. Its members are called
// from several download threads at once, so their targets must be thread-safe.
// Calling an empty member throws std::bad_function_call.
//
// ProgressCallback: the progress sink of one transfer. It counts progress calls
// under its own mutex (which guards only its metrics) and forwards progress and
// failure texts to the callbacks with the lock released. Copies share the metrics,
// the mutex and the callbacks. Sizes and counts are 64-bit throughout.

#include <cstdint>
#include <functional>
#include <locale>
#include <memory>
#include <mutex>
#include <string>

namespace vell::networking {

struct DownloadCallbacks {
  std::function<void(std::string text)> statusUpdate;
  std::function<void(std::string text)> failureMessage;
  std::function<void(std::string name, std::uint64_t received, std::uint64_t total)> progressUpdate;
  std::function<void(long total)> totalSize;
  std::function<void(std::string text)> errorReport;
};

struct DownloadMetrics {
  std::uint64_t callbacks = 0;
  std::int64_t bytesReceived = 0;
  double startTime = 0.0;  // seconds since 1970, millisecond resolution
  double endTime = 0.0;
  double duration = 0.0;
};

class ProgressCallback {
 public:
  // Thousands separated by ",", for the completion line only.
  class comma_numpunct : public std::numpunct<char> {
   protected:
    char do_thousands_sep() const override { return ','; }
    std::string do_grouping() const override { return "\3"; }
  };

  explicit ProgressCallback(const std::string& name);
  ProgressCallback(const ProgressCallback&) = default;
  ProgressCallback& operator=(const ProgressCallback&) = default;

  void SetGuiCallback(std::shared_ptr<DownloadCallbacks> callbacks);

  // Progress entry: total and received bytes; the last two values carry nothing.
  double operator()(long total, long received, long third, long fourth);

  DownloadMetrics GetMetrics() const;

  // Reports "Download failed with code <code>: <text>" to failureMessage and stdout.
  virtual void DownloadFailed(int code, const std::string& text);
  virtual ~ProgressCallback() = default;
  // Sets the end time and prints the completion line (numbers grouped by ",").
  virtual void DownloadComplete();

  std::string name;
  int verbosity = 1;

 protected:
  virtual void DataCallback_(long total, long received, long third, long fourth) {}

  std::shared_ptr<DownloadMetrics> metrics;
  std::shared_ptr<std::mutex> mutex;
  std::shared_ptr<DownloadCallbacks> guiCallbacks;
};

}  // namespace vell::networking
