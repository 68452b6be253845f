/*
 * Holds a section's track strips for a view and turns its edits into playback requests. Reads and
 * writes share one bounds-checked lookup; a write stores the converted value, sends a request
 * where the role has one, and then reports the change. Volume is stored as the slider position but
 * requested as a linear gain.
 */
#include "mixer_tracks_model.h"

#include <cmath>

#include "string_value_list_model.h"

namespace vell::qt {

MixerTracksModel::MixerTracksModel(QObject* parent) : QAbstractListModel(parent) {
  qRegisterMetaType<StringValueListModel*>("StringValueListModel*");
  qRegisterMetaType<const MixerTracksModel*>("const vell::qt::MixerTracksModel*");
}

MixerTracksModel::~MixerTracksModel() = default;

double MixerTracksModel::LinearGain(float scaled) {
  // The slider position s stands for 25 ln s dB, and dividing by 20 turns dB into an amplitude
  // exponent. So 1.0 gives 0 dB and gain 1; 0.5 gives about -17.3 dB and gain 0.136. At 0 the
  // logarithm is minus infinity and the gain 0; a negative position gives NaN.
  return std::pow(10.0, static_cast<double>(std::log(scaled)) * 25.0 / 20.0);
}

int MixerTracksModel::rowCount(const QModelIndex&) const { return static_cast<int>(tracks_.size()); }

MixerTrackItem* MixerTracksModel::Track(int row) const {
  // Callers may pass any row, so both ends are checked. The model keeps ownership: the pointer
  // dies with Clear.
  if (row < 0 || row >= rowCount()) return nullptr;
  return tracks_[static_cast<std::size_t>(row)].get();
}

QVariant MixerTracksModel::data(const QModelIndex& index, int role) const {
  const MixerTrackItem* track = index.isValid() ? Track(index.row()) : nullptr;
  if (!track) return {};
  switch (role) {
    case IsMutedRole: return track->isMuted;
    case IsSoloRole: return track->isSolo;
    case VolumeScaledDbRole: return track->volumeScaledDb;
    case PanRole: return track->pan;
    case EnableMuteRole: return track->enableMute;
    case EnableSoloRole: return track->enableSolo;
    case InstrumentRole: return track->instrument;
    case NameRole: return track->name;
    case InstrumentModelRole: return QVariant::fromValue(track->instrumentModel);
    default: return {};
  }
}

bool MixerTracksModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  MixerTrackItem* track = index.isValid() ? Track(index.row()) : nullptr;
  if (!track) return false;
  switch (role) {
    case IsMutedRole:
      track->isMuted = value.toBool();
      // Two change signals follow: the first has an empty role list, which tells views that every
      // role may have changed, and the common one below names only this role.
      emit muteTrackRequested(track->trackId, track->isMuted);
      // A mute changes how the whole strip is drawn.
      emit dataChanged(index, index, {});
      break;
    case IsSoloRole:
      track->isSolo = value.toBool();
      emit soloTrackRequested(track->trackId, track->isSolo);
      break;
    case VolumeScaledDbRole:
      track->volumeScaledDb = value.toFloat();
      emit volumeTrackRequested(track->trackId, LinearGain(track->volumeScaledDb));
      break;
    case PanRole:
      track->pan = value.toFloat();
      emit panTrackRequested(track->trackId, static_cast<double>(track->pan));
      break;
    // The enable flags and the name only affect the view, so they send no request.
    case EnableMuteRole: track->enableMute = value.toBool(); break;
    case EnableSoloRole: track->enableSolo = value.toBool(); break;
    case InstrumentRole:
      track->instrument = value.toInt();
      emit instrumentTrackRequested(track->trackId, track->instrument);
      break;
    case NameRole: track->name = value.toString(); break;
    // The instrument list lands here too: it can be read through data but not replaced by a view.
    default: return false;
  }
  emit dataChanged(index, index, {role});
  return true;
}

QHash<int, QByteArray> MixerTracksModel::roleNames() const {
  return {{IsMutedRole, "isMuted"},       {IsSoloRole, "isSolo"},
          {VolumeScaledDbRole, "volumeScaledDb"}, {PanRole, "pan"},
          {EnableMuteRole, "enableMute"}, {EnableSoloRole, "enableSolo"},
          {InstrumentRole, "instrument"}, {NameRole, "name"},
          {InstrumentModelRole, "instrumentModel"}};
}

void MixerTracksModel::AppendTrack(std::unique_ptr<MixerTrackItem> track) {
  const int row = rowCount();
  beginInsertRows(QModelIndex(), row, row);
  tracks_.push_back(std::move(track));
  endInsertRows();
}

void MixerTracksModel::Clear() {
  beginResetModel();
  // This destroys the items, so it must stay inside the reset, which tells views to drop their
  // indexes.
  tracks_.clear();
  endResetModel();
}

}  // namespace vell::qt
