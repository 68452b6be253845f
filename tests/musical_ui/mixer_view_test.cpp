// The mixer page and its outline buttons in a real engine, driven by a test host
// that fills the models and listens to their requests as a mixer controller
// would: clicks, key presses and drags on the strips end in the rows.

#include <gtest/gtest.h>

#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickWindow>
#include <QSignalSpy>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "mixer_model.h"
#include "mixer_tracks_model.h"
#include "qml_window.h"
#include "quick_item_helpers.h"
#include "string_value_list_model.h"

using namespace shell_test;

namespace {

using vell::qt::MixerModel;
using vell::qt::MixerSectionItem;
using vell::qt::MixerTrackItem;
using vell::qt::MixerTracksModel;

// Shows the mixer page and the outline buttons in a window built from QML text, sends it mouse and
// key input, and reads the effect from the models, spied signals and QML properties. MixerPage
// fills the models, creates the window, assigns the section model and waits for the strips; only
// then can a test look up controls. An input ends in a row and a request, and the control follows
// the row. Bindings, hover and popups may need turns of the event loop, hence the WaitFor polls.
// MakeWindow throws the QML errors if the text cannot be created, and its engine must outlive the
// window.
std::unique_ptr<QQuickWindow> MakeWindow(QQmlEngine& engine, const QByteArray& content) {
  QQmlComponent component(&engine);
  component.setData("import QtQuick\nimport com.brindlewick.vell_ui\nimport com.brindlewick.musical_ui\n"
                    "Window { width: 900; height: 500; visible: true\n VellTheme { id: theme }\n" +
                        content + "\n}",
                    QUrl("qrc:/test/Host.qml"));
  std::unique_ptr<QObject> object(component.create());
  if (!object) throw std::runtime_error(component.errorString().toStdString());
  return std::unique_ptr<QQuickWindow>(qobject_cast<QQuickWindow*>(object.release()));
}

// Every visible item under the window (popups included) that passes the test.
void Collect(QQuickItem* item, const std::function<bool(QQuickItem*)>& test, std::vector<QQuickItem*>& found) {
  // isVisible is the effective state, which a hidden parent takes away from its children, so the
  // whole branch can be skipped.
  if (!item->isVisible()) return;
  if (test(item)) found.push_back(item);
  for (QQuickItem* child : item->childItems()) Collect(child, test, found);
}

// The host: one section of two tracks with a choice of two instruments.
class MixerPage : public ::testing::Test {
 protected:
  void SetUp() override {
    PrepareEngine(engine);
    instruments.AppendItem("Piano", 3);
    instruments.AppendItem("Strings", 5);
    for (int id : {41, 42}) {
      auto track = std::make_unique<MixerTrackItem>();
      track->trackId = id;
      track->name = "Track " + QString::number(id);
      // Position 1.0 is a gain of 1, so the strips start at 0 dB.
      track->volumeScaledDb = 1.0f;
      track->instrument = 3;
      track->instrumentModel = &instruments;
      tracks.AppendTrack(std::move(track));
    }
    section.name = "Rhythm";
    section.tooltip = "The rhythm section";
    section.tracksModel = &tracks;
    // The model gets only the address; the fixture keeps the section and has to outlive the
    // model's use of it.
    sections.AppendSection(&section);

    window = MakeWindow(engine, "MixerView { objectName: \"mixer\"; anchors.fill: parent }");
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    view = window->findChild<QQuickItem*>("mixer");
    view->setProperty("mixerModel", QVariant::fromValue(static_cast<QObject*>(&sections)));
    // The strips appear only once the page has its model. Without this wait a test could ask for a
    // strip that does not exist yet.
    ASSERT_TRUE(WaitFor([&] { return Strips().size() == 2; }));
  }

  // Searches afresh on each call and returns the strips in the order of the item tree, in which
  // strip 0 shows track 41 and strip 1 track 42.
  std::vector<QQuickItem*> Strips() {
    std::vector<QQuickItem*> found;
    Collect(window->contentItem(), [](QQuickItem* i) { return i->objectName() == "mixerTrack"; }, found);
    return found;
  }
  // at() throws when the strip is missing, so the test fails there instead of reading past the
  // end.
  QQuickItem* InStrip(int strip, const char* name) { return vell_test::Child(Strips().at(strip), name); }
  QModelIndex Row(int row) { return tracks.index(row, 0); }

