#pragma once

// vell::qt::MixerModel: the sections (groups of tracks) of the mixer view. A
// section's mute and solo go out as requests with the section's row; what they
// do to the section's tracks is the host's business.
//
// Ownership: the model holds plain pointers to section items it does not own;
// their owner (the mixer's host) keeps them, and their tracks models, alive while
// the model lists them.
//
// Threads: GUI thread only. Nothing throws.

#include <QAbstractListModel>
#include <QObject>
#include <QString>

#include <vector>

#include "mixer_tracks_model.h"

namespace vell::qt {

class MixerSectionItem : public QObject {
 public:
  QString name;
  QString tooltip;
  bool isMuted = false;
  bool isSolo = false;
  MixerTracksModel* tracksModel = nullptr;
};

class MixerModel : public QAbstractListModel {
  Q_OBJECT

 public:
  enum Roles { NameRole = 257, IsMutedRole, IsSoloRole, TracksModelRole, TooltipRole };

  explicit MixerModel(QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;
  QHash<int, QByteArray> roleNames() const override;

  // The host's way to fill the model (the item stays the host's).
  void AppendSection(MixerSectionItem* section);
  void Clear();

 signals:
  void muteSectionRequested(int index, bool value);
  void soloSectionRequested(int index, bool value);

 private:
  MixerSectionItem* Section_(const QModelIndex& index) const;

  std::vector<MixerSectionItem*> sections_;
};

}  // namespace vell::qt
