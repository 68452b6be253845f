#pragma once

// vell::qt::ReportPrintJob: prints a built report (its HTML) to a PDF file on a
// thread of its own, so that the window and the OSC server go on answering while
// a long report prints. The text document, its layout, the SVG drawings and the
// PDF writer are made and used on that thread only; the file is written as
// ExportManager::PrintToPdf writes it (committed only after a complete print).
//
// Threads: made, started and destroyed on the GUI thread. Finished is delivered
// there once, from the event loop (never inside Start) or by DeliverEnded,
// whichever comes first. The destructor waits for a running print, so the file
// is never left half-written by the program's end.

#include <QObject>
#include <QString>

#include <atomic>

class QThread;

namespace vell::qt {

class ReportPrintJob : public QObject {
  Q_OBJECT

 public:
  ReportPrintJob(QString html, QString filePath, QString productDisplayName);
  ~ReportPrintJob() override;

  void Start();
  // From Start until the file is written or the print has failed.
  bool IsRunning() const { return working_.load(std::memory_order_acquire); }
  // Delivers Finished now for a print that has ended, if the event loop has not
  // delivered it yet; nothing while it runs.
  void DeliverEnded();
  const QString& FilePath() const { return filePath_; }

 signals:
  // The print ended; error is empty when the file was written, else why not.
  void Finished(QString error);

 private:
  void Print_();
  void Deliver_();

  const QString html_;
  const QString filePath_;
  const QString productDisplayName_;
  QThread* thread_ = nullptr;
  std::atomic<bool> working_{false};
  bool delivered_ = false;
  // Written by the print's thread before it clears working_, read after.
  QString error_;
};

}  // namespace vell::qt
