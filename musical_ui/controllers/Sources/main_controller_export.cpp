// The event-log report: File > "Export Event Log..." writes the whole edit log
// of the loaded show to the chosen PDF file.

#include <exception>
#include <iostream>

#include "export_manager.h"
#include "musical_main_controller.h"
#include "player_factory.h"
#include "report_print_job.h"
#include "vell/current_show.h"

namespace vell::qt {

namespace {

const char* const kPrintBusyTitle = "Export in Progress";

std::string PrintBusyText(const ReportPrintJob& print, const char* then) {
  return "The event log is being written to \"" + print.FilePath().toStdString() + "\". " + then;
}

}  // namespace

bool MusicalMainController::ReportPrinting_() const { return reportPrint_ && reportPrint_->IsRunning(); }

void MusicalMainController::ExportChangelogRequested_(QUrl path) {
  // One report at a time: a second print would compete with the first for the
  // same machine, and perhaps for the same file.
  if (ReportPrinting_()) {
    onInformation(PrintBusyText(*reportPrint_, "Export again once it is written."), kPrintBusyTitle);
    return;
  }
  // The last print's end is told before its job makes way for the next one.
  if (reportPrint_) reportPrint_->DeliverEnded();
  // The log is read here (which pauses playback), the report printed on a
  // thread of its own: a long report holds neither the window nor OSC.
  // Nothing the player, the editor or the file throws may leave the slot:
  // that would end the program with the operator's unsaved edits.
  try {
    // The report names the port the server listens on; with a setting of 0
    // that is the port the system chose.
    vell::osc::OscSettings osc = oscSettings_;
    if (OscListenPort() != 0) osc.listenPort = OscListenPort();
    exportManager_ = std::make_unique<ExportManager>(currentShow_ ? *currentShow_ : CurrentShow{}, showManager_,
                                                     player_, osc, showName_, path, factory_->displayName);
    reportPrint_ = exportManager_->Export();
    connect(reportPrint_.get(), &ReportPrintJob::Finished, this, &MusicalMainController::ReportPrinted_);
  } catch (const std::exception& e) {
    std::cerr << "Exporting the event log failed: " << e.what() << std::endl;
    onError(e.what(), "Export Failed");
  } catch (...) {
    std::cerr << "Exporting the event log failed." << std::endl;
    onError("The event log could not be exported.", "Export Failed");
  }
}

void MusicalMainController::ReportPrinted_(QString error) {
  const bool close = closeAfterReportPrint_;
  closeAfterReportPrint_ = false;
  if (!error.isEmpty()) {
    // A close asked for meanwhile waits: the operator reads the failure first.
    std::cerr << "Exporting the event log failed: " << error.toStdString() << std::endl;
    onError(error.toStdString(), "Export Failed");
    return;
  }
  if (close) WindowClosing_();
}

void MusicalMainController::CloseAfterReportPrint_() {
  closeAfterReportPrint_ = true;
  onInformation(PrintBusyText(*reportPrint_, "The program closes once it is written."), kPrintBusyTitle);
}

}  // namespace vell::qt
