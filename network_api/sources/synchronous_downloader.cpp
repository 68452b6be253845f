#include "synchronous_downloader.h"

#include "http_exchange.h"
#include "url_text.h"
#include "web_service_settings.h"

#include <QTemporaryFile>
#include <QUrl>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <unistd.h>

namespace vell::networking {
namespace {

struct FileLimits {
  std::optional<std::uint64_t> expectedSize;  // exact size the body must have
  std::optional<std::uint64_t> maximumSize;   // largest body accepted
  bool syncToDisk = false;
  const std::atomic<bool>* cancel = nullptr;
};

// Reports one failure to the sink (when there is one) and to standard output.
void Fail(ProgressCallback* sink, int code, const std::string& text, const std::string& traceLine) {
  if (sink) sink->DownloadFailed(code, text);
  std::cout << "\t" << traceLine << std::endl;
}

bool DownloadToFile(const std::string& url, const std::string& outPath, ProgressCallback* sink,
                    const FileLimits& limits, bool* cancelled = nullptr) {
  const QUrl link(QString::fromStdString(url), QUrl::TolerantMode);
  if (!IsDownloadableUrl(link)) {
    const std::string text = "Refused a link that is not http or https (scheme \"" +
                             link.scheme().toStdString() + "\")";
    Fail(sink, 0, text, "Download error: " + text);
    return false;
  }

  QTemporaryFile temporary(QString::fromStdString(outPath) + QStringLiteral(".XXXXXX.tmp"));
  if (!temporary.open()) {
    if (sink) sink->DownloadFailed(0, "Failed to open output file");
    return false;
  }

  const std::optional<std::uint64_t> ceiling = limits.expectedSize ? limits.expectedSize : limits.maximumSize;
  std::uint64_t received = 0;
  std::string refusal;
  const auto write = [&](const char* data, std::int64_t size) {
    if (ceiling && received + static_cast<std::uint64_t>(size) > *ceiling) {
      refusal = "Reply larger than the expected " + std::to_string(*ceiling) + " bytes";
      return false;
    }
    if (temporary.write(data, size) != size) {
      refusal = "Failed to write output file: " + temporary.errorString().toStdString();
      return false;
    }
    received += static_cast<std::uint64_t>(size);
    return true;
  };
  const auto progress = [&](std::int64_t bytesReceived, std::int64_t bytesTotal) {
    if (sink && bytesTotal > 0) (*sink)(static_cast<long>(bytesTotal), static_cast<long>(bytesReceived), 0, 0);
  };

  detail::ExchangeRequest request;
  request.url = link;
  request.deadline = CurrentWebServiceSettings().fileTimeout;
  request.cancel = limits.cancel;

  std::cout << "Downloading file \"" << outPath << "\" now." << std::endl;
  const detail::ExchangeOutcome outcome = detail::RunExchange(request, write, progress);
  std::cout << "\tDownload of file \"" << outPath << "\" is complete." << std::endl;

  using detail::ExchangeFailure;
  switch (outcome.failure) {
    case ExchangeFailure::Cancelled:
      // The temporary file goes with `temporary`; the old file stays as it was.
      std::cout << "\tDownload cancelled." << std::endl;
      if (cancelled) *cancelled = true;
      return false;
    case ExchangeFailure::TimedOut:
      Fail(sink, 0, "Timeout Error", "Download timed out.");
      return false;
    case ExchangeFailure::BodyRefused:
      Fail(sink, 0, refusal, "Download error: " + refusal);
      return false;
    case ExchangeFailure::Network:
    case ExchangeFailure::Transport:
      Fail(sink, outcome.networkError, outcome.errorText, "Download error: " + outcome.errorText);
      return false;
    case ExchangeFailure::RedirectRefused:
    case ExchangeFailure::SchemeRefused:
      Fail(sink, 0, outcome.errorText, "Download error: " + outcome.errorText);
      return false;
    case ExchangeFailure::None:
      break;
  }
  if (outcome.status < 200 || outcome.status > 299) {
    Fail(sink, outcome.status, "HTTP Response not success",
         "Download response code: " + std::to_string(outcome.status));
    return false;
  }
  if (limits.expectedSize && received != *limits.expectedSize) {
    const std::string text = "Download incomplete: received " + std::to_string(received) + " of " +
                             std::to_string(*limits.expectedSize) + " bytes";
    Fail(sink, 0, text, "Download error: " + text);
    return false;
  }
  if (!temporary.flush() || (limits.syncToDisk && ::fdatasync(temporary.handle()) != 0)) {
    const std::string text = "Failed to write output file: " + temporary.errorString().toStdString();
    Fail(sink, 0, text, "Download error: " + text);
    return false;
  }
  // Readable like any other show file (temporary files start owner-only).
  temporary.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                           QFileDevice::ReadOther);
  temporary.close();
  if (std::rename(temporary.fileName().toStdString().c_str(), outPath.c_str()) != 0) {
    const std::string text = std::string("Failed to store output file: ") + std::strerror(errno);
    Fail(sink, 0, text, "Download error: " + text);
    return false;
  }
  temporary.setAutoRemove(false);
  if (sink) sink->DownloadComplete();
  return true;
}

}  // namespace

bool SynchronousDownloader::Download(const std::string& url, const std::string& outPath,
                                     std::unique_ptr<ProgressCallback> progress,
                                     std::optional<std::uint64_t> expectedSize,
                                     const std::atomic<bool>* cancel) {
  progress_ = std::move(progress);
  cancelled_ = false;
  FileLimits limits;
  limits.expectedSize = expectedSize;
  limits.cancel = cancel;
  return DownloadToFile(url, outPath, progress_.get(), limits, &cancelled_);
}

bool VELLDownloader::Download(const std::string& url, const std::string& outPath) {
  progress_.reset();
  FileLimits limits;
  limits.maximumSize = CurrentWebServiceSettings().eventLogMaxBytes;
  limits.syncToDisk = true;
  return DownloadToFile(url, outPath, nullptr, limits);
}

}  // namespace vell::networking
