#pragma once

// vell::qt::BarListModel: the bars of the current song from the player's
// current start tick on, behind the bar pickers of every edit tool. Each row
// is one bar label with its beat numbers and the tick of each beat. When the
// start tick falls between records, the last record before it (the "start
// record") heads row 0, so row 0 may begin in the middle of a bar and its
// first entry lies before the start tick.
//
// Built once from the song's bar-and-beat sequence and never changed; a tool
// opened later builds a new one. GUI thread; nothing throws.

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <string>

#include "tl/bars_beats.h"
#include "tl/timeline_sequence.h"

namespace vell::qt {

class BarListModel : public QAbstractListModel {
  Q_OBJECT

 public:
  enum Roles { BarRole = Qt::UserRole + 1, BeatsRole, TimesRole };

  BarListModel(QObject* parent, const TL::TimelineSequence<TL::BarsBeats>* barsBeats,
               unsigned int startTickIndex);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

  // The beat numbers of row `index`; an empty list for a row outside the model.
  Q_INVOKABLE QVariant getBeats(int index) const;
  // The tick of beat number `beat` of the bar labelled `bar`, or the bar's
  // first tick when the bar has no such beat. A label that is no row gives an
  // invalid value: callers treat it as "no position".
  QVariant getTime(const std::string& bar, int beat) const;

  // The same lookups for controllers, without QVariant.
  QString BarAt(int row) const;
  QList<unsigned int> BeatsAt(int row) const;
  // Row of the label, -1 when none.
  int RowOf(const QString& bar) const;

  unsigned int startTick = 0;
  QString startBar;
  unsigned int startBeat = 0;

 private:
  QStringList bars_;
  QList<QList<unsigned int>> beats_;
  QHash<QString, QList<unsigned int>> times_;
};

}  // namespace vell::qt
