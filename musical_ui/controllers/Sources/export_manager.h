#pragma once

// vell::qt::ExportManager: the event-log report of the loaded show. It reads
// the whole edit log (edits, markers, playback states, OSC destinations)
// through the player and the show's editor, builds one HTML document and
// prints it as an A4 PDF file (1000 dpi, 0.75 in margins) with the program's
// SVG images drawn as vectors.
//
// The file is written through QSaveFile and committed only after a complete
// print: a failed export leaves an existing file as it was and no new one.
//
// Threads: GUI thread, where the log is read (which pauses playback); the print
// runs on a thread of its own (ReportPrintJob). PrintToPdf may run on any
// thread: what it makes, it uses there only.
// Failures: building the report passes on what the player and the editor throw;
// a file that cannot be written ends the print with the reason, naming the file.
// The main controller reports both as "Export Failed".

#include <QHash>
#include <QString>
#include <QUrl>

#include <memory>

#include "osc_settings.h"
#include "report_html.h"
#include "vell/current_show.h"

class Interface;
class QTextDocument;

namespace vell {
class ShowManager;
}

namespace vell::qt {

class ReportPrintJob;

class ExportManager {
 public:
  ExportManager(CurrentShow currentShow, std::shared_ptr<vell::ShowManager> loadedShow,
                std::shared_ptr<Interface> player, vell::osc::OscSettings oscSettings, QString showName,
                QUrl targetFile, QString productDisplayName);

  // Builds the report and starts its print to the target file; the running
  // print, whose Finished comes from the event loop, never before this returns.
  // Throws what building the report throws.
  std::unique_ptr<ReportPrintJob> Export();

  // The whole report as HTML (what Export prints).
  QString BuildDocument();

  // The image keys of the report and the resources drawn for them.
  static QHash<QString, QString> ImageMap(const QString& productDisplayName);
  // Puts inline SVG objects in place of every image of the document; a key
  // without a map entry gets an object that draws nothing.
  static void ReplaceImagesWithSvgObjects(QTextDocument& document, const QHash<QString, QString>& images);
  // Lays out and prints html to filePath (see above). Throws on failure.
  static void PrintToPdf(const QString& html, const QString& filePath, const QString& productDisplayName);

 private:
  QString BuildDocumentHead() const;
  QString BuildReportHeader() const;
  report::ReportMetaData CollectMetaData();
  QString BuildMetaTable(const report::ReportMetaData& meta) const;
  QString BuildTableOfContents();
  QString BuildSongSections();
  QString BuildNetworkPaths();

  CurrentShow currentShow_;
  std::shared_ptr<vell::ShowManager> loadedShow_;
  std::shared_ptr<Interface> player_;
  QString showName_;
  QUrl targetFile_;
  QString oscListeningPort_;
  QString productDisplayName_;
};

}  // namespace vell::qt
