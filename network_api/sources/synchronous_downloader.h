#pragma once
// Single-file downloads with a blocking HTTP GET.
//
// The calling thread waits in a local event loop (it keeps handling its other events)
// until the transfer ends, or until no byte has arrived for the idle time-out of the
// settings (30000 ms by default): a transfer that keeps receiving is never cut, one that
// stalls ends as timed out. The body is streamed to
// a temporary file "<outPath>.download-XXXXXX.tmp" in the destination's folder and renamed over
// `outPath` only when the transfer succeeded, so a failed download never truncates or
// replaces an existing file, and no temporary file remains.
//
// Success means: an https link, no network error, a 2xx status, and (when an expected
// size is given) exactly that many bytes. Other links (plain http among them) are
// refused before any request. A body past the expected size (or the event-log cap of
// the settings for VELLDownloader) is aborted as soon as it grows past it.
//
// Our own checks: a link that is not https, a body of another size than the expected
// one, or one the caller's store step refuses (see StoreFile), is "refused" rather
// than "failed": the sink
// hears the reason as a failure all the same, and Refusal() gives it, so that a
// caller can let such a file fail alone.
//
// Cancelling: with a cancel flag, a transfer whose flag turns true is aborted within
// about 20 ms; the old file stays, the temporary file goes, and the sink hears no
// failure (a cancel is not a failure). Cancelled() then tells it from a failure.
//
// Threads: any thread on which a local Qt event loop can run; several downloads may
// run at once on different threads, each with its own downloader and sink. Nothing
// throws except allocation failures.

#include "progress_callback.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace vell::networking {

// Takes a complete, flushed download (the temporary file `temporaryPath`, in the
// folder of `outPath`) to its place instead of the plain rename: it may check the
// file first and move other files out of the way, or leave it where it is for the
// caller to take to its place later (the temporary is then kept). It throws to refuse
// the file (the exception's text is the reason) and must then leave nothing of it behind.
using StoreFile = std::function<void(const std::string& temporaryPath, const std::string& outPath)>;

// "30 s", "1.2 s": a duration as the failure texts give it.
std::string SecondsText(std::chrono::milliseconds duration);

class SynchronousDownloader {
 public:
  SynchronousDownloader() = default;
  SynchronousDownloader(SynchronousDownloader&&) noexcept = default;
  SynchronousDownloader& operator=(SynchronousDownloader&&) noexcept = default;
  SynchronousDownloader(const SynchronousDownloader&) = delete;
  SynchronousDownloader& operator=(const SynchronousDownloader&) = delete;
  ~SynchronousDownloader() = default;

  // Downloads `url` into `outPath`; returns true when the file was stored. Progress
  // and failures go to `progress` (may be null), which the downloader keeps until the
  // next Download or its own destruction.
  bool Download(const std::string& url, const std::string& outPath,
                std::unique_ptr<ProgressCallback> progress,
                std::optional<std::uint64_t> expectedSize = std::nullopt,
                const std::atomic<bool>* cancel = nullptr, StoreFile store = {});
  // True when the last Download ended because its cancel flag was set.
  bool Cancelled() const { return cancelled_; }
  // Why our own checks refused the last download (its size, its store step); empty
  // when they did not (it was stored, cancelled, or the transfer failed).
  const std::string& Refusal() const { return refusal_; }
  // Why the last download was not stored, for the operator (a refusal, or the cause of
  // a failed transfer: a redirect refused, a certificate refused, a time-out, a lost
  // connection, a full disk, an HTTP status); empty after success or a cancel.
  const std::string& Failure() const { return failure_; }

 private:
  std::unique_ptr<ProgressCallback> progress_;
  bool cancelled_ = false;
  std::string refusal_;
  std::string failure_;
};

// The same download without a progress sink, for event logs: the size is capped by
// the settings' event-log cap and the stored file is flushed to disk before the rename.
class VELLDownloader {
 public:
  VELLDownloader() = default;
  VELLDownloader(VELLDownloader&&) noexcept = default;
  VELLDownloader& operator=(VELLDownloader&&) noexcept = default;
  ~VELLDownloader() = default;

  // Returns true when the file was stored; on false the file at `outPath` is unchanged
  // and Failure() says why. `store` as for SynchronousDownloader.
  bool Download(const std::string& url, const std::string& outPath, StoreFile store = {});
  // Downloads end as for SynchronousDownloader once *cancel is true; null: never
  // cancelled. The flag must outlive the downloads.
  void SetCancelFlag(const std::atomic<bool>* cancel) { cancel_ = cancel; }
  // True when the last Download ended because its cancel flag was set.
  bool Cancelled() const { return cancelled_; }
  // Why the last download was not stored, for the operator; empty after success or a cancel.
  const std::string& Failure() const { return failure_; }

 private:
  std::unique_ptr<ProgressCallback> progress_;
  const std::atomic<bool>* cancel_ = nullptr;
  bool cancelled_ = false;
  std::string failure_;
};

}  // namespace vell::networking
