/*
 * Streams an https body into a temporary file and gives it its final name only once the checks
 * have passed. Both public classes fill a FileLimits, call DownloadToFile and copy the FileOutcome
 * into their own fields. DownloadToFile hands RunExchange one callback that writes and counts the
 * bytes and one that reports progress, then reads what the first one noted to explain a refused
 * body. The checks run in a fixed order: kind of failure, status, size, flush, and last the store
 * step or rename. Until auto-removal is switched off at the very end, each return deletes the
 * temporary file.
 */
#include "synchronous_downloader.h"

#include "http_exchange.h"
#include "show_file_names.h"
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
  StoreFile store;  // empty: a plain rename
};

// `refusal` is set only together with `failure`. A cancel leaves both texts empty, so `cancelled`
// is what tells it from success.
struct FileOutcome {
  bool stored = false;
  bool cancelled = false;
  std::string refusal;  // refused by our own checks (size, store step)
  std::string failure;  // every failure's text, the refusals' included
};

// Writes all of `data` to `fd`: a short write (a file system at its limit) is
// retried with the rest, so the call that fails sets errno and the text names it.
// Empty on success.
std::string WriteAll(int fd, const char* data, std::int64_t size) {
  while (size > 0) {
    const ssize_t written = ::write(fd, data, static_cast<std::size_t>(size));
    if (written < 0) {
      if (errno == EINTR) continue;
      return std::strerror(errno);
    }
    // A write that takes nothing is treated as a full disk; going on would repeat the same call
    // without end.
    if (written == 0) return std::strerror(ENOSPC);
    data += written;
    size -= written;
  }
  return {};
}

// Reports one failure to the sink (when there is one) and to standard output.
void Fail(ProgressCallback* sink, int code, const std::string& text, const std::string& traceLine) {
  if (sink) sink->DownloadFailed(code, text);
  std::cout << "\t" << traceLine << std::endl;
}

