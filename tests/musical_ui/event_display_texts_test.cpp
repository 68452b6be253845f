// The texts under which the edit lists show an edit, from real events of the
// edit log.
#include <gtest/gtest.h>

#include <limits>

#include "codes/edit_names.h"
#include "event_display_texts.h"

using namespace vell::qt;

namespace {

// Builds an edit at tick 480 whose end follows from its code: 1920 for a range code, 0 otherwise.
// Tests that need sound effect, OSC or version data set it on the returned edit.
cmn::VellEvent Event(unsigned char code, int intValue = 0, float floatValue = 0.0f) {
  cmn::VellEvent event(code, 480, cmn::IsRangeCode(code) ? 1920 : 0, "E1");
  event.set_int_value(intValue);
  event.set_float_value(floatValue);
  return event;
}

TEST(EventDisplayTexts, valueTextsByKind) {
  struct Case {
    const char* name;
    cmn::VellEvent event;
    QString text;
  };
  cmn::VellEvent sfx = Event(cmn::codes::Sfx);
  // The name is given as UTF-8 bytes, so decoding it as Latin-1 would fail the case. A hex escape
  // runs on through every hex digit; the t ends it here, where a letter from a to f would be
  // swallowed.
  sfx.set_sfx_properties(CL::SfxProperties("Rain \xC3\xA9t\xC3\xA9"));
  cmn::VellEvent osc = Event(cmn::codes::Osc);
  osc.set_osc_properties(CL::OscProperties("/vell/sfx/Rain/play", "NETWORK1"));
  cmn::VellEvent queenCaesura = Event(cmn::codes::Caesura);
  // Target 1 must read "Q|B Only" and target 2 "A|D Only"; a caesura with no target set shows an
  // empty text.
  queenCaesura.SetVersionTarget(1);
  cmn::VellEvent otherCaesura = Event(cmn::codes::Caesura);
  otherCaesura.SetVersionTarget(2);
  const Case cases[] = {
      {"endless vamp", Event(cmn::codes::Vamp, 0), QString(QChar(0x221E))},
      {"vamp once", Event(cmn::codes::Vamp, 1), "1x"},
      {"repeat twice", Event(cmn::codes::Repeat, 2), "2x"},
      {"transpose up", Event(cmn::codes::Transpose, 2), "+2"},
      {"transpose none", Event(cmn::codes::Transpose, 0), "+0"},
      {"transpose down", Event(cmn::codes::Transpose, -12), "-12"},
      {"tempo", Event(cmn::codes::TempoScale, 0, 1.05f), "105%"},
      {"sound effect", sfx, QString::fromUtf8("Rain \xC3\xA9t\xC3\xA9")},
      {"osc", osc, QString(QChar(0x25B6)) + " Rain"},
      {"caesura for one product", queenCaesura, "Q|B Only"},
      {"caesura for the other", otherCaesura, "A|D Only"},
      {"caesura for every product", Event(cmn::codes::Caesura), ""},
      {"cut", Event(cmn::codes::Cut, 3), ""},
      {"click", Event(cmn::codes::Click, 8), ""},
      {"skip", Event(cmn::codes::Skip), ""},
      {"marker", Event(cmn::codes::Marker), ""},
  };
  for (const Case& c : cases) EXPECT_EQ(EventValueText(c.event), c.text) << c.name;
}

TEST(EventDisplayTexts, tempoPercentRoundsHalfAwayFromZeroInSinglePrecision) {
  struct Case {
    float factor;
    QString text;
  };
  const Case cases[] = {{1.0f, "100%"},  {0.9f, "90%"},   {1.05f, "105%"},  {0.125f, "13%"},
                        {0.955f, "96%"}, {1.005f, "101%"}, {-0.005f, "-1%"}, {0.5f, "50%"},
                        {2.0f, "200%"},  {std::numeric_limits<float>::quiet_NaN(), ""},
                        {std::numeric_limits<float>::infinity(), ""}, {3.0e7f, ""}};
  for (const Case& c : cases) EXPECT_EQ(TempoPercentText(c.factor), c.text) << c.factor;
  // Each percent the tempo tool offers opens as itself.
  for (int percent = 50; percent <= 200; ++percent)
    ASSERT_EQ(TempoPercentText(float(percent) / 100.0f), QString::number(percent) + "%") << percent;
}

// Outer spaces are dropped and the verb matches in either case, but the /vell prefix must be lower
// case. Without a slash after the name the message is shown unchanged; with a slash and no verb,
// the label is empty and its separating space remains.
TEST(EventDisplayTexts, oscMessagesAsTheListShowsThem) {
  struct Case {
    std::string message;
    QString text;
  };
  const QString play(QChar(0x25B6)), stop(QChar(0x23F9));
  const Case cases[] = {
      {"/vell/sfx/Rain/play", play + " Rain"},
      {"  /vell/sfx/Rain/STOP  ", stop + " Rain"},
      {"/vell/sfx/Rain/fadeTo 0.2 3000", "Fade Rain"},
      {"/vell/sfx/Rain/pause", "Pause Rain"},
      {"/vell/sfx/Rain/", " Rain"},
      {"/vell/sfx/Rain", "/vell/sfx/Rain"},
      {"/vell/volume 0.5", "Volume Change"},
      {"/vell/volumes", "Volume Change"},
      {"/vell/fadeto 0.5 2000", "Fade To..."},
      {"/VELL/volume", "/VELL/volume"},
      {"/demo/cue 1", "/demo/cue 1"},
  };
  for (const Case& c : cases) EXPECT_EQ(OscMessageDisplayText(c.message), c.text) << c.message;
}

TEST(EventDisplayTexts, kindNamesShowTheSkipUnderItsOwnName) {
  EXPECT_EQ(EventTypeName(cmn::codes::Skip), "Skip");
  EXPECT_EQ(EventTypeName(cmn::codes::Vamp), "Vamp");
  EXPECT_EQ(EventTypeName(cmn::codes::Osc), "OSC");
  EXPECT_EQ(EventTypeName(0x7F), "");
  ::codes::editNameByVellEventCode['z'] = "fermata";
  ::codes::editNameByVellEventCode['y'] = "Fermatas";
  // Names put in the shared map come back as stored, with neither capital nor plural altered.
  // These checks do not abort the test, so the entries are erased even after a mismatch.
  EXPECT_EQ(EventTypeName('z'), "fermata");
  EXPECT_EQ(EventTypeName('y'), "Fermatas");
  ::codes::editNameByVellEventCode.erase('z');
  ::codes::editNameByVellEventCode.erase('y');
}

TEST(EventDisplayTexts, rowsOfDifferentEditsWithEqualFieldsAreEqual) {
  cmn::VellEvent first(cmn::codes::Repeat, 480, 1920, "E1");
  cmn::VellEvent second(cmn::codes::Repeat, 480, 1920, "E2");
  first.set_int_value(2);
  second.set_int_value(2);
  const EventInfoItem row = MakeEventInfoItem(first);
  // The outer parentheses keep the commas inside the braces from splitting the macro's arguments.
  EXPECT_EQ(row, (EventInfoItem{480, 1920, 'A', "2x", true}));
  EXPECT_EQ(row, MakeEventInfoItem(second));
  EXPECT_EQ(MakeEventInfoItem(Event(cmn::codes::Marker)), (EventInfoItem{480, 0, 'E', "", false}));
}

}  // namespace
