#pragma once

// vell::qt::BarsBeatsViewController: the bar row of the timeline. It draws a
// line with a label for every bar and beat of the current song below its
// length, a double end bar at the length, and shades what lies before the
// song's start tick and between the song's end and its audio's end. When the
// view is zoomed it thins the labels: bars that crowd the last kept bar vanish,
// crowded beat labels go, beat lines fade out below a scale of 1.0.
//
// Ownership: the timeline controller owns it; it owns its line controllers.
// It reads the edit model (not owned), which outlives it.
//
// Rebuild() redraws the lines only when the index, the song length, the audio
// end or the start tick changed since the last build; otherwise the lines stay.
// A redraw reuses the previous lines in order, each reset to a new line's state,
// makes what is missing and deletes the rest (later). It lays the lines out
// itself unless a layout of the same index and length was handed to it
// (UsePrepared), made beside the window's thread.
//
// A zoom step thins all lines from the geometry they keep, but only the lines
// near the view (the nearest clipping item above the bar row) write to their
// items; the others catch up when a zoom or a scroll brings them near. A line
// gets its item when it first comes near, so a song change makes items only for
// the lines in view, however long the song.
//
// Threads: GUI thread. Rebuild() passes on what the player and the show throw.

#include <QFontMetricsF>
#include <QObject>
#include <QPointer>

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "bar_controller.h"
#include "bar_row_layout.h"
#include "tl/bars_beats.h"
#include "tl/timeline_sequence.h"

class QQmlEngine;
class QQuickItem;

namespace vell::qt {

class EditModel;

class BarsBeatsViewController : public QObject {
  Q_OBJECT

 public:
  BarsBeatsViewController(QObject* barsRegion, QObject* unused, double ticksPerUnit,
                          QQmlEngine* engine, EditModel* editModel, bool fadeShading);
  ~BarsBeatsViewController() override;

  void Rebuild();
  // The next Rebuild() takes this layout when it is of the index and length it builds from.
  void UsePrepared(BarRowLayout layout);
  // The font the line labels are drawn in (read once, from an item of the line's kind).
  QFont LabelFont();
  // Removes every line; the next Rebuild() draws them afresh.
  void Clear();
  void ViewScaleChanged(double scale, bool immediate);
  void UpdateBarLabels(bool immediate);

  const std::vector<std::unique_ptr<BarController>>& Lines() const { return lines_; }

 private:
  // Returns true when a beat label was dropped.
  bool ThinBarLabel(BarController*& anchor, BarController* line, bool isLast, bool immediate);
  void Keep_(BarController* line, bool immediate);
  void DropBar_(BarController* line, bool immediate);
  void DropBeat_(BarController* line, bool immediate);
  // Lets the lines near the view follow the thinning, the others rest.
  void UpdateLiveLines_();
  // The width of a line's item for that label (the same for bars and beats).
  int LabelWidth_(const std::string& label);

  struct BuiltFrom {
    const TL::TimelineSequence<TL::BarsBeats>* index = nullptr;
    unsigned int songLength = 0;
    unsigned int audioEnd = 0;
    unsigned int startTick = 0;
    bool operator==(const BuiltFrom&) const = default;
  };

  double viewScale_ = 1.0;
  QQmlEngine* engine_ = nullptr;
  QObject* barsRegion_ = nullptr;
  QObject* audioFadeBox_ = nullptr;
  // What the user sees of the bar row; none when nothing clips it (then every line is live).
  QPointer<QQuickItem> viewport_;
  EditModel* editModel_ = nullptr;
  double ticksPerUnit_ = 25.0;
  int minimumLabelGap_ = 20;
  bool fadeShading_ = true;
  std::vector<std::unique_ptr<BarController>> lines_;
  std::unordered_map<std::string, int> labelWidths_;
  std::optional<QFont> labelFont_;
  std::optional<QFontMetricsF> labelMetrics_;
  std::optional<BarRowLayout> prepared_;
  // What the lines were drawn from; the index is held so its address stays its own.
  std::shared_ptr<TL::TimelineSequence<TL::BarsBeats>> builtIndex_;
  std::optional<BuiltFrom> builtFrom_;
};

}  // namespace vell::qt