  // The order of the members matters. They are destroyed from the bottom up: first the window that
  // shows the models, then the sections, the tracks they point to and the instrument list the
  // tracks point to, and the engine last.
  QQmlApplicationEngine engine;
  StringValueListModel instruments;
  MixerTracksModel tracks;
  MixerSectionItem section;
  MixerModel sections;
  std::unique_ptr<QQuickWindow> window;
  // Owned by the window; not to be deleted here.
  QQuickItem* view = nullptr;
};

TEST_F(MixerPage, aStripsMuteClickAsksTheModelAndTheButtonFollowsTheRow) {
  QSignalSpy mute(&tracks, &MixerTracksModel::muteTrackRequested);
  QQuickItem* button = InStrip(1, "trackMuteButton");
  EXPECT_FALSE(button->property("checked").toBool());
  vell_test::Click(button);
  ASSERT_EQ(mute.count(), 1);
  EXPECT_EQ(mute[0][0].toInt(), 42);
  EXPECT_TRUE(mute[0][1].toBool());
  // The row is already changed when the click returns, whereas the button's look is given time to
  // follow.
  EXPECT_TRUE(tracks.Track(1)->isMuted);
  // The button is looked up again at each poll, so the wait does not depend on a pointer taken
  // before the row changed.
  EXPECT_TRUE(WaitFor([&] { return InStrip(1, "trackMuteButton")->property("checked").toBool(); }));
  // The button now shows checked, so this click asks for the opposite and takes the row back to
  // unmuted.
  vell_test::Click(InStrip(1, "trackMuteButton"));
  EXPECT_FALSE(tracks.Track(1)->isMuted);

  QSignalSpy groupSolo(&sections, &MixerModel::soloSectionRequested);
  std::vector<QQuickItem*> found;
  Collect(window->contentItem(), [](QQuickItem* i) { return i->objectName() == "groupSoloButton"; }, found);
  // One section gives one group button; the check also guards the access to found[0].
  ASSERT_EQ(found.size(), 1u);
  vell_test::Click(found[0]);
  ASSERT_EQ(groupSolo.count(), 1);
  EXPECT_TRUE(section.isSolo);
  EXPECT_FALSE(tracks.Track(0)->isSolo) << "the group's solo leaves its tracks to the host";
}

TEST_F(MixerPage, aVolumeStepOntoMinusSixSnapsAndThePanDialWritesItsValue) {
  // Done before the spy exists, because this write sends a volume request of its own that must not
  // be counted below.
  ASSERT_TRUE(tracks.setData(Row(0), 0.80, MixerTracksModel::VolumeScaledDbRole));
  QSignalSpy volume(&tracks, &MixerTracksModel::volumeTrackRequested);
  QQuickItem* slider = InStrip(0, "volumeInput");
  // The key step starts from the slider's own value, so the slider has to show 0.80 first. The
  // margin covers the row's float, which holds 0.80 with an error of about 1e-8.
  ASSERT_TRUE(WaitFor([&] { return std::abs(slider->property("value").toDouble() - 0.80) < 1e-6; }));
  // Key events go to the item with the focus; without it the slider would not see the Left key.
  slider->forceActiveFocus();
  QTest::keyClick(window.get(), Qt::Key_Left);
  ASSERT_EQ(volume.count(), 1);
  // One step down from 0.80 lands exactly on the position for -6 dB, whose gain is 10^(-6/20) =
  // 0.501187, and sends a single request.
  EXPECT_FLOAT_EQ(tracks.Track(0)->volumeScaledDb, 0.7866278611f);
  EXPECT_NEAR(volume[0][1].toDouble(), 0.501187, 1e-5);

  QSignalSpy pan(&tracks, &MixerTracksModel::panTrackRequested);
  QQuickItem* dial = InStrip(0, "panInput");
  // Mouse events are given in window coordinates, so the dial's centre is mapped from its own.
  const QPoint centre = dial->mapToScene(QPointF(dial->width() / 2, dial->height() / 2)).toPoint();
  QTest::mousePress(window.get(), Qt::LeftButton, Qt::NoModifier, centre);
  // Fifteen moves of 4 pixels, up to 60, make a gradual drag instead of one jump.
  for (int dx = 4; dx <= 60; dx += 4) QTest::mouseMove(window.get(), centre + QPoint(dx, 0));
  QTest::mouseRelease(window.get(), Qt::LeftButton, Qt::NoModifier, centre + QPoint(60, 0));
  // How many requests a drag sends is left open; the last one and the final value are what count.
  ASSERT_GT(pan.count(), 0);
  EXPECT_GT(tracks.Track(0)->pan, 0.0f) << "dragged to the right";
  // The row must hold the dial's final value, not one from the middle of the drag. The dial works
  // in doubles and the row in floats, hence the cast.
  EXPECT_FLOAT_EQ(tracks.Track(0)->pan, float(dial->property("value").toDouble()));
  EXPECT_EQ(pan.last()[0].toInt(), 41);
}

// One choice produces two writes of the same value. The model does not filter equal values, so
// both come out as requests, and a host has to cope with the repeat.
TEST_F(MixerPage, choosingAnotherInstrumentWithTheMouseWritesItTwice) {
  QQuickItem* combo = InStrip(0, "instrumentInput");
  // The index is the place in the list, not the instrument's number: instrument 3 is Piano, the
  // first entry.
  EXPECT_EQ(combo->property("currentIndex").toInt(), 0) << "the row's instrument is selected";
  QSignalSpy chosen(&tracks, &MixerTracksModel::instrumentTrackRequested);
  vell_test::Click(vell_test::Child(combo, "comboControl"));
  std::vector<QQuickItem*> entries;
  ASSERT_TRUE(WaitFor([&] {
    // Each poll starts from an empty list, so that entries found earlier are neither repeated nor
    // kept.
    entries.clear();
    // The search starts at the window's content item and not at the combo, because an open popup
    // is placed outside the control it belongs to.
    Collect(window->contentItem(), [](QQuickItem* i) { return i->property("rowText").toString() == "Strings"; },
            entries);
    return !entries.empty();
  }));
  QTest::qWait(300);  // the list's opening transition
  vell_test::Click(entries.front());
  ASSERT_TRUE(WaitFor([&] { return chosen.count() == 2; }));
  EXPECT_EQ(chosen[0][1].toInt(), 5);
  EXPECT_EQ(chosen[1][1].toInt(), 5);
  EXPECT_EQ(tracks.Track(0)->instrument, 5);
}

TEST_F(MixerPage, theGeneralSectionShowsOnlyWhatTheHostSwitchesOn) {
  // findChild follows the object tree and also finds hidden items, which Collect would skip; the
  // visibility checks below rely on that.
  QQuickItem* general = view->findChild<QQuickItem*>("generalSection");
  ASSERT_NE(general, nullptr);
  // The section has no title by default, although its reset button and click volume are showing;
  // switching on the transposition brings the title.
  EXPECT_EQ(general->property("title").toString(), "");
  EXPECT_TRUE(view->findChild<QQuickItem*>("resetMixerButton")->isVisible());
  EXPECT_TRUE(view->findChild<QQuickItem*>("clickVolumeInput")->isVisible());
  view->setProperty("showClickVolume", false);
  EXPECT_FALSE(view->findChild<QQuickItem*>("clickVolumeInput")->isVisible());
  EXPECT_FALSE(view->findChild<QQuickItem*>("clickVolumeText")->isVisible());
  EXPECT_TRUE(view->findChild<QQuickItem*>("resetMixerButton")->isVisible());
  view->setProperty("showTranspose", true);
  EXPECT_EQ(general->property("title").toString(), "General Settings");

  // The signal is declared in QML and has no C++ member to point to, so the spy needs the string
  // form.
  QSignalSpy reset(view, SIGNAL(resetMixerClicked()));
  vell_test::Click(view->findChild<QQuickItem*>("resetMixerButton"));
  EXPECT_EQ(reset.count(), 1);

  QSignalSpy transpose(view, SIGNAL(transposeSet(double)));
  QQuickItem* slider = view->findChild<QQuickItem*>("transposeInput");
  slider->forceActiveFocus();
  QTest::keyClick(window.get(), Qt::Key_Left);  // a step of 5, held at -6
  QTest::keyClick(window.get(), Qt::Key_Left);
  // From 0 the three presses give -5, then -6 instead of -10, then -6 again. The last one changes
  // nothing, so there are two signals.
  QTest::keyClick(window.get(), Qt::Key_Left);
  ASSERT_EQ(transpose.count(), 2) << "a move to the value already reported sends nothing";
  EXPECT_EQ(transpose[0][0].toDouble(), -5);
  EXPECT_EQ(transpose[1][0].toDouble(), -6);
  EXPECT_EQ(view->findChild<QQuickItem*>("transposeText")->property("text").toString(), "-6");
}

class OutlineButtons : public ::testing::Test {
 protected:
  // One button for each case: the default square shape, a width taken from the label, a label too
  // long for a fixed width, and a disabled button with a colour of its own.
  void SetUp() override {
    PrepareEngine(engine);
    window = MakeWindow(engine,
                        "Row { spacing: 20; x: 20; y: 20\n"
                        " OutlineButton { objectName: \"square\"; text: \"M\"; toolTipText: \"Mute\" }\n"
                        " OutlineButton { objectName: \"wide\"; text: \"Solo\"; makeSquare: false }\n"
                        " OutlineButton { objectName: \"narrow\"; text: \"A very long label\"; width: 30 }\n"
                        " OutlineButton { objectName: \"off\"; enabled: false; controlColor: \"#D3AF37\" } }");
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  }
  QQuickItem* Button(const char* name) { return window->findChild<QQuickItem*>(name); }
  // Declared before the window so that it is destroyed after it.
  QQmlApplicationEngine engine;
  std::unique_ptr<QQuickWindow> window;
};

TEST_F(OutlineButtons, aClickOnlyReportsAndTheLookFollowsCheckedAndEnabled) {
  QQuickItem* square = Button("square");
  QSignalSpy clicked(square, SIGNAL(clicked()));
  vell_test::Click(square);
  EXPECT_EQ(clicked.count(), 1);
  // The button does not toggle itself. Whoever uses it sets checked, which is how the mixer's
  // buttons can follow their rows.
  EXPECT_FALSE(square->property("checked").toBool());
  EXPECT_EQ(square->width(), square->height());
  QTest::mouseMove(window.get(), QPoint(1, 1));  // away: hovering lightens the look
  ASSERT_TRUE(WaitFor([&] { return !square->property("hovered").toBool(); }));

  // An invalid QColor as the fill means that the fill is not compared. darker(400) divides the
  // colour's brightness value by 4. Both rows for the disabled button expect the same look, so
  // neither checked nor its own controlColor may show while it is disabled.
  const struct {
    const char* button;
    bool checked;
    const char* outline;
    QColor fill;
    const char* text;
  } looks[] = {
      {"square", false, "#333333", QColor(), "gray"},
      {"square", true, "#26a5de", QColor("#26a5de").darker(400), "#26a5de"},
      {"off", false, "#333333", QColor("#333333"), "dimgray"},
      {"off", true, "#333333", QColor("#333333"), "dimgray"},
  };
  for (const auto& look : looks) {
    // Names the failing row, for example "square on", since the checks are shared by all rows.
    SCOPED_TRACE(std::string(look.button) + (look.checked ? " on" : " off"));
    QQuickItem* button = Button(look.button);
    button->setProperty("checked", look.checked);
    EXPECT_EQ(button->property("activeColor").value<QColor>(), QColor(look.outline));
    if (look.fill.isValid()) EXPECT_EQ(button->property("activeFillColor").value<QColor>(), look.fill);
    EXPECT_EQ(vell_test::Child(button, "outlineButtonLabel")->property("color").value<QColor>(), QColor(look.text));
  }
  square->setProperty("checked", false);

  QSignalSpy offClicked(Button("off"), SIGNAL(clicked()));
  vell_test::Click(Button("off"));
  EXPECT_EQ(offClicked.count(), 0) << "a disabled button does not react";

  QQuickItem* wide = Button("wide");
  QQuickItem* wideLabel = vell_test::Child(wide, "outlineButtonLabel");
  // Without makeSquare the button wraps its label with 4 pixels added in each direction: a label
  // of 28 by 15 would give 32 by 19.
  EXPECT_DOUBLE_EQ(wide->width(), wideLabel->implicitWidth() + 4);
  EXPECT_DOUBLE_EQ(wide->height(), wideLabel->implicitHeight() + 4);
  // The fixed width of 30 wins over the label's length, so the text is cut short instead of
  // running over the edge.
  EXPECT_TRUE(vell_test::Child(Button("narrow"), "outlineButtonLabel")->property("truncated").toBool());
}

TEST_F(OutlineButtons, theToolTipShowsOnHoverOnlyWithText) {
  QQuickItem* square = Button("square");
  // A point just inside the corner is enough to hover, and no button is pressed.
  QTest::mouseMove(window.get(), square->mapToScene(QPointF(2, 2)).toPoint());
  ASSERT_TRUE(WaitFor([&] { return square->property("hovered").toBool(); }));
  // Looked up as a plain QObject because Qt Quick popups are not items; its visible state is
  // therefore read as a property.
  QObject* tip = square->findChild<QObject*>("outlineButtonToolTip");
  ASSERT_NE(tip, nullptr);
  EXPECT_TRUE(WaitFor([&] { return tip->property("visible").toBool(); }, 2000)) << "after its delay";
  QQuickItem* wide = Button("wide");
  QTest::mouseMove(window.get(), wide->mapToScene(QPointF(2, 2)).toPoint());
  ASSERT_TRUE(WaitFor([&] { return wide->property("hovered").toBool(); }));
  // That nothing appears cannot be polled for: a check right after the hover would pass before a
  // tip had had time to show.
  QTest::qWait(700);
  // The tip object exists for a button without text too; it just must not become visible.
  EXPECT_FALSE(wide->findChild<QObject*>("outlineButtonToolTip")->property("visible").toBool());
}

}  // namespace
