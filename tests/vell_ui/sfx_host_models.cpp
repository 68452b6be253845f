/*
 * Keeps rows as maps keyed by role name and serves them as a flat, editable list. Role number
 * Qt::UserRole + 1 + i stands for roles_[i], and roleNames, roleId, data and setData must agree on
 * that formula. Access by name goes through data and setData, so a host's write raises the same
 * dataChanged as a view's. The active-audio variant adds transport calls that are only noted as
 * text.
 */
#include "sfx_host_models.h"

namespace vell_ui_test {

RoleListModel::RoleListModel(QList<QByteArray> roles, QObject* parent)
    : QAbstractListModel(parent), roles_(std::move(roles))
{
}

void RoleListModel::setRows(const QList<QVariantMap>& rows)
{
    beginResetModel();
    rows_ = rows;
    endResetModel();
}

void RoleListModel::appendRow(const QVariantMap& row)
{
    // The new row's index is the size before the append, so first and last are equal.
    beginInsertRows({}, rows_.size(), rows_.size());
    rows_.append(row);
    endInsertRows();
}

void RoleListModel::setValue(int row, const QByteArray& role, const QVariant& value)
{
    setData(index(row), value, roleId(role));
}

QVariant RoleListModel::value(int row, const QByteArray& role) const
{
    return data(index(row), roleId(role));
}

int RoleListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant RoleListModel::data(const QModelIndex& index, int role) const
{
    const int column = role - Qt::UserRole - 1;
    if (!index.isValid() || index.row() >= rows_.size() || column < 0 || column >= roles_.size())
        return {};
    return rows_[index.row()].value(QString::fromLatin1(roles_[column]));
}

bool RoleListModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    const int column = role - Qt::UserRole - 1;
    if (!index.isValid() || index.row() >= rows_.size() || column < 0 || column >= roles_.size())
        return false;
    rows_[index.row()][QString::fromLatin1(roles_[column])] = value;
    emit dataChanged(index, index, {role});
    return true;
}

Qt::ItemFlags RoleListModel::flags(const QModelIndex& index) const
{
    return QAbstractListModel::flags(index) | Qt::ItemIsEditable;
}

QHash<int, QByteArray> RoleListModel::roleNames() const
{
    QHash<int, QByteArray> names;
    for (int i = 0; i < roles_.size(); ++i)
        names.insert(Qt::UserRole + 1 + i, roles_[i]);
    return names;
}

int RoleListModel::roleId(const QByteArray& role) const
{
    // An unknown name has index -1 and yields Qt::UserRole itself. data and setData turn that into
    // column -1, so reading gives an invalid value and writing changes nothing.
    return Qt::UserRole + 1 + static_cast<int>(roles_.indexOf(role));
}

ActiveAudioModel::ActiveAudioModel(QObject* parent)
    : RoleListModel({"id", "name", "progress", "duration", "isPlaying", "isPinned"}, parent)
{
}

void ActiveAudioModel::playTrack(int playerId)
{
    calls << QString("play(%1)").arg(playerId);
}

void ActiveAudioModel::stopTrack(int playerId, bool isUrgent)
{
    calls << QString("stop(%1,%2)").arg(playerId).arg(isUrgent ? "true" : "false");
}

}  // namespace vell_ui_test
