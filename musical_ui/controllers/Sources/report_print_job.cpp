#include "report_print_job.h"

#include <QThread>

#include <exception>
#include <utility>

#include "export_manager.h"

namespace vell::qt {

ReportPrintJob::ReportPrintJob(QString html, QString filePath, QString productDisplayName)
    : html_(std::move(html)), filePath_(std::move(filePath)), productDisplayName_(std::move(productDisplayName)) {}

ReportPrintJob::~ReportPrintJob() {
  if (!thread_) return;
  thread_->wait();
  delete thread_;
}

void ReportPrintJob::Start() {
  if (thread_) return;
  working_.store(true, std::memory_order_release);
  thread_ = QThread::create([this] { Print_(); });
  thread_->setObjectName(QStringLiteral("report print"));
  // Delivered on this object's (the GUI) thread once the print's thread has ended.
  connect(thread_, &QThread::finished, this, &ReportPrintJob::Deliver_);
  // Below the GUI and the audio where the platform honours thread priorities.
  thread_->start(QThread::LowPriority);
}

void ReportPrintJob::DeliverEnded() {
  if (!thread_ || IsRunning()) return;
  thread_->wait();
  Deliver_();
}

void ReportPrintJob::Deliver_() {
  if (delivered_) return;
  delivered_ = true;
  emit Finished(error_);
}

void ReportPrintJob::Print_() {
  try {
    ExportManager::PrintToPdf(html_, filePath_, productDisplayName_);
  } catch (const std::exception& e) {
    error_ = QString::fromUtf8(e.what());
  } catch (...) {
    error_ = QStringLiteral("The event log could not be printed.");
  }
  working_.store(false, std::memory_order_release);
}

}  // namespace vell::qt
