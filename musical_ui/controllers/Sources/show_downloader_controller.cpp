#include "show_downloader_controller.h"

#include <QMetaObject>
#include <QQmlEngine>

#include <iostream>
#include <optional>

#include "fetched_show_file_checks.h"
#include "progress_callback.h"
#include "rich_text.h"

namespace vell::qt {

namespace {
constexpr auto kReportInterval = std::chrono::milliseconds(100);
}

const char* const ShowDownloaderController::kDocumentUrl =
    "qrc:/qt/qml/com/brindlewick/musical_ui/qml/ShowDownloader.qml";

ShowDownloaderController::ShowDownloaderController(QQmlEngine* engine, QObject* parent, Clock clock)
    : QmlController(engine, QUrl(kDocumentUrl), parent, true),
      clock_(clock ? std::move(clock) : Clock([] { return std::chrono::steady_clock::now(); })) {
  qRegisterMetaType<CurrentShow>();
  lastReport_ = clock_();
  QObject* window = GetQmlObject();
  if (!window) return;
  QMetaObject::invokeMethod(this, [this] { SetWindowVisible_(true); }, Qt::QueuedConnection);
  connect(window, SIGNAL(cancel()), this, SLOT(Cancel_()));
  connect(window, SIGNAL(downloadErrorAcknowledged()), this, SLOT(DownloadFinished_()));
  connect(window, SIGNAL(closing(QQuickCloseEvent*)), this, SLOT(WindowClosing_()));
  connect(this, SIGNAL(statusChanged(QString)), window, SIGNAL(statusChanged(QString)));
  connect(this, SIGNAL(downloadError(QString)), window, SIGNAL(downloadError(QString)));
  connect(this, SIGNAL(totalProgressChanged(double,double)), window, SIGNAL(totalProgressChanged(double,double)));
  connect(this, SIGNAL(progressChanged(double,double)), window, SIGNAL(progressChanged(double,double)));
}

ShowDownloaderController::~ShowDownloaderController() {
  ending_ = true;
  cancel_ = true;
  if (worker_.joinable()) worker_.join();
}

void ShowDownloaderController::Download(CurrentShow show, std::unique_ptr<DownloadPlan> plan,
                                        vell_download::KeepShowNames keepNames, Steps steps) {
  if (worker_.joinable()) worker_.join();
  running_ = true;
  worker_ = std::thread([this, show = std::move(show), plan = std::move(plan), keepNames = std::move(keepNames),
                         steps = std::move(steps)]() mutable {
    Run_(std::move(show), std::move(plan), keepNames, steps);
  });
}

void ShowDownloaderController::Run_(CurrentShow show, std::unique_ptr<DownloadPlan> plan,
                                    const vell_download::KeepShowNames& keepNames, const Steps& steps) {
  const auto status = [this](const std::string& text) { SetStatus(text); };
  const auto runStep = [&](const Step& step) {
    if (!step) return;
    try {
      step(cancel_, status);
    } catch (const std::exception& e) {
      std::cerr << "A step of the start failed: " << e.what() << std::endl;
    }
  };
  runStep(steps.beforeDownload);
  auto callbacks = std::make_shared<networking::DownloadCallbacks>();
  callbacks->statusUpdate = [this](std::string text) { SetStatus(std::move(text)); };
  callbacks->failureMessage = [this](std::string text) { ReportStatus(text); };
  callbacks->progressUpdate = [this](std::string name, std::uint64_t received, std::uint64_t total) {
    ReportProgress(std::move(name), received, total);
  };
  callbacks->totalSize = [this](long total) { SetTotalSize(total > 0 ? static_cast<std::uint64_t>(total) : 0); };
  callbacks->errorReport = [this](std::string text) { ReportError(std::move(text)); };
  // Said once the steps after the download have run: the owner reads their results at the end.
  std::optional<std::string> error;
  bool plainError = false;
  CurrentShow result = show;
  try {
    // The checks end on the cancel too: a score's can take long.
    const auto check = [this](const std::string& fileType, const std::string& path) {
      return FetchedShowFileRefusalWithCancel(fileType, path, &cancel_);
    };
    // An empty plan: nothing to fetch, the steps alone.
    if (!plan || !plan->items.empty()) {
      if (cancel_) result = CurrentShow();
      else result = vell_download::PerformShowDownload(show, callbacks, &cancel_, "", plan.get(), check, keepNames);
    } else if (cancel_) {
      result = CurrentShow();
    }
  } catch (const vell_download::DownloadException& e) {
    error = e.what();
  } catch (const std::exception& e) {
    std::cerr << "An error occured: " << e.what() << "\n";
    error = e.what();
    plainError = true;
  }
  runStep(steps.afterDownload);
  if (error) {
    ReportError(*error);
    if (plainError) SetStatus("Error!");
  } else {
    {
      std::lock_guard lock(mutex_);
      currentShow_ = result;
    }
    // After a cancel the record is empty: the owner opens the main window on the
    // files that are there, and the window is already hidden.
    if (!ending_) emit DownloadFinishedSignal(result);
  }
  running_ = false;
}

void ShowDownloaderController::ReportStatus(const std::string& text) { SetStatus(text); }

void ShowDownloaderController::SetStatus(std::string text) {
  std::lock_guard lock(mutex_);
  status_ = text;
  // Emitted under the lock so that the window sees the texts in the order set.
  emit statusChanged(QString::fromStdString(text));
}

std::string ShowDownloaderController::Status() const {
  std::lock_guard lock(mutex_);
  return status_;
}

void ShowDownloaderController::SetTotalSize(std::uint64_t total) {
  std::lock_guard lock(mutex_);
  totalSize_ = total;
}

void ShowDownloaderController::ReportProgress(std::string name, std::uint64_t received, std::uint64_t total) {
  if (total == 0) return;
  // The signals go out under the lock: they only post to the GUI thread, and so
  // the bar never steps back when two file threads report at once.
  std::lock_guard lock(mutex_);
  const auto now = clock_();
  if (now - lastReport_ < kReportInterval) return;
  emit progressChanged(static_cast<double>(received), static_cast<double>(total));
  // Until the show's total is known every call gets through the gate.
  if (totalSize_ == 0) return;
  FileProgress& file = fileProgress_[name];
  const std::uint64_t growth = received >= file.received ? received - file.received : 0;
  file.received = received;
  file.total = total;
  receivedSum_ += growth;
  lastReport_ = now;
  emit totalProgressChanged(static_cast<double>(receivedSum_), static_cast<double>(totalSize_));
}

void ShowDownloaderController::ReportError(std::string text) {
  // Posted, never delivered blocking: the GUI thread may be joining this worker.
  const QString message = QString::fromStdString(RichMessage(EscapeOutsideText(text)));
  QMetaObject::invokeMethod(
      this,
      [this, message] {
        emit downloadError(message);
        SetWindowVisible_(false);
      },
      Qt::QueuedConnection);
}

void ShowDownloaderController::Cancel_() {
  SetWindowVisible_(false);
  if (!cancel_.exchange(true)) emit Cancelled();
}

void ShowDownloaderController::WindowClosing_() {
  // The window refused the close (it would have been the application's last window
  // closed, which ends the program): the close is the operator's Cancel.
  Cancel_();
  emit Closing();
}

void ShowDownloaderController::DownloadFinished_() {
  CurrentShow show;
  {
    std::lock_guard lock(mutex_);
    if (finishedSent_) return;
    finishedSent_ = true;
    show = currentShow_;
  }
  emit DownloadFinishedSignal(show);
}

void ShowDownloaderController::SetWindowVisible_(bool visible) {
  if (QObject* window = GetQmlObject()) window->setProperty("visible", visible);
}

}  // namespace vell::qt
