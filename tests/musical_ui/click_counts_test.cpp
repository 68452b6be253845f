// The click tool's counts on every meter the player takes, in the real program on
// the demo show (its first song given one meter per bar): every count offered is
// visible, as its note picture or, where there is none, as its number, in the closed
// box and in the list; and every entry of the list can be brought into view with the
// arrow keys, the wheel and the scroll bar.

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QWheelEvent>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "shell_on_demo_show_fixture.h"
#include "tl/timeline.h"
#include "vell/show_data.h"

using namespace shell_test;

namespace {

struct MeterBar {
  const char* meter;
  uint8_t numerator;
  uint8_t denominator;
  const char* bar;            // the bar of song 1 that takes the meter
  std::vector<int> asNumbers;  // the counts offered there that have no note picture
};

const MeterBar kMeters[] = {
    {"2/4", 2, 4, "1", {}},
    {"3/4", 3, 4, "2", {9}},
    {"4/4", 4, 4, "3", {}},
    {"5/4", 5, 4, "4", {5, 10, 15, 20}},
    {"6/8", 6, 8, "5", {18}},
    {"7/8", 7, 8, "6", {21}},
    {"9/8", 9, 8, "7", {9, 18, 27, 36}},
    {"12/8", 12, 8, "8", {36, 48}},
};

class ClickCountsOnEveryMeter : public ShellOnTheDemoShow {
 protected:
  // Bars 1 to 8 of song 1 each in a meter of the table; the song's later meters stay.
  void BeforeLaunch() override {
    const std::string file = vell::FindShowDataFile(installation->ShowFolder().toStdString());
    ASSERT_FALSE(file.empty());
    vell::ShowData show = vell::ReadShowData(file);
    vell::ShowSong& song = show.songs.front();
    auto barTick = [&](const std::string& bar) {
      for (const TL::BarsBeats& record : song.barsBeats)
        if (record.bar_number() == bar && record.beat == 1) return record.tick;
      ADD_FAILURE() << "no bar " << bar;
      return 0u;
    };
    std::vector<TL::Meter> meters;
    for (const MeterBar& m : kMeters) meters.push_back({barTick(m.bar), m.numerator, m.denominator});
    for (const TL::Meter& later : song.timeline.GetMeters())
      if (later.tick > barTick("8")) meters.push_back(later);
    song.timeline = TL::Timeline(song.timeline.GetKeys(), song.timeline.GetTempos(), meters);
    vell::WriteShowData(show, file);
  }

  QQuickWindow* OpenTool() {
    Click(window, Child(window, "edit_click"));
    QObject* found = nullptr;
    WaitFor([&] { return (found = FindWindowWithTitle("Change Click Resolution")) != nullptr; }, 3000);
    if (QWindow* notice = qobject_cast<QWindow*>(WaitForDialog("About Click in Arbor|Deck", 3000))) notice->close();
    auto* tool = qobject_cast<QQuickWindow*>(found);
    if (tool) {
      EXPECT_TRUE(QTest::qWaitForWindowExposed(tool));
      tool->requestActivate();
    }
    return tool;
  }
  // The operator's pick of an in bar, which asks for that bar's counts.
  static void PickInBar(QQuickWindow* tool, const QString& bar) {
    QObject* combo = Child(tool, "inBarInput");
    auto* model = combo->property("model").value<QAbstractItemModel*>();
    int row = -1;
    for (int r = 0; model && r < model->rowCount(); ++r)
      if (model->data(model->index(r, 0), Qt::UserRole + 1).toString() == bar) row = r;
    ASSERT_GE(row, 0) << "bar " << bar.toStdString();
    combo->setProperty("currentIndex", row);
    QMetaObject::invokeMethod(combo, "activated", Q_ARG(int, row));
  }
  static std::vector<int> Counts(QQuickWindow* tool) {
    std::vector<int> counts;
    for (const QVariant& count : tool->property("clickCountModel").toList()) counts.push_back(count.toInt());
    return counts;
  }

  // What the box or a row shows: "picture" (its note picture, drawn white over the
  // image it has loaded), the number it shows, or "" for nothing.
  static QString Shown(QQuickItem* within, const char* image, const char* number) {
    auto* drawing = FindItem(within, image);
    auto* text = FindItem(within, number);
    const bool pictured = drawing && drawing->property("status").toInt() == 1 /* Image.Ready */;
    const bool written = text && text->isVisible() && !text->property("text").toString().isEmpty() &&
                         text->property("contentWidth").toReal() > 0;
    if (pictured && !written) return "picture";
    if (written && !pictured) return text->property("text").toString();
    return {};
  }
  static QQuickItem* FindItem(QQuickItem* item, const char* name) {
    if (!item) return nullptr;
    if (item->objectName() == QLatin1String(name)) return item;
    for (QQuickItem* child : item->childItems())
      if (QQuickItem* found = FindItem(child, name)) return found;
    return nullptr;
  }
  static QString Expected(const MeterBar& meter, int count) {
    const auto& numbers = meter.asNumbers;
    return std::find(numbers.begin(), numbers.end(), count) != numbers.end() ? QString::number(count) : "picture";
  }

