/*
 * Serves the mixer's sections to a view as a flat list and takes edits back. Reads and writes find
 * their item through the same bounds check; a write changes the item, then sends any request, then
 * reports the changed role.
 */
#include "mixer_model.h"

namespace vell::qt {

MixerModel::MixerModel(QObject* parent) : QAbstractListModel(parent) {}

int MixerModel::rowCount(const QModelIndex&) const { return static_cast<int>(sections_.size()); }

MixerSectionItem* MixerModel::Section_(const QModelIndex& index) const {
  // A valid index never has a negative row, so only the upper bound is checked; a row kept from
  // before Clear gives null.
  if (!index.isValid() || index.row() >= rowCount()) return nullptr;
  return sections_[static_cast<std::size_t>(index.row())];
}

QVariant MixerModel::data(const QModelIndex& index, int role) const {
  const MixerSectionItem* section = Section_(index);
  if (!section) return {};
  switch (role) {
    case NameRole: return section->name;
    case IsMutedRole: return section->isMuted;
    case IsSoloRole: return section->isSolo;
    case TracksModelRole:
      // The const pointer is the type that mixer_tracks_model.h declares to the meta-type system.
      return QVariant::fromValue(static_cast<const MixerTracksModel*>(section->tracksModel));
    case TooltipRole: return section->tooltip;
    default: return {};
  }
}

bool MixerModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  MixerSectionItem* section = Section_(index);
  if (!section) return false;
  switch (role) {
    case NameRole: section->name = value.toString(); break;
    case IsMutedRole:
      // The old value is not compared, so writing the same state again sends the request again.
      section->isMuted = value.toBool();
      emit muteSectionRequested(index.row(), section->isMuted);
      break;
    case IsSoloRole:
      section->isSolo = value.toBool();
      emit soloSectionRequested(index.row(), section->isSolo);
      break;
    default: return false;
  }
  emit dataChanged(index, index, {role});
  return true;
}

QHash<int, QByteArray> MixerModel::roleNames() const {
  return {{NameRole, "name"},
          {IsMutedRole, "isMuted"},
          {IsSoloRole, "isSolo"},
          {TracksModelRole, "tracksModel"},
          {TooltipRole, "tooltip"}};
}

void MixerModel::AppendSection(MixerSectionItem* section) {
  // The row count before the insertion is the new section's row.
  const int row = rowCount();
  beginInsertRows(QModelIndex(), row, row);
  sections_.push_back(section);
  endInsertRows();
}

void MixerModel::Clear() {
  beginResetModel();
  sections_.clear();
  endResetModel();
}

}  // namespace vell::qt
