/*
 * Flattens the nested bar index into one list of lines, each bar followed by its beats, with
 * widths and unscaled positions worked out in advance.
 */
#include "bar_row_layout.h"

#include <QFontMetricsF>
#include <QString>

#include <utility>

namespace vell::qt {

BarRowLayout MakeBarRowLayout(std::shared_ptr<TL::TimelineSequence<TL::BarsBeats>> index, unsigned int songLength,
                              double ticksPerUnit, const std::function<int(const std::string&)>& labelWidth) {
  BarRowLayout layout;
  layout.songLength = songLength;
  layout.index = std::move(index);
  if (!layout.index) return layout;
  const auto add = [&](const std::string& label, uint32_t tick, bool isBar) {
    // A line exactly at the song's length is left out too, since the end bar stands there.
    if (tick >= songLength) return;
    // Positions are cut to whole units: tick 250 at 100 ticks per unit gives 2.
    layout.lines.push_back(BarRowLine{label, labelWidth(label), static_cast<int>(tick / ticksPerUnit), isBar});
  };
  for (size_t i = 0; i < layout.index->GetBarCount(); ++i) {
    // By reference: a bar's entry holds its beats' labels.
    const TL::BarEntry& entry = layout.index->barsByTick.At(i).second;
    add(entry.label, entry.tick, true);
    // Starts at 1 because the bar line just added stands for the first beat.
    for (size_t j = 1; j < entry.GetBeatCount(); ++j) add(entry.beatLabels[j], entry.GetBeatTick(entry.beatLabels[j]), false);
  }
  return layout;
}

int BarLabelWidth(const QFontMetricsF& metrics, const std::string& label) {
  return qRound(metrics.horizontalAdvance(QString::fromStdString(label)) + 4);
}

}  // namespace vell::qt
