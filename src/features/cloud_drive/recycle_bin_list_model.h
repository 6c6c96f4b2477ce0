#pragma once

#include "core/models/cloud_file_model.h"

#include <QAbstractListModel>
#include <QList>
#include <QtQml/qqmlregistration.h>

// The deleted entries the recycle bin shows, in the server's order. Roles:
// objectId, name, iconName and iconColor (the bin's type table), timeText
// ("删除于 " and the relative time, read from the clock as the row is
// drawn) and sizeText ("" at size 0). A load replaces the whole list.
class RecycleBinListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by RecycleBinPageState")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role {
        ObjectIdRole = Qt::UserRole + 1,
        NameRole,
        IconNameRole,
        IconColorRole,
        TimeTextRole,
        SizeTextRole,
    };
    Q_ENUM(Role)

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return int(m_files.size()); }
    const QList<CloudFileModel> &files() const { return m_files; }
    void setFiles(QList<CloudFileModel> files);

signals:
    void countChanged();

private:
    QList<CloudFileModel> m_files;
};
