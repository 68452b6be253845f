// The event-log report's HTML pieces on small fixtures, one of them hostile:
// texts from the show stay literal and the markup stays balanced.
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QStringList>
#include <QTextDocument>

#include "cl/events.h"
#include "cmn/vell_event.h"
#include "report_html.h"

using namespace vell::qt::report;

namespace {

// A range code runs from tick 480 to 1920; any other code gets 480 twice, which makes it a point
// whose start and end coincide.
cmn::VellEvent Event(unsigned char code, int intValue = 0, float floatValue = 0.0f, const std::string& value = "") {
  cmn::VellEvent event(code, 480, cmn::IsRangeCode(code) ? 1920 : 480, "E1");
  event.set_int_value(intValue);
  event.set_float_value(floatValue);
  event.set_value(value);
  return event;
}

cmn::VellEvent Caesura(unsigned char target) {
  cmn::VellEvent event = Event(cmn::codes::Caesura);
  event.SetVersionTarget(target);
  return event;
}

// The network id is matched against the first argument of a NetworkPath, so "NET-A" leads to the
// destination named "Rig %1 <b>".
cmn::VellEvent Osc(const std::string& message, const std::string& networkId) {
  cmn::VellEvent event = Event(cmn::codes::Osc);
  event.set_osc_properties(CL::OscProperties(message, networkId));
  return event;
}

// The first entry carries a placeholder, markup and an apostrophe, so a missing escape or a
// repeated substitution shows in the output. The last argument selects the protocol: 1 prints as
// tcp, 0 as udp.
const std::vector<CL::NetworkPath> kHostileNetworks = {
    CL::NetworkPath("NET-A", "Rig %1 <b>", "10.0.0.'5", 53000, 1),
    CL::NetworkPath("NET-B", "Sound desk", "192.168.1.20", 9000, 0),
};

// Every closing tag matches the element open at that point; void elements and
// self-closed tags open nothing. Returns the first fault, or "".
QString UnbalancedTag(const QString& html) {
  static const QStringList kVoid = {"img", "br", "meta", "!doctype"};
  // Group 1 is the slash of a closing tag, group 2 the name and group 3 the slash of a self-closed
  // tag. The lazy middle part leaves a final slash to group 3: "<img src='x'/>" yields "img" and
  // "/", and is skipped. The name may begin with "!" so that the doctype is recognised and passed
  // over.
  static const QRegularExpression kTag(QStringLiteral("<(/?)([!a-zA-Z][a-zA-Z0-9]*)[^>]*?(/?)>"));
  QStringList open;
  for (auto match = kTag.globalMatch(html); match.hasNext();) {
    const auto tag = match.next();
    const QString name = tag.captured(2).toLower();
    if (kVoid.contains(name) || !tag.captured(3).isEmpty()) continue;
    if (tag.captured(1).isEmpty()) {
      // The empty check comes first because takeLast needs an element. takeLast also removes what
      // it compares: in "<b><i></b>" the closing b takes i off the list, differs from it, and the
      // result is "</b> at 6".
      open.push_back(name);
    } else if (open.isEmpty() || open.takeLast() != name) {
      return "</" + name + "> at " + QString::number(tag.capturedStart());
    }
  }
  // Whatever is still open is listed from the outside in: "<div><p>" gives "unclosed <div> <p>".
  return open.isEmpty() ? QString() : "unclosed <" + open.join("> <") + ">";
}

// Laying the text out drops the tags and decodes the entities, so the result can be compared with
// the raw text a reader should see.
QString PlainText(const QString& html) {
  QTextDocument document;
  document.setHtml(html);
  return document.toPlainText();
}

}  // namespace

