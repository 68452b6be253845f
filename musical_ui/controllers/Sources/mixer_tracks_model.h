#pragma once

// vell::qt::MixerTracksModel: the tracks of one mixer section, one strip each.
// The mixer view writes the operator's changes into the rows through setData;
// each change that matters to playback goes out as a request carrying the
// track's id (never its row), for the mixer's host to apply. The model calls
// nothing itself.
//
// Ownership: the model owns its track items; the instrument lists belong to the
// host and must outlive the model's use of them.
//
// Threads: GUI thread only; requests and dataChanged go out inside setData.
// Nothing throws: bad rows and read-only roles give false (setData) or an
// invalid value (data); values are stored as converted, without range checks.

#include <QAbstractListModel>
#include <QObject>
#include <QString>

#include <memory>
#include <vector>

class StringValueListModel;

namespace vell::qt {

class MixerTrackItem : public QObject {
 public:
  QString name;
  int trackId = 0;
  bool isMuted = false;
  bool isSolo = false;
  float volumeScaledDb = 1.0f;  // slider position s: 25 ln s dB
  float pan = 0.0f;
  bool enableMute = true;
  bool enableSolo = true;
  int instrument = 0;
  StringValueListModel* instrumentModel = nullptr;
};

class MixerTracksModel : public QAbstractListModel {
  Q_OBJECT

 public:
  enum Roles {
    IsMutedRole = 257,
    IsSoloRole,
    VolumeScaledDbRole,
    PanRole,
    EnableMuteRole,
    EnableSoloRole,
    InstrumentRole,
    NameRole,
    InstrumentModelRole
  };

  explicit MixerTracksModel(QObject* parent = nullptr);
  ~MixerTracksModel() override;

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;
  QHash<int, QByteArray> roleNames() const override;

  // The host's way to fill the model: appends a track (the model takes it over).
  void AppendTrack(std::unique_ptr<MixerTrackItem> track);
  // Drops every track.
  void Clear();
  MixerTrackItem* Track(int row) const;

  // The linear gain of a scaled volume, as the requests carry it.
  static double LinearGain(float scaled);

 signals:
  void instrumentTrackRequested(int trackId, int instrumentValue);
  void muteTrackRequested(int trackId, bool value);
  void panTrackRequested(int trackId, double value);
  void soloTrackRequested(int trackId, bool value);
  void volumeTrackRequested(int trackId, double linearValue);

 private:
  std::vector<std::unique_ptr<MixerTrackItem>> tracks_;
};

}  // namespace vell::qt

Q_DECLARE_METATYPE(const vell::qt::MixerTracksModel*)