FileOutcome DownloadToFile(const std::string& url, const std::string& outPath, ProgressCallback* sink,
                           const FileLimits& limits) {
  FileOutcome result;
  // `cause` is the operator's text where the sink's differs from it.
  const auto fail = [&](int code, const std::string& text, const std::string& traceLine,
                        const std::string& cause = {}) {
    Fail(sink, code, text, traceLine);
    result.failure = cause.empty() ? text : cause;
    return result;
  };
  const auto refuse = [&](const std::string& text) {
    // Set before `fail` runs, because `fail` returns a copy of `result` as it stands at that
    // moment.
    result.refusal = text;
    return fail(0, text, "Download refused: " + text);
  };
  const QUrl link(QString::fromStdString(url), QUrl::TolerantMode);
  if (!IsHttpsUrl(link))
    return refuse("its link is not https (scheme \"" + link.scheme().toStdString() +
                  "\"), and only https links are followed");

  // Made beside `outPath` so that both names lie on one file system: rename cannot move a file
  // from one to another.
  QTemporaryFile temporary(QString::fromStdString(outPath + kDownloadTemporaryTemplate));
  if (!temporary.open()) {
    const std::string text = "Failed to open output file: " + temporary.errorString().toStdString();
    if (sink) sink->DownloadFailed(0, "Failed to open output file");
    result.failure = text;
    return result;
  }

  // An exact size takes precedence over a maximum. With neither set, the body may be of any
  // length.
  const std::optional<std::uint64_t> ceiling = limits.expectedSize ? limits.expectedSize : limits.maximumSize;
  std::uint64_t received = 0;
  bool tooLarge = false;
  std::string writeFailure;
  const auto write = [&](const char* data, std::int64_t size) {
    // Tested before the write, so no block that passes the limit reaches the disk. With a ceiling
    // of 1000 and 900 bytes received, a block of 100 is taken and one of 101 is refused.
    if (ceiling && received + static_cast<std::uint64_t>(size) > *ceiling) {
      tooLarge = true;
      return false;
    }
    // Straight to the descriptor: the file's own buffer would hide a short write's cause.
    if (const std::string cause = WriteAll(temporary.handle(), data, size); !cause.empty()) {
      // Both ways of refusing a block return false. `tooLarge` and this text let the code after
      // the exchange tell them apart.
      writeFailure = "Failed to write output file: " + cause;
      return false;
    }
    received += static_cast<std::uint64_t>(size);
    return true;
  };
  const auto progress = [&](std::int64_t bytesReceived, std::int64_t bytesTotal) {
    // Qt gives a total of -1 when the length is unknown, so such a transfer reports no progress.
    // The sink takes the total first, the reverse of this callback's order.
    if (sink && bytesTotal > 0) (*sink)(static_cast<long>(bytesTotal), static_cast<long>(bytesReceived), 0, 0);
  };

  detail::ExchangeRequest request;
  request.url = link;
  request.deadline = CurrentWebServiceSettings().fileIdleTimeout;
  request.deadlineKind = detail::ExchangeRequest::DeadlineKind::Idle;
  request.cancel = limits.cancel;

  std::cout << "Downloading file \"" << outPath << "\" now." << std::endl;
  const detail::ExchangeOutcome outcome = detail::RunExchange(request, write, progress);
  std::cout << "\tDownload of file \"" << outPath << "\" is complete." << std::endl;

  // Status 0 is not counted as a failed status here, so a refused body is still explained by its
  // size or write error. The check after the switch does turn 0 away.
  const bool statusFailed = outcome.status != 0 && (outcome.status < 200 || outcome.status > 299);
  using detail::ExchangeFailure;
  switch (outcome.failure) {
    case ExchangeFailure::Cancelled:
      // The temporary file goes with `temporary`; the old file stays as it was.
      std::cout << "\tDownload cancelled." << std::endl;
      result.cancelled = true;
      return result;
    case ExchangeFailure::TimedOut:
      return fail(0, "Timeout Error", "Download timed out.",
                  "Timed out: nothing arrived for " + SecondsText(request.deadline));
    case ExchangeFailure::BodyRefused:
      // An error page can outgrow the limit too: a 404 with a page of 2000 bytes where 10 were
      // expected is reported as status 404, not as a wrong size.
      if (tooLarge && !statusFailed) {
        // Passing an exact size is a refusal, which callers can tell from a broken transfer.
        // Passing a mere maximum is an ordinary failure.
        if (limits.expectedSize)
          return refuse("the service sent " +
                        (outcome.declaredLength > 0 ? std::to_string(outcome.declaredLength)
                                                    : "more than " + std::to_string(*ceiling)) +
                        " bytes where its list gives " + std::to_string(*limits.expectedSize) + " bytes");
        return fail(0, "Reply larger than the expected " + std::to_string(*ceiling) + " bytes",
                    "Download error: reply larger than " + std::to_string(*ceiling) + " bytes");
      }
      if (!statusFailed) return fail(0, writeFailure, "Download error: " + writeFailure);
      break;  // the status says more than the refused body
    case ExchangeFailure::Network:
      return fail(outcome.networkError, outcome.errorText, "Download error: " + outcome.errorText,
                  "The web service answered with status " + std::to_string(outcome.status));
    case ExchangeFailure::Transport:
      return fail(outcome.networkError, outcome.errorText, "Download error: " + outcome.errorText);
    case ExchangeFailure::RedirectRefused:
    case ExchangeFailure::SchemeRefused:
      return fail(0, outcome.errorText, "Download error: " + outcome.errorText);
    case ExchangeFailure::None:
      break;
  }
  if (outcome.status < 200 || outcome.status > 299) {
    // The sink gets the HTTP status as its code here, where the other failures give a network
    // error or 0.
    Fail(sink, outcome.status, "HTTP Response not success",
         "Download response code: " + std::to_string(outcome.status));
    result.failure = "The web service answered with status " + std::to_string(outcome.status);
    return result;
  }
  // The write callback stops a body that is too long, so this catches one that ended early, such
  // as 900 bytes of 1000.
  if (limits.expectedSize && received != *limits.expectedSize)
    return refuse("the service sent " + std::to_string(received) + " bytes where its list gives " +
                  std::to_string(*limits.expectedSize) + " bytes");
  // Flushed before the file gets its final name; otherwise a power cut could leave that name on a
  // file whose contents never reached the disk.
  if (limits.syncToDisk && ::fdatasync(temporary.handle()) != 0) {
    const std::string text = std::string("Failed to write output file: ") + std::strerror(errno);
    return fail(0, text, "Download error: " + text);
  }
  // Readable like any other show file (temporary files start owner-only).
  temporary.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                           QFileDevice::ReadOther);
  // Closing does not delete the file; that happens when `temporary` is destroyed, so the store
  // step or the rename still finds it.
  temporary.close();
  const std::string temporaryPath = temporary.fileName().toStdString();
  if (limits.store) {
    try {
      // An exception leaves auto-removal on, so a refused file still at its temporary path is
      // deleted on return.
      limits.store(temporaryPath, outPath);
    } catch (const std::exception& refused) {
      return refuse(refused.what());
    }
  } else if (std::rename(temporaryPath.c_str(), outPath.c_str()) != 0) {
    const std::string text = std::string("Failed to store output file: ") + std::strerror(errno);
    return fail(0, text, "Download error: " + text);
  }
  // Matters most when the store step left the file at its temporary path for later: the destructor
  // would otherwise delete a download reported as stored.
  temporary.setAutoRemove(false);
  if (sink) sink->DownloadComplete();
  result.stored = true;
  return result;
}

}  // namespace