TEST(ReportHtml, valueColumnByKind) {
  struct Case {
    const char* name;
    cmn::VellEvent event;
    QString html;
  };
  // Expected values are finished HTML, so the texts of markers and OSC messages appear escaped,
  // quotes included. An OSC event names its destination only when the id matches exactly: "NET-A"
  // does, while "net-a" and "NET-X" leave the bare message. A caesura target without a product
  // text, such as 7, prints as its number, and target 0 prints nothing.
  const Case cases[] = {
      {"endless vamp", Event(cmn::codes::Vamp, 0), QString(QChar(0x221E))},
      {"vamp three times", Event(cmn::codes::Vamp, 3), "3"},
      {"repeat", Event(cmn::codes::Repeat, 2), "2x"},
      {"cut", Event(cmn::codes::Cut, 4), ""},
      {"transpose none", Event(cmn::codes::Transpose, 0), "+0"},
      {"transpose down", Event(cmn::codes::Transpose, -2), "-2"},
      {"tempo 0.95", Event(cmn::codes::TempoScale, 0, 0.95f), "95%"},
      {"tempo 1.05", Event(cmn::codes::TempoScale, 0, 1.05f), "105%"},
      {"tempo 0.125", Event(cmn::codes::TempoScale, 0, 0.125f), "12.5%"},
      {"marker", Event(cmn::codes::Marker, 0, 0, "Act 1 <Finale> & 'Bows'"),
       "Act 1 &lt;Finale&gt; &amp; &#39;Bows&#39;"},
      // A click's resolution is its count: its note picture, or its number where there is none.
      {"click 12", Event(cmn::codes::Click, 12),
       "<img src='notehead-12' style='height:10pt; width:auto; vertical-align:middle;'/>"},
      {"click 1", Event(cmn::codes::Click, 1),
       "<img src='notehead-1' style='height:10pt; width:auto; vertical-align:middle;'/>"},
      {"click 5 has no picture", Event(cmn::codes::Click, 5), "5"},
      {"click 9 has no picture", Event(cmn::codes::Click, 9), "9"},
      {"click 48 has no picture", Event(cmn::codes::Click, 48), "48"},
      {"click count 0", Event(cmn::codes::Click, 0), "0"},
      {"click made by the tool", cmn::VellEvent(CL::Click(480, 1920, "C1", 9)), "9"},
      {"skip", Event(cmn::codes::Skip), ""},
      {"caesura for all", Caesura(0), ""},
      {"caesura one product", Caesura(1), "Q|B only"},
      {"caesura other product", Caesura(2), "A|D only"},
      {"caesura unknown target", Caesura(7), "7"},
      {"osc to a destination", Osc("/go %2", "NET-A"), "Send \"/go %2\" to \"Rig %1 &lt;b&gt;\""},
      {"osc with quotes", Osc("/cue \"x\"", "NET-B"), "Send \"/cue &quot;x&quot;\" to \"Sound desk\""},
      {"osc to no destination", Osc("/go <now>", "NET-X"), "/go &lt;now&gt;"},
      {"osc id compared exactly", Osc("/go", "net-a"), "/go"},
      {"sound effect", Event(cmn::codes::Sfx, 1, 0, "Rain"), ""},
  };
  for (const Case& c : cases) EXPECT_EQ(ValueHtml(c.event, kHostileNetworks), c.html) << c.name;
}

