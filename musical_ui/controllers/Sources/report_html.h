#pragma once

// The pieces of the event-log report's HTML document, built from plain data.
// Every text that comes from the show (names, markers, OSC messages, bar
// labels, destinations) is escaped here, apostrophes included, and every
// pattern is filled in one pass, so an inserted "%1" or "<b>" stays literal.
// Plain computation on the GUI thread; nothing here reads the player.

#include <QString>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "cl/records.h"

namespace cmn {
class VellEvent;
}

namespace vell::qt::report {

// The texts of the show-data block. All but showName and outputFilePath are
// stored escaped; the show name is escaped when the block is built.
struct ReportMetaData {
  QString showName;
  QString customerName;
  QString version;
  QString logDate;
  QString todaysDate;
  QString outputFilePath;
};

// One row of a song's table.
struct ReportRow {
  QString type;     // escaped type name
  QString value;    // HTML fragment of the Value column
  QString inText;   // bar label of the in position (raw)
  QString outText;  // bar label of the out position (raw)
  int inRemainder = 0;
  int outRemainder = 0;
  uint32_t inTick = 0;
  uint32_t outTick = 0;
};

// Anchor and title of one song in the contents and the sections.
struct SongHeading {
  QString anchor;  // escaped
  QString title;   // escaped
};

// HTML escaping for text and for single-quoted attribute values.
QString Escape(const QString& text);
QString Escape(const std::string& text);

QString DocumentHead();
QString ReportHeader();
QString Separator();
QString MetaTable(const ReportMetaData& meta);
QString TableOfContents(const std::vector<SongHeading>& songs);

SongHeading MakeSongHeading(const std::string& songNumber, const std::string& songName);

// The "Playback State:" line of a song; empty for a state other than 0, 1, 2.
QString PlaybackStateLine(unsigned char attacca);

// The report's own names of the edit kinds ("Scale Tempo", "Skip", "Osc");
// empty for a kind the report does not name.
QString TypeName(unsigned char code);
// The row icon's image key, chosen by the type name; empty for other names.
QString RowIconKey(const QString& typeName);
// The Value column of an edit; OSC destinations are looked up in networks.
QString ValueHtml(const cmn::VellEvent& event, const std::vector<CL::NetworkPath>& networks);
// The note picture of a click count (":/images/notehead-<count>.svg"); empty
// where the program has none, and the count is printed as its number.
QString NoteheadResource(int count);
// A tempo factor as the percent of its single-precision product, 6 significant
// digits ("105%" for 1.05).
QString TempoPercent(float factor);
// The In or Out cell: the label without "*", then the ticks past the bar or
// beat in grey when there are any.
QString BarText(const QString& label, int remainder);
// Row i (from 0) of a song's table.
QString RowHtml(int index, const ReportRow& row);

// Sorts rows by in tick, then out tick; equal rows keep their order.
void SortRows(std::vector<ReportRow>& rows);

// One song's section: heading, playback-state line, then the rows or
// "No events for this song". The rows must be sorted.
QString SongSection(const SongHeading& heading, const QString& playbackStateLine,
                    const std::vector<ReportRow>& rows);

QString NetworkPaths(const QString& listenPortText, const std::vector<CL::NetworkPath>& networks);

}  // namespace vell::qt::report
