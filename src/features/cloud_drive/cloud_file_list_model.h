#pragma once

#include "core/models/cloud_file_model.h"
#include "features/chat/keyed_rows.h"

#include <QAbstractListModel>
#include <QList>
#include <QSet>
#include <QString>
#include <QtQml/qqmlregistration.h>

// The shown entries of the cloud file list. Rows follow the list they are
// handed (matched by objectId), so a page that arrives is one insert at the
// end and a filter change removes and inserts only what it must; the view
// keeps its delegates and scroll position. A folder change resets it.
//
// Roles: file (the CloudFileModel), objectId, name, type (its text form),
// isFolder, isStarred, selected, subtitle, picture (the thumbnail or image
// address a row or tile draws; empty for an icon), isVideo, iconName,
// iconColor, typeName.
class CloudFileListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("the file list's state owns it")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role {
        FileRole = Qt::UserRole + 1,
        ObjectIdRole,
        NameRole,
        TypeRole,
        IsFolderRole,
        IsStarredRole,
        SubtitleRole,
        PictureRole,
        TileImageRole,
        IsVideoRole,
        IconNameRole,
        IconColorRole,
        TypeNameRole,
        SelectedRole,
    };
    Q_ENUM(Role)

    explicit CloudFileListModel(QObject *parent = nullptr);
    ~CloudFileListModel() override;

    // Moves the rows to `files` with the fewest row signals.
    void setFiles(const QList<CloudFileModel> &files);
    // Empties the rows with one reset.
    void clear();
    // Marks the rows whose ids are in `ids`; only rows that flip change.
    void setSelectedIds(const QSet<QString> &ids);

    int count() const { return int(m_rows.size()); }
    const CloudFileModel &fileAt(int row) const { return m_rows.at(row); }
    int rowOf(const QString &objectId) const { return int(m_rows.rowOf(objectId)); }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void countChanged();

private:
    template <typename>
    friend class KeyedRows;

    QVariant roleValue(const CloudFileModel &file, int role) const;

    KeyedRows<CloudFileModel> m_rows;
    QSet<QString> m_selected;
};