TEST(ReportHtml, typeNamesAndRowIcons) {
  struct Case {
    unsigned char code;
    const char* type;
    const char* icon;
  };
  // The codes are written as characters, '@' being the one just before 'A'. 'Q' and 'R' have no
  // type name here, and the empty name in turn gives an empty icon key.
  const Case cases[] = {
      {'@', "Vamp", "icon-vamp"},     {'A', "Repeat", "icon-repeat"},      {'B', "Cut", "icon-cut"},
      {'C', "Transpose", "icon-transpose"}, {'D', "Scale Tempo", "icon-tempo"}, {'E', "Marker", "icon-marker"},
      {'L', "Click", "icon-click"},   {'M', "Skip", "icon-fermata"},       {'N', "Caesura", "icon-caesura"},
      {'S', "Osc", "icon-osc"},       {'Q', "", ""},                       {'R', "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TypeName(c.code), c.type) << c.code;
    // The icon is looked up by the type name and not by the code, so a renamed type loses its icon
    // unless both lookups change together.
    EXPECT_EQ(RowIconKey(TypeName(c.code)), c.icon) << c.code;
  }
  // The lookup respects letter case: "vamp" finds nothing although "Vamp" has an icon.
  EXPECT_EQ(RowIconKey("vamp"), "");
}

TEST(ReportHtml, tempoPercentKeepsSixSignificantDigits) {
  // 1.05f is stored as about 1.04999995, so the product with 100 is about 104.999995; rounding to
  // six significant digits turns that into 105.
  EXPECT_EQ(TempoPercent(1.05f), "105%");
  EXPECT_EQ(TempoPercent(0.955f), "95.5%");
  EXPECT_EQ(TempoPercent(1.0f), "100%");
  EXPECT_EQ(TempoPercent(0.333333f), "33.3333%");
}

TEST(ReportHtml, barTexts) {
  struct Case {
    const char* label;
    int remainder;
    QString html;
  };
  // Asterisks are removed from both ends of a label and the rest is escaped. A remainder of 0 adds
  // nothing, while 30 after "*4*" gives "4" and a muted "|30". The label "%1" with remainder 12
  // must keep its "%1"; a second substitution over the joined text would replace it with the 12.
  const Case cases[] = {
      {"9", 0, "9"},
      {"12*", 0, "12"},
      {"*4*", 30, "4<span class='muted'>|30</span>"},
      {"5'", 0, "5&#39;"},
      {"<b>", 0, "&lt;b&gt;"},
      {"%1", 12, "%1<span class='muted'>|12</span>"},
  };
  for (const Case& c : cases) EXPECT_EQ(BarText(c.label, c.remainder), c.html) << c.label;
}

TEST(ReportHtml, rowsShowBothLabelsOrBlanksForAPointAndFillInOnePass) {
  // The fields are type, value, the two bar labels, their two remainders and the two ticks. Row
  // index 0 prints as number 1 in style rowA, and index 1 as number 2 in rowB.
  ReportRow vamp{"Vamp", "3", "5", "9", 0, 0, 100, 400};
  EXPECT_EQ(RowHtml(0, vamp),
            "<tr class='rowA'><td class='num'>1</td><td><img src='icon-vamp'></td><td><b>Vamp</b></td>"
            "<td>5</td><td>9</td><td class='num'>3</td></tr>");
  // Start and end coincide, so the second bar cell holds only blanks. The value is escaped by the
  // caller because RowHtml inserts it as finished HTML, and the "%1" and "%2" in the value and
  // label must not be taken for the row's own placeholders.
  ReportRow marker{"Marker", Escape(std::string("Rig %1 %2")), "%2", "%2", 0, 0, 100, 100};
  EXPECT_EQ(RowHtml(1, marker),
            "<tr class='rowB'><td class='num'>2</td><td><img src='icon-marker'></td><td><b>Marker</b></td>"
            "<td>%2</td><td>    </td><td class='num'>Rig %1 %2</td></tr>");
  // Equal labels alone do not blank the second cell: bar 7 is shown again as "7|30" because this
  // row ends 30 ticks after it starts.
  ReportRow sameBarOtherBeat{"Cut", "", "7", "7", 0, 30, 100, 130};
  EXPECT_NE(RowHtml(0, sameBarOtherBeat).indexOf("<td>7</td><td>7<span class='muted'>|30</span></td>"), -1);
  // A row without a type still keeps its icon and name cells, both empty, so the columns stay
  // aligned.
  ReportRow unnamed{"", "", "1", "2", 0, 0, 0, 10};
  EXPECT_NE(RowHtml(0, unnamed).indexOf("<td><img src=''></td><td><b></b></td>"), -1);
}

TEST(ReportHtml, rowsSortByInThenOutTickAndEqualRowsKeepTheirOrder) {
  // Vamp precedes both Cuts because it shares their start of 300 but ends at 400 instead of 900.
  // The two Cuts tie on both ticks and must stay in their given order, which needs a stable sort.
  // 4000000000 lies above the signed 32-bit maximum of 2147483647, so a signed comparison would
  // put Marker first.
  std::vector<ReportRow> rows = {
      {"Cut", "first", "", "", 0, 0, 300, 900},   {"Vamp", "", "", "", 0, 0, 300, 400},
      {"Marker", "", "", "", 0, 0, 4000000000u, 4000000000u}, {"Cut", "second", "", "", 0, 0, 300, 900},
      {"Skip", "", "", "", 0, 0, 10, 20},
  };
  SortRows(rows);
  // The value is joined to the type where it is needed to tell the two equal Cuts apart.
  const QStringList order = {rows[0].type, rows[1].type, rows[2].type + rows[2].value,
                             rows[3].type + rows[3].value, rows[4].type};
  EXPECT_EQ(order, QStringList({"Skip", "Vamp", "Cutfirst", "Cutsecond", "Marker"}));
}

TEST(ReportHtml, playbackStateLines) {
  EXPECT_NE(PlaybackStateLine(0).indexOf("<img src='icon-check' width='12' height='12'/>"), -1);
  EXPECT_NE(PlaybackStateLine(1).indexOf("<img src='icon-continue' width='12' height='12'/>"), -1);
  EXPECT_NE(PlaybackStateLine(2).indexOf("<img src='icon-skip' width='12' height='12'/>"), -1);
  EXPECT_NE(PlaybackStateLine(0).indexOf("Playback State: </td>"), -1);
  // A state outside 0 to 2 yields an empty string rather than a line without an icon.
  EXPECT_EQ(PlaybackStateLine(3), "");
}

TEST(ReportHtml, songHeadingsAndContents) {
  // An empty name also drops the colon, so song 10 without one is titled just "Song 10".
  const SongHeading named = MakeSongHeading("1", "Overture");
  EXPECT_EQ(named.anchor, "song_1");
  EXPECT_EQ(named.title, "Song 1: Overture");
  EXPECT_EQ(MakeSongHeading("10", "").title, "Song 10");
  // Anchor and title leave MakeSongHeading already escaped. TableOfContents inserts them
  // unchanged; escaping them again would turn "&#39;" into "&amp;#39;" and the link would no
  // longer match the id that SongSection writes.
  const SongHeading hostile = MakeSongHeading("2'b", "R&B <Reprise> %1");
  EXPECT_EQ(hostile.anchor, "song_2&#39;b");
  EXPECT_EQ(hostile.title, "Song 2&#39;b: R&amp;B &lt;Reprise&gt; %1");
  EXPECT_EQ(TableOfContents({named, hostile}),
            "<div class='songHeader'>Table of Contents</div><div class='songHeaderSpacer'>&nbsp;</div>"
            "<table class='metaPlain'><tr><td class='v'><a href='#song_1'>Song 1: Overture</a></td></tr>"
            "<tr><td class='v'><a href='#song_2&#39;b'>Song 2&#39;b: R&amp;B &lt;Reprise&gt; %1</a></td></tr>"
            "</table>");
}

TEST(ReportHtml, songSectionsWithAndWithoutRows) {
  const SongHeading heading = MakeSongHeading("3", "Ballad");
  // A song without rows keeps its heading and state line, and a notice takes the place of the
  // event table.
  const QString empty = SongSection(heading, PlaybackStateLine(1), {});
  EXPECT_TRUE(empty.startsWith("<div id='song_3' class='songHeader'>Song 3: Ballad</div><table"));
  EXPECT_TRUE(empty.endsWith("<div class='noEvents'>No events for this song</div><div class='songSpacer'>&nbsp;</div>"));
  const QString filled = SongSection(heading, "", {{"Cut", "", "1", "2", 0, 0, 0, 10}, {"Cut", "", "3", "4", 0, 0, 20, 30}});
  EXPECT_NE(filled.indexOf("<th colspan='2' style='text-align:center;padding-right: 33px;'>Type</th>"), -1);
  EXPECT_NE(filled.indexOf("<tr class='rowA'><td class='num'>1</td>"), -1);
  EXPECT_NE(filled.indexOf("<tr class='rowB'><td class='num'>2</td>"), -1);
  EXPECT_TRUE(filled.endsWith("</tbody></table><div class='songSpacer'>&nbsp;</div>"));
  EXPECT_EQ(UnbalancedTag(filled), "");
}

TEST(ReportHtml, networkPaths) {
  const QString none = NetworkPaths("55037", {});
  EXPECT_NE(none.indexOf("<div class='meta'><b>Osc Listening Port: 55037</b></div>"
                         "<div class='songHeaderSpacer'>&nbsp;</div><div class='noEvents'>No networks defined</div>"),
            -1);
  const QString some = NetworkPaths("9000", kHostileNetworks);
  EXPECT_NE(some.indexOf("<tr class='rowA'><td>1</td><td><b>Rig %1 &lt;b&gt;</b></td><td>tcp</td>"
                         "<td>10.0.0.&#39;5</td><td class='num'>53000</td></tr>"),
            -1);
  EXPECT_NE(some.indexOf("<tr class='rowB'><td>2</td><td><b>Sound desk</b></td><td>udp</td>"
                         "<td>192.168.1.20</td><td class='num'>9000</td></tr>"),
            -1);
  EXPECT_EQ(UnbalancedTag(some), "");
}

TEST(ReportHtml, metaTableEscapesTheShowName) {
  // The show name is raw and MetaTable escapes it, but the customer name is expected as HTML:
  // "Players &amp; Co" comes out unchanged, so its caller must escape it first. The file path is
  // carried in the data but not printed.
  ReportMetaData meta{"Into the <Woods> & 'Back'", "Players &amp; Co", "2.3", "", "01-02-2026 10:00:00 UTC", "/x.pdf"};
  const QString html = MetaTable(meta);
  EXPECT_NE(html.indexOf("<td class='k'>Show Name</td><td class='v'>Into the &lt;Woods&gt; &amp; &#39;Back&#39;</td>"), -1);
  EXPECT_NE(html.indexOf("<td class='k'>Customer Name     </td><td class='v'>Players &amp; Co</td>"), -1);
  EXPECT_NE(html.indexOf("<td class='k'>Today&#39;s Date</td>"), -1);
  EXPECT_EQ(html.indexOf("/x.pdf"), -1);
}

// A whole document from hostile texts: every text reads back literally from the
// laid-out document and the markup is balanced.
TEST(ReportHtml, hostileTextsStayLiteralInTheWholeDocument) {
  cmn::VellEvent marker = Event(cmn::codes::Marker, 0, 0, "Act 1 <Finale> & 'Bows'");
  cmn::VellEvent osc = Osc("/go %2", "NET-A");
  cmn::VellEvent tempo = Event(cmn::codes::TempoScale, 0, 1.05f);
  // Type and value are inserted into the row as HTML, so they go through Escape or ValueHtml here.
  // The bar labels stay raw because the row escapes them itself.
  std::vector<ReportRow> rows = {
      {Escape(TypeName('E')), ValueHtml(marker, kHostileNetworks), "12'", "12'", 0, 0, 10, 10},
      {Escape(TypeName('S')), ValueHtml(osc, kHostileNetworks), "%1", "%1", 5, 5, 20, 20},
      {Escape(TypeName('D')), ValueHtml(tempo, kHostileNetworks), "3", "7*", 0, 0, 30, 90},
  };
  SortRows(rows);
  const SongHeading heading = MakeSongHeading("1", "R&B %1 <i>");
  // DocumentHead leaves body and html open, so the closing tags are added after the last section;
  // without them the balance check would report both as unclosed.
  const QString html = DocumentHead() + ReportHeader() + Separator() +
                       MetaTable({"Rig %1 <b>", Escape(std::string("Cust'o")), "1.0", "", "", ""}) + Separator() +
                       TableOfContents({heading}) + Separator() +
                       SongSection(heading, PlaybackStateLine(0), rows) + Separator() +
                       NetworkPaths("55037", kHostileNetworks) + "</body></html>";
  EXPECT_EQ(UnbalancedTag(html), "");
  const QString text = PlainText(html);
  // These are the raw texts, without entities. One escaped twice would read back as "&lt;" instead
  // of "<", and one not escaped would vanish as a tag; either way the search fails.
  for (const char* literal : {"Event Log Summary", "Act 1 <Finale> & 'Bows'", "Send \"/go %2\" to \"Rig %1 <b>\"",
                              "Song 1: R&B %1 <i>", "12'", "105%", "Osc Listening Port: 55037", "Cust'o",
                              "Rig %1 <b>", "10.0.0.'5", "Playback State:"}) {
    EXPECT_TRUE(text.contains(QString::fromUtf8(literal))) << literal << "\n" << text.toStdString();
  }
}
