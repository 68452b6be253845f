// The event-log report: File > "Export Event Log..." writes the whole edit log
// of the loaded show to the chosen PDF file.

#include <exception>
#include <iostream>

#include "export_manager.h"
#include "musical_main_controller.h"
#include "player_factory.h"
#include "vell/current_show.h"

namespace vell::qt {

void MusicalMainController::ExportChangelogRequested_(QUrl path) {
  // Reading the log pauses playback; the print runs here, on the GUI thread.
  // Nothing the player, the editor or the file throws may leave the slot:
  // that would end the program with the operator's unsaved edits.
  try {
    // The report names the port the server listens on; with a setting of 0
    // that is the port the system chose.
    vell::osc::OscSettings osc = oscSettings_;
    if (OscListenPort() != 0) osc.listenPort = OscListenPort();
    exportManager_ = std::make_unique<ExportManager>(currentShow_ ? *currentShow_ : CurrentShow{}, showManager_,
                                                     player_, osc, showName_, path, factory_->displayName);
    exportManager_->Export();
  } catch (const std::exception& e) {
    std::cerr << "Exporting the event log failed: " << e.what() << std::endl;
    onError(e.what(), "Export Failed");
  } catch (...) {
    std::cerr << "Exporting the event log failed." << std::endl;
    onError("The event log could not be exported.", "Export Failed");
  }
}

}  // namespace vell::qt
