/*
 * Gathers the data of the event-log report and joins it into one HTML string; the markup of each
 * part comes from the report functions. Export builds the document on the calling thread and then
 * hands it to a print job. BuildDocument calls the section builders in reading order. They share
 * the player and the show manager, and each one that needs the editor fetches it again through
 * EditorOf, which pauses playback.
 */
#include "export_manager.h"

#include <QDateTime>
#include <QFileInfo>

#include <stdexcept>
#include <utility>

#include "cl/editor.h"
#include "cmn/vell_event.h"
#include "report_print_job.h"
#include "show_manager.h"
#include "vell_player/interface.h"

namespace vell::qt {

namespace {

// Without an AM/PM mark, hh counts 00 to 23; t appends the time zone.
const char* const kDateFormat = "MM-dd-yyyy hh:mm:ss t";

CL::Editor& EditorOf(vell::ShowManager* show) {
  // A missing show and a show without an editor end in the same error, so callers may use the
  // reference without a test.
  CL::Editor* editor = show ? show->PauseAndGetEditor() : nullptr;
  if (!editor) throw std::runtime_error("No edit log is loaded.");
  return *editor;
}

}  // namespace

// Of the OSC settings only the listening port is kept, already as text. A null player or show is
// accepted here and reported when the document is built.
ExportManager::ExportManager(CurrentShow currentShow, std::shared_ptr<vell::ShowManager> loadedShow,
                             std::shared_ptr<Interface> player, vell::osc::OscSettings oscSettings,
                             QString showName, QUrl targetFile, QString productDisplayName)
    : currentShow_(std::move(currentShow)),
      loadedShow_(std::move(loadedShow)),
      player_(std::move(player)),
      showName_(std::move(showName)),
      targetFile_(std::move(targetFile)),
      oscListeningPort_(QString::number(oscSettings.listenPort)),
      productDisplayName_(std::move(productDisplayName)) {}

std::unique_ptr<ReportPrintJob> ExportManager::Export() {
  // The document is complete before the job exists, so a failure to read the log reaches the
  // caller directly and no print is started. The caller owns the returned job.
  auto print = std::make_unique<ReportPrintJob>(BuildDocument(), targetFile_.toLocalFile(), productDisplayName_);
  print->Start();
  return print;
}

QString ExportManager::BuildDocument() {
  // The section builders use player_ without testing it, so this check has to come before them.
  if (!player_) throw std::runtime_error("No show is loaded.");
  const QString separator = report::Separator();
  QString html = BuildDocumentHead();
  html += BuildReportHeader() + separator;
  html += BuildMetaTable(CollectMetaData()) + separator;
  html += BuildTableOfContents() + separator;
  html += BuildSongSections() + separator;
  html += BuildNetworkPaths();
  html += QStringLiteral("</body></html>");
  return html;
}

QString ExportManager::BuildDocumentHead() const { return report::DocumentHead(); }

QString ExportManager::BuildReportHeader() const { return report::ReportHeader(); }

report::ReportMetaData ExportManager::CollectMetaData() {
  report::ReportMetaData meta;
  meta.showName = showName_;
  meta.customerName = report::Escape(currentShow_.customer_name);
  const cmn::VELLVersion version = EditorOf(loadedShow_.get()).GetVersion();
  meta.version = report::Escape(QStringLiteral("%1.%2").arg(version.major).arg(version.minor));
  const QFileInfo log(QString::fromStdString(player_->GetChangelogFilename()));
  // When the log file is not on disk, the date stays empty and the report goes on.
  if (log.exists()) meta.logDate = report::Escape(log.lastModified().toString(kDateFormat));
  meta.todaysDate = report::Escape(QDateTime::currentDateTime().toString(kDateFormat));
  meta.outputFilePath = targetFile_.toLocalFile();
  return meta;
}

QString ExportManager::BuildMetaTable(const report::ReportMetaData& meta) const {
  return report::MetaTable(meta);
}

QString ExportManager::BuildTableOfContents() {
  const auto edits = player_->GetChangeLogPanelEventsForAllSongs();
  const auto names = player_->GetSongNamesBySongNumber();
  std::vector<report::SongHeading> songs;
  songs.reserve(edits.size());
  // BuildSongSections walks the same map and makes its headings the same way, so the entries here
  // and the sections there agree in number and order. A song without a name is kept, with an empty
  // one.
  for (const auto& [number, events] : edits) {
    const auto name = names.find(number);
    songs.push_back(report::MakeSongHeading(number, name == names.end() ? std::string() : name->second));
  }
  return report::TableOfContents(songs);
}

QString ExportManager::BuildSongSections() {
  // Fetched anew and not const, because the markers are moved into these lists below.
  auto edits = player_->GetChangeLogPanelEventsForAllSongs();
  auto markers = player_->GetMarkersForAllSongs();
  const auto names = player_->GetSongNamesBySongNumber();
  CL::Editor& editor = EditorOf(loadedShow_.get());
  const std::vector<CL::NetworkPath> networks = editor.GetNetworks();

  // Each song's markers join its edits, so that one sort can order both. The moved-from pointers
  // left in markers are not read again. The songs of the report are those in edits.
  for (auto& [number, events] : edits) {
    auto songMarkers = markers.find(number);
    if (songMarkers == markers.end()) continue;
    for (auto& marker : songMarkers->second) events.push_back(std::move(marker));
  }

  QString html;
  for (const auto& [number, events] : edits) {
    std::vector<report::ReportRow> rows;
    rows.reserve(events.size());
    for (const auto& event : events) {
      if (!event) continue;
      report::ReportRow row;
      const unsigned char code = event->code();
      row.type = report::Escape(report::TypeName(code));
      // These kinds mark a single moment: their abs_time serves as both in and out, so the two
      // columns show the same place.
      const bool point = code == cmn::codes::Marker || code == cmn::codes::Caesura || code == cmn::codes::Osc;
      row.inTick = point ? event->abs_time() : event->start();
      row.outTick = point ? event->abs_time() : event->end();
      // How far a tick lies past the bar and beat below it: a tick of 1000 over a lower tick of
      // 960 gives 40. A 0 from the editor counts as no remainder.
      const auto remainder = [&](uint32_t tick) {
        const unsigned int lower = editor.GetLowerBarBeatTickOrZeroIfExact(number, tick);
        return lower != 0 ? int(tick - lower) : 0;
      };
      row.inRemainder = remainder(row.inTick);
      row.outRemainder = remainder(row.outTick);
      // The text names the bar and beat at or below the tick; the remainder above carries the
      // rest, so the two belong together.
      row.inText = QString::fromStdString(player_->GetBarString(number, editor.GetBarBeatFloorTick(number, row.inTick)));
      row.outText =
          QString::fromStdString(player_->GetBarString(number, editor.GetBarBeatFloorTick(number, row.outTick)));
      row.value = report::ValueHtml(*event, networks);
      rows.push_back(std::move(row));
    }
    // Needed because the markers were appended behind the edits, whatever their ticks.
    report::SortRows(rows);
    const auto name = names.find(number);
    html += report::SongSection(
        report::MakeSongHeading(number, name == names.end() ? std::string() : name->second),
        report::PlaybackStateLine(player_->GetAttacca(number)), rows);
  }
  return html;
}

QString ExportManager::BuildNetworkPaths() {
  return report::NetworkPaths(oscListeningPort_, EditorOf(loadedShow_.get()).GetNetworks());
}

}  // namespace vell::qt
