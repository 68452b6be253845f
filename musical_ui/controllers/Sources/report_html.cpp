/*
 * Builds the HTML of a printed event report as strings: head and style sheet, logo header, show
 * data, table of contents, one section per song and the network paths. DocumentHead opens the html
 * and body elements and nothing here closes them, which is left to the caller. MakeSongHeading
 * makes the anchor that both the contents links and the song sections use, so one heading must
 * serve both. TypeName and ValueHtml give the texts of a ReportRow, and SongSection has RowHtml
 * turn the finished rows into table lines. Images are named by bare keys such as icon-vamp, which
 * the renderer of the document must resolve.
 */
#include "report_html.h"

#include <algorithm>
#include <cmath>

#include <QFile>

#include "cmn/vell_event.h"

namespace vell::qt::report {

namespace {

// The class names are repeated as plain text in the fragments below, so a renamed class must be
// changed in both places.
const char* const kStyleSheet =
    "body { font-family: Arial, sans-serif; font-size: 9pt; color: #111; }\n"
    ".header { width: 100%; margin-bottom: 11pt; }\n"
    ".header td { border: none; padding: 0; vertical-align: middle; }\n"
    ".songHeader { font-size: 15pt; margin: 5pt 0 6pt 0; font-weight: 600; margin-bottom: 2pt; }\n"
    ".meta { color: #555; margin: 0; }\n"
    ".muted { color: #666; }\n"
    "table.events { width: 100%; border-collapse: collapse; margin-bottom: 0; }\n"
    "table.events th, table.events td { border: 1px solid #DDD; padding: 6px 8px; vertical-align: top; }\n"
    "table.events th { background: #FFFFFF; border-color: #B7D7F0; text-align: left; }\n"
    ".songHeaderSpacer { height: 1pt; }\n"
    "table.events tr.rowA td { background: #EEEEEE; }\n"
    "table.events tr.rowB td { background: #FFFFFF; }\n"
    "table.events thead tr th { background: #FFFFFF; }\n"
    "table.metaPlain { width: 100%; border-collapse: collapse; margin: 8pt 0 12pt 0; }\n"
    "table.metaPlain td { border: none; padding: 1pt 6pt; vertical-align: top; }\n"
    "table.metaPlain td.k { font-weight: 700; white-space: nowrap; width: 120pt; padding-left: 0; }\n"
    "table.metaPlain td.v { padding-left: 10pt; }\n"
    // Not kept on one line: the Value cells are of this class, and a long value
    // must wrap inside its cell rather than push the table past the page.
    ".num { text-align: right; }\n"
    ".songSpacer { height: 18pt; }\n";

// Takes the index from 0, not the printed number: row 0 is rowA, the grey one, and row 1 is rowB,
// the white one.
QString RowClass(int index) { return index % 2 == 0 ? QStringLiteral("rowA") : QStringLiteral("rowB"); }

// The click's resolution is its count: the count's note picture where the program
// has one, its number otherwise.
QString ClickValue(int count) {
  if (NoteheadResource(count).isEmpty()) return QString::number(count);
  // The image key is the resource's file name without folder and extension: a count of 4 that has
  // a picture gives notehead-4.
  return QStringLiteral(
             "<img src='notehead-%1' style='height:10pt; width:auto; vertical-align:middle;'/>")
      .arg(count);
}

// Target 0 leaves the cell empty, and a target without a text of its own prints as its number, 3
// as "3".
QString CaesuraValue(unsigned char target) {
  switch (target) {
    case 0: return {};
    case 1: return QStringLiteral("Q|B only");
    case 2: return QStringLiteral("A|D only");
    default: return QString::number(target);
  }
}

QString OscValue(const cmn::VellEvent& event, const std::vector<CL::NetworkPath>& networks) {
  const CL::OscProperties& osc = event.osc_properties();
  const auto destination =
      std::find_if(networks.begin(), networks.end(),
                   [&](const CL::NetworkPath& path) { return path.NetworkId() == osc.NetworkId(); });
  // Without a network of the event's id the cell holds the bare message, with no quotes and no
  // destination.
  if (destination == networks.end()) return Escape(osc.Message());
  return QStringLiteral("Send \"%1\" to \"%2\"").arg(Escape(osc.Message()), Escape(destination->Name()));
}

}  // namespace

// toHtmlEscaped leaves apostrophes alone, yet the attributes here are single-quoted. The
// apostrophe is replaced last, or the & of its entity would be escaped in turn. For the same
// reason a text must pass through here only once: a second pass would make the entities themselves
// visible.
QString Escape(const QString& text) {
  return text.toHtmlEscaped().replace(QLatin1Char('\''), QLatin1String("&#39;"));
}

// fromStdString reads the bytes as UTF-8.
QString Escape(const std::string& text) { return Escape(QString::fromStdString(text)); }

QString NoteheadResource(int count) {
  const QString path = QStringLiteral(":/images/notehead-%1.svg").arg(count);
  // The count is tested first, so zero and negative counts never reach the file lookup.
  return count > 0 && QFile::exists(path) ? path : QString();
}

QString DocumentHead() {
  // The style sheet is read as Latin-1, so it should stay plain ASCII: any other character from a
  // UTF-8 source would come out garbled.
  return QStringLiteral("<!doctype html><html><head><meta charset='utf-8'><style>") +
         QLatin1String(kStyleSheet) + QStringLiteral("</style></head><body>");
}

QString ReportHeader() {
  // The empty last cell claims the full width, which squeezes the logo and the title together at
  // the left.
  return QStringLiteral(
      "<table class='header' style='width:100%; border-collapse:collapse; margin:0 0 10pt 0;'><tr>"
      "<td style='white-space:nowrap; vertical-align:middle; padding-right:12pt;'>"
      "<img src='vell-logo' style='height:28pt; width:auto; display:block;'/></td>"
      "<td style='white-space:nowrap; vertical-align:middle; text-align:left;'>"
      "<span style='font-size:22pt; font-weight:700; line-height:1;'>Event Log Summary</span></td>"
      "<td style='width:100%;'></td>"
      "</tr></table>");
}

QString Separator() {
  return QStringLiteral("<p class='meta'>%1<br/></p>").arg(QString(52, QLatin1Char('_')));
}

QString MetaTable(const ReportMetaData& meta) {
  // Only the show name is escaped in this list; the other values arrive escaped, and doing it
  // again would spoil them.
  const std::pair<QString, QString> rows[] = {
      {QStringLiteral("Show Name"), Escape(meta.showName)},
      {QStringLiteral("Customer Name     "), meta.customerName},
      {QStringLiteral("Version"), meta.version},
      {QStringLiteral("Log Date"), meta.logDate},
      {QStringLiteral("Today's Date"), meta.todaysDate},
  };
  QString html = QStringLiteral("<table class='metaPlain'>");
  // The labels are still raw here, and the apostrophe in "Today's Date" needs Escape; the values
  // are ready HTML by now.
  for (const auto& [label, value] : rows)
    html += QStringLiteral("<tr><td class='k'>%1</td><td class='v'>%2</td></tr>").arg(Escape(label), value);
  return html + QStringLiteral("</table>");
}

// Number "12" with the name "Finale" gives the anchor song_12 and the title "Song 12: Finale";
// without a name the title is "Song 12", with no colon left over.
SongHeading MakeSongHeading(const std::string& songNumber, const std::string& songName) {
  SongHeading heading;
  heading.anchor = Escape("song_" + songNumber);
  heading.title = songName.empty()
                      ? QStringLiteral("Song %1").arg(Escape(songNumber))
                      : QStringLiteral("Song %1: %2").arg(Escape(songNumber), Escape(songName));
  return heading;
}

QString TableOfContents(const std::vector<SongHeading>& songs) {
  QString html = QStringLiteral(
      "<div class='songHeader'>Table of Contents</div>"
      "<div class='songHeaderSpacer'>&nbsp;</div><table class='metaPlain'>");
  // The link target is the id that SongSection writes from the same anchor, so a song listed here
  // without a section leaves a dead link.
  for (const SongHeading& song : songs)
    html += QStringLiteral("<tr><td class='v'><a href='#%1'>%2</a></td></tr>").arg(song.anchor, song.title);
  return html + QStringLiteral("</table>");
}

QString PlaybackStateLine(unsigned char attacca) {
  QString key;
  switch (attacca) {
    case 0: key = QStringLiteral("icon-check"); break;
    case 1: key = QStringLiteral("icon-continue"); break;
    case 2: key = QStringLiteral("icon-skip"); break;
    // An empty line is harmless to SongSection, which simply appends it.
    default: return {};
  }
  return QStringLiteral(
             "<table cellspacing='0' cellpadding='0' style='margin:2pt 0 6pt 0;'><tr>"
             "<td style='font-size:9pt; padding-right:8pt;'>Playback State: </td>"
             "<td><img src='%1' width='12' height='12'/></td></tr></table>")
      .arg(key);
}

// These names are also the keys RowIconKey searches by, so a name changed here must be changed
// there too, or the row loses its icon.
QString TypeName(unsigned char code) {
  switch (code) {
    case cmn::codes::Vamp: return QStringLiteral("Vamp");
    case cmn::codes::Repeat: return QStringLiteral("Repeat");
    case cmn::codes::Cut: return QStringLiteral("Cut");
    case cmn::codes::Transpose: return QStringLiteral("Transpose");
    case cmn::codes::TempoScale: return QStringLiteral("Scale Tempo");
    case cmn::codes::Marker: return QStringLiteral("Marker");
    case cmn::codes::Click: return QStringLiteral("Click");
    case cmn::codes::Skip: return QStringLiteral("Skip");
    case cmn::codes::Caesura: return QStringLiteral("Caesura");
    case cmn::codes::Osc: return QStringLiteral("Osc");
    default: return {};
  }
}

QString RowIconKey(const QString& typeName) {
  static const std::pair<const char*, const char*> kKeys[] = {
      {"Click", "icon-click"},         {"Repeat", "icon-repeat"},   {"Cut", "icon-cut"},
      {"Transpose", "icon-transpose"}, {"Scale Tempo", "icon-tempo"}, {"Vamp", "icon-vamp"},
      {"Caesura", "icon-caesura"},     {"Skip", "icon-fermata"},    {"Osc", "icon-osc"},
      {"Marker", "icon-marker"},
  };
  // The comparison is exact, case included. Rows carry the escaped type name, which still matches
  // because none of these names holds a character that Escape changes.
  for (const auto& [name, key] : kKeys)
    if (typeName == QLatin1String(name)) return QLatin1String(key);
  return {};
}

QString TempoPercent(float factor) {
  const float product = factor * 100.0f;
  // The 'g' format drops trailing zeros: 1.5 gives "150%" and 1.125 gives "112.5%". It turns to
  // exponents once six digits no longer suffice, so a factor of 10000 gives "1e+06%".
  return QString::number(double(product), 'g', 6) + QLatin1Char('%');
}

// Returns HTML that goes into the cell as it stands, so free text from the event must be escaped
// in its case here. Codes without a case, Cut and Skip among them, leave the cell empty.
QString ValueHtml(const cmn::VellEvent& event, const std::vector<CL::NetworkPath>& networks) {
  switch (event.code()) {
    case cmn::codes::Vamp:
      // A vamp count of 0 prints as the infinity sign, any other count as its number.
      return event.int_value() == 0 ? QString(QChar(0x221E)) : QString::number(event.int_value());
    case cmn::codes::Repeat: return QStringLiteral("%1x").arg(event.int_value());
    case cmn::codes::Transpose:
      // A negative number brings its own sign, so only the others get a plus: -2 stays "-2", 3
      // becomes "+3" and 0 becomes "+0".
      return event.int_value() < 0 ? QString::number(event.int_value())
                                   : QStringLiteral("+%1").arg(event.int_value());
    case cmn::codes::TempoScale: return Escape(TempoPercent(event.float_value()));
    case cmn::codes::Marker: return Escape(event.value());
    case cmn::codes::Click: return ClickValue(event.int_value());
    case cmn::codes::Caesura: return CaesuraValue(event.VersionTarget());
    case cmn::codes::Osc: return OscValue(event, networks);
    default: return {};
  }
}

QString BarText(const QString& label, int remainder) {
  // The asterisks are removed from a copy, so the caller's label keeps them. The label "12*" gives
  // "12" with remainder 0 and "12|30" with remainder 30.
  const QString text = Escape(QString(label).remove(QLatin1Char('*')));
  if (remainder == 0) return text;
  return QStringLiteral("%1<span class='muted'>|%2</span>").arg(text, QString::number(remainder));
}

// The type and the value go in unescaped, so both must already be HTML, as TypeName and ValueHtml
// return them.
QString RowHtml(int index, const ReportRow& row) {
  const QString in = BarText(row.inText, row.inRemainder);
  QString out = BarText(row.outText, row.outRemainder);
  // The finished cells are compared, so Out is blanked only when label and remainder both match,
  // as for an event that starts and ends at one position.
  if (out == in) out = QStringLiteral("    ");
  return QStringLiteral(
             "<tr class='%1'><td class='num'>%2</td><td>%3</td><td>%4</td><td>%5</td><td>%6</td>"
             "<td class='num'>%7</td></tr>")
      .arg(RowClass(index), QString::number(index + 1),
           QStringLiteral("<img src='%1'>").arg(RowIconKey(row.type)),
           QStringLiteral("<b>%1</b>").arg(row.type), in, out, row.value);
}

void SortRows(std::vector<ReportRow>& rows) {
  std::stable_sort(rows.begin(), rows.end(), [](const ReportRow& a, const ReportRow& b) {
    // The ticks are unsigned, so they are compared and not subtracted, since a negative difference
    // would wrap. Pairs of in and out order as 0/960, 0/1920, 480/480.
    return a.inTick != b.inTick ? a.inTick < b.inTick : a.outTick < b.outTick;
  });
}

QString SongSection(const SongHeading& heading, const QString& playbackStateLine,
                    const std::vector<ReportRow>& rows) {
  QString html = QStringLiteral("<div id='%1' class='songHeader'>%2</div>").arg(heading.anchor, heading.title);
  html += playbackStateLine;
  html += QStringLiteral("<div class='songHeaderSpacer'>&nbsp;</div>");
  // An empty song returns early, with its heading and playback line but no table.
  if (rows.empty()) {
    return html + QStringLiteral(
                      "<div class='noEvents'>No events for this song</div>"
                      "<div class='songSpacer'>&nbsp;</div>");
  }
  html += QStringLiteral(
      "<table class='events'><thead><tr>"
      "<th style='width:6%;'>#</th>"
      "<th colspan='2' style='text-align:center;padding-right: 33px;'>Type</th>"
      "<th style='width:22%;'>In</th>"
      "<th style='width:22%;'>Out</th>"
      "<th style='width:20%;'>Value</th>"
      "</tr></thead><tbody>");
  // The printed number and the shading follow the position in the vector, so sorting has to be
  // done before this call.
  for (int i = 0; i < int(rows.size()); ++i) html += RowHtml(i, rows[std::size_t(i)]);
  return html + QStringLiteral("</tbody></table><div class='songSpacer'>&nbsp;</div>");
}

// The name and address of a path are raw and escaped here. The listening port is printed even when
// there are no networks.
QString NetworkPaths(const QString& listenPortText, const std::vector<CL::NetworkPath>& networks) {
  QString html = QStringLiteral(
                     "<div class='songHeader'>Network Paths</div>"
                     "<div class='songHeaderSpacer'>&nbsp;</div>"
                     "<div class='meta'><b>Osc Listening Port: %1</b></div>"
                     "<div class='songHeaderSpacer'>&nbsp;</div>")
                     .arg(Escape(listenPortText));
  if (networks.empty()) {
    return html + QStringLiteral(
                      "<div class='noEvents'>No networks defined</div>"
                      "<div class='songSpacer'>&nbsp;</div>");
  }
  html += QStringLiteral(
      "<table class='events'><thead><tr>"
      "<th style='width: 6%;'>#</th>"
      "<th style='width: 34%;'>Name</th>"
      "<th style='width: 12%;'>Mode</th>"
      "<th style='width: 36%;'>IP Address</th>"
      "<th style='width: 12%;'>Port</th>"
      "</tr></thead><tbody>");
  for (int i = 0; i < int(networks.size()); ++i) {
    const CL::NetworkPath& path = networks[std::size_t(i)];
    // Any mode other than 0 prints as tcp.
    html += QStringLiteral(
                "<tr class='%1'><td>%2</td><td><b>%3</b></td><td>%4</td><td>%5</td>"
                "<td class='num'>%6</td></tr>")
                .arg(RowClass(i), QString::number(i + 1), Escape(path.Name()),
                     path.mode != 0 ? QStringLiteral("tcp") : QStringLiteral("udp"),
                     Escape(path.IpAddress()), QString::number(path.port));
  }
  return html + QStringLiteral("</tbody></table><div class='songSpacer'>&nbsp;</div>");
}

}  // namespace vell::qt::report
