/*
 * Groups a song's bar-and-beat records by bar label into rows for the pickers, from the start tick
 * on. beats_ runs parallel to bars_, and times_ holds each label's ticks in the same order as the
 * row's beats, so every insertion must touch both lists at the same end. The lookups rely on that
 * pairing to get from a beat number to its tick.
 */
#include "bar_list_model.h"

namespace vell::qt {

BarListModel::BarListModel(QObject* parent, const TL::TimelineSequence<TL::BarsBeats>* barsBeats,
                           unsigned int startTickIndex)
    : QAbstractListModel(parent) {
  if (!barsBeats) return;
  bool startFound = false;
  bool haveBefore = false;
  TL::BarsBeats before;
  for (const TL::BarsBeats& record : *barsBeats) {
    // Earlier records are passed over, but the latest is remembered as a possible start record.
    if (record.tick < startTickIndex) {
      before = record;
      haveBefore = true;
      continue;
    }
    if (record.tick == startTickIndex) startFound = true;
    const QString label = QString::fromStdString(record.bar_number());
    if (bars_.isEmpty() || bars_.last() != label) {
      // A label that comes back after other bars gets no second row; its beats and ticks join the
      // existing one.
      if (!times_.contains(label)) {
        bars_.append(label);
        beats_.append(QList<unsigned int>());
        times_.insert(label, {});
      }
    }
    const int row = static_cast<int>(bars_.indexOf(label));
    beats_[row].append(record.beat);
    times_[label].append(record.tick);
  }
  // A record exactly on the start tick needs no start record, and startBar then stays empty.
  // Otherwise, starting between beats 3 and 4 of a bar turns that row's beats from {4} into {3,
  // 4}.
  if (!startFound && haveBefore) {
    startTick = before.tick;
    startBar = QString::fromStdString(before.bar_number());
    startBeat = before.beat;
    if (bars_.isEmpty() || !times_.contains(startBar)) {
      bars_.prepend(startBar);
      beats_.prepend(QList<unsigned int>());
      times_.insert(startBar, {});
    }
    const int row = static_cast<int>(bars_.indexOf(startBar));
    beats_[row].prepend(before.beat);
    times_[startBar].prepend(before.tick);
  }
}

int BarListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(bars_.size());
}

QVariant BarListModel::data(const QModelIndex& index, int role) const {
  const int row = index.row();
  if (!index.isValid() || row < 0 || row >= bars_.size()) return {};
  switch (role) {
    case BarRole:
      return bars_[row];
    case BeatsRole:
      // Gives only the row's first beat number; getBeats returns the full list.
      return beats_[row].isEmpty() ? QVariant() : QVariant(beats_[row].first());
    case TimesRole: {
      QVariantList ticks;
      for (unsigned int tick : times_.value(bars_[row])) ticks.append(tick);
      return ticks;
    }
    default:
      return {};
  }
}

QHash<int, QByteArray> BarListModel::roleNames() const {
  return {{BarRole, "bar"}, {BeatsRole, "beats"}, {TimesRole, "times"}};
}

QVariant BarListModel::getBeats(int index) const {
  QVariantList list;
  for (unsigned int beat : BeatsAt(index)) list.append(beat);
  return list;
}

QVariant BarListModel::getTime(const std::string& bar, int beat) const {
  const QString label = QString::fromStdString(bar);
  const int row = RowOf(label);
  if (row < 0) return {};
  const QList<unsigned int>& ticks = times_[label];
  if (ticks.isEmpty()) return {};
  const QList<unsigned int>& rowBeats = beats_[row];
  for (int p = 0; p < rowBeats.size() && p < ticks.size(); ++p)
    if (static_cast<int>(rowBeats[p]) == beat) return ticks[p];
  // In a row that begins at beat 3, asking for beat 1 gives the tick of beat 3.
  return ticks.first();
}

QString BarListModel::BarAt(int row) const {
  return row >= 0 && row < bars_.size() ? bars_[row] : QString();
}

QList<unsigned int> BarListModel::BeatsAt(int row) const {
  return row >= 0 && row < beats_.size() ? beats_[row] : QList<unsigned int>();
}

int BarListModel::RowOf(const QString& bar) const { return static_cast<int>(bars_.indexOf(bar)); }

}  // namespace vell::qt