  // The open list of the click box and its rows.
  static QObject* Popup(QQuickWindow* tool) {
    return Child(tool, "clickCountInput")->property("choices").value<QObject*>();
  }
  static QQuickItem* List(QQuickWindow* tool) { return Popup(tool)->property("contentItem").value<QQuickItem*>(); }
  static QQuickItem* Row(QQuickWindow* tool, int index) {
    QQuickItem* row = nullptr;
    QMetaObject::invokeMethod(List(tool), "itemAtIndex", Q_RETURN_ARG(QQuickItem*, row), Q_ARG(int, index));
    return row;
  }
  static QRectF SceneRect(QQuickItem* item) {
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
  }
  // The row's whole height lies in the visible part of the list (rows are as wide as
  // the box, a little wider than the list inside the popup's border), which lies in
  // the window.
  static bool InView(QQuickWindow* tool, int index) {
    QQuickItem* row = Row(tool, index);
    if (!row) return false;
    const QRectF list = SceneRect(List(tool)).adjusted(-0.5, -0.5, 0.5, 0.5);
    const QRectF window = QRectF(QPointF(0, 0), QSizeF(tool->size())).adjusted(-0.5, -0.5, 0.5, 0.5);
    const QRectF shown = SceneRect(row);
    return window.contains(list) && list.top() <= shown.top() && shown.bottom() <= list.bottom() &&
           list.left() <= shown.center().x() && shown.center().x() <= list.right();
  }
  static bool SettledAt(QQuickItem* list, const std::function<bool()>& condition) {
    return WaitFor([&] { return !list->property("moving").toBool() && condition(); }, 3000);
  }
  void OpenList(QQuickWindow* tool) {
    QObject* combo = Child(tool, "clickCountInput");
    combo->setProperty("currentIndex", 0);
    Click(tool, Child(combo, "comboControl"));
    ASSERT_TRUE(WaitFor([&] { return Popup(tool)->property("opened").toBool(); }));
  }
  void CloseList(QQuickWindow* tool) {
    QMetaObject::invokeMethod(Popup(tool), "close");
    ASSERT_TRUE(WaitFor([&] { return !Popup(tool)->property("visible").toBool(); }));
  }
  // Notches of a mouse wheel turned towards the user, a tenth of a second apart.
  void Wheel(QQuickWindow* tool, QPointF at, int notches) {
    for (int i = 0; i < notches; ++i) {
      QWheelEvent wheel(at, tool->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                        Qt::NoScrollPhase, false);
      wheel.setTimestamp(++wheelTime * 100);
      QGuiApplication::sendEvent(tool, &wheel);
      QTest::qWait(100);
    }
  }
  ulong wheelTime = 1000;
};

TEST_F(ClickCountsOnEveryMeter, everyCountOfferedIsVisibleAndEveryListEntryCanBeReached) {
  QQuickWindow* tool = OpenTool();
  ASSERT_NE(tool, nullptr);
  QObject* combo = Child(tool, "clickCountInput");
  for (const MeterBar& meter : kMeters) {
    SCOPED_TRACE(meter.meter);
    PickInBar(tool, meter.bar);
    const std::vector<int> counts = Counts(tool);
    ASSERT_FALSE(counts.empty());
    for (int count : meter.asNumbers)
      EXPECT_NE(std::find(counts.begin(), counts.end(), count), counts.end()) << count << " is offered";

    // The closed box, each count in turn as the current one.
    auto* box = qobject_cast<QQuickItem*>(combo);
    for (size_t index = 0; index < counts.size(); ++index) {
      combo->setProperty("currentIndex", static_cast<int>(index));
      EXPECT_TRUE(WaitFor([&] { return Shown(box, "clickCountImage", "clickCountText") ==
                                       Expected(meter, counts[index]); }, 2000))
          << "the box shows \"" << Shown(box, "clickCountImage", "clickCountText").toStdString()
          << "\" for " << counts[index];
    }

    // The list, each entry reached with the arrow keys, then read.
    OpenList(tool);
    QQuickItem* list = List(tool);
    for (size_t index = 0; index < counts.size(); ++index) {
      if (index > 0) QTest::keyClick(tool, Qt::Key_Down);
      EXPECT_TRUE(SettledAt(list, [&] { return InView(tool, static_cast<int>(index)); }))
          << "entry " << index << " (" << counts[index] << ") in view by the arrow keys";
      EXPECT_TRUE(WaitFor([&] { return Shown(Row(tool, static_cast<int>(index)), "clickCountRowImage",
                                             "clickCountRowText") ==
                                       Expected(meter, counts[index]); }, 2000))
          << "the list shows \""
          << Shown(Row(tool, static_cast<int>(index)), "clickCountRowImage", "clickCountRowText").toStdString()
          << "\" for " << counts[index];
    }
    const int last = static_cast<int>(counts.size()) - 1;
    CloseList(tool);

    // The wheel, over the list, from its top.
    OpenList(tool);
    ASSERT_TRUE(SettledAt(List(tool), [&] { return InView(tool, 0); }));
    Wheel(tool, SceneRect(List(tool)).center(), last + 2);
    EXPECT_TRUE(SettledAt(List(tool), [&] { return InView(tool, last); })) << "the last entry in view by the wheel";
    CloseList(tool);

    // The scroll bar's handle, dragged from its top to the list's bottom.
    OpenList(tool);
    ASSERT_TRUE(SettledAt(List(tool), [&] { return InView(tool, 0); }));
    QQuickItem* handle = FindItem(List(tool), "scrollThumb");
    ASSERT_NE(handle, nullptr);
    const QRectF grip = SceneRect(handle);
    const QPoint from(qRound(grip.left() + 4), qRound(grip.top() + 4));
    const QPoint to(from.x(), qRound(SceneRect(List(tool)).bottom()) + 40);
    QTest::mousePress(tool, Qt::LeftButton, Qt::NoModifier, from);
    for (int step = 1; step <= 10; ++step) QTest::mouseMove(tool, from + (to - from) * step / 10);
    QTest::mouseRelease(tool, Qt::LeftButton, Qt::NoModifier, to);
    EXPECT_TRUE(SettledAt(List(tool), [&] { return InView(tool, last); }))
        << "the last entry in view by the scroll bar";
    CloseList(tool);
  }
}

}  // namespace
