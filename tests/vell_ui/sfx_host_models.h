// What a host of the sound-effect panels hands them: list models with the
// panels' role names, and an active-audio model that records the calls the
// active-audio list makes on it.
#pragma once

#include <QAbstractListModel>
#include <QByteArray>
#include <QList>
#include <QStringList>
#include <QUrl>
#include <QVariantList>
#include <QVariantMap>

namespace vell_ui_test {

// Rows of named roles; roles count up from Qt::UserRole + 1. Writes through
// setData are kept (the panels write "progress" and "isPinned").
class RoleListModel : public QAbstractListModel {
    Q_OBJECT
public:
    explicit RoleListModel(QList<QByteArray> roles, QObject* parent = nullptr);

    void setRows(const QList<QVariantMap>& rows);
    void appendRow(const QVariantMap& row);
    void setValue(int row, const QByteArray& role, const QVariant& value);
    QVariant value(int row, const QByteArray& role) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    int roleId(const QByteArray& role) const;

    QList<QByteArray> roles_;
    QList<QVariantMap> rows_;
};

// The active-audio model of a host: roles "id", "name", "progress",
// "duration", "isPlaying", "isPinned" and the two invokable transport calls.
class ActiveAudioModel : public RoleListModel {
    Q_OBJECT
public:
    explicit ActiveAudioModel(QObject* parent = nullptr);

    Q_INVOKABLE void playTrack(int playerId);
    Q_INVOKABLE void stopTrack(int playerId, bool isUrgent);

    // "play(7)", "stop(7,false)" in call order.
    QStringList calls;
};

// Records the signals a window emits, in order, as "name(arguments)".
class SignalLog : public QObject {
    Q_OBJECT
public:
    QStringList entries;

public slots:
    void playSfx(const QString& id) { entries << "playSfx(" + id + ")"; }
    void stopSfx(const QString& id) { entries << "stopSfx(" + id + ")"; }
    void soundEffectSelected(const QVariant& index) { entries << "soundEffectSelected(" + index.toString() + ")"; }
    void playStateUpdated() { entries << "playStateUpdated()"; }
    void addSoundEffectInstanceClicked(const QString& id) { entries << "add(" + id + ")"; }
    void editSoundEffectInstanceClicked(const QString& id) { entries << "edit(" + id + ")"; }
    void deleteSoundEffectInstanceClicked(const QString& id) { entries << "delete(" + id + ")"; }
    void requestClose() { entries << "requestClose()"; }
    void windowClosing() { entries << "windowClosing()"; }
    void toolClosing() { entries << "toolClosing()"; }
    void setPosition(int id, double position) { entries << QString("setPosition(%1,%2)").arg(id).arg(position); }
    void createRequest(const QString& name, const QString& outputPath, int outputPathIndex, const QString& effectId,
                       int effectIdIndex, double volume, double pan, int reverb, int fadeIn, int fadeOut, int repeats)
    {
        entries << "createRequest";
        request = {name, outputPath, outputPathIndex, effectId, effectIdIndex, volume, pan, reverb, fadeIn, fadeOut, repeats};
    }
    void changeRequest(const QString& name, const QString& outputPath, int outputPathIndex, const QString& effectId,
                       int effectIdIndex, double volume, double pan, int reverb, int fadeIn, int fadeOut, int repeats)
    {
        entries << "changeRequest";
        request = {name, outputPath, outputPathIndex, effectId, effectIdIndex, volume, pan, reverb, fadeIn, fadeOut, repeats};
    }
    void updateCustomAudioEntry(const QUrl& fileUrl, int commandIndex, double volume, double pan, int fadeIn,
                                int fadeOut, bool loop)
    {
        entries << "updateCustomAudioEntry";
        request = {fileUrl, commandIndex, volume, pan, fadeIn, fadeOut, loop};
    }

public:
    // The arguments of the last request, in signal order.
    QVariantList request;
};

}  // namespace vell_ui_test