std::string SecondsText(std::chrono::milliseconds duration) {
  const auto ms = duration.count();
  std::string text = std::to_string(ms / 1000);
  if (ms % 1000 != 0) {
    // Adding 1000 keeps the leading zeros: 1005 ms gives "1005", cut to "005", so "1.005 s"; 1250
    // ms gives "250", trimmed to "25", so "1.25 s". The trimming loop ends because the remainder
    // is not zero.
    std::string fraction = std::to_string(1000 + ms % 1000).substr(1);
    while (fraction.back() == '0') fraction.pop_back();
    text += "." + fraction;
  }
  return text + " s";
}

bool SynchronousDownloader::Download(const std::string& url, const std::string& outPath,
                                     std::unique_ptr<ProgressCallback> progress,
                                     std::optional<std::uint64_t> expectedSize,
                                     const std::atomic<bool>* cancel, StoreFile store) {
  progress_ = std::move(progress);
  FileLimits limits;
  limits.expectedSize = expectedSize;
  limits.cancel = cancel;
  limits.store = std::move(store);
  // The three results below are overwritten by each call, so no text of an earlier download
  // survives a later success.
  const FileOutcome outcome = DownloadToFile(url, outPath, progress_.get(), limits);
  cancelled_ = outcome.cancelled;
  refusal_ = outcome.refusal;
  failure_ = outcome.failure;
  return outcome.stored;
}

bool VELLDownloader::Download(const std::string& url, const std::string& outPath, StoreFile store) {
  progress_.reset();
  FileLimits limits;
  // Read anew for each download, and a maximum only: a shorter log is accepted at any length.
  limits.maximumSize = CurrentWebServiceSettings().eventLogMaxBytes;
  limits.syncToDisk = true;
  limits.store = std::move(store);
  limits.cancel = cancel_;
  const FileOutcome outcome = DownloadToFile(url, outPath, nullptr, limits);
  cancelled_ = outcome.cancelled;
  // No separate refusal is kept here: when the store step refuses a file, its reason arrives in
  // this text.
  failure_ = outcome.failure;
  return outcome.stored;
}

}  // namespace vell::networking
