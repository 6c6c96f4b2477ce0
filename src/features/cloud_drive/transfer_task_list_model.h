#pragma once

#include "features/cloud_drive/transfer_task_model.h"

#include <QAbstractListModel>
#include <QList>
#include <QtQml/qqmlregistration.h>

// One of TransferProvider's record lists, for the views: rows come and go by
// inserts and removes, a changed record is one dataChanged.
class TransferTaskListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("TransferProvider owns its lists")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role {
        TaskIdRole = Qt::UserRole + 1,
        TypeRole,       // "upload" or "download"
        StatusRole,     // the TransferStatus value
        StatusNameRole, // its name
        FileNameRole,
        FileSizeRole,
        ProgressRole,
        ErrorMessageRole, // "" for none
        CreatedAtRole,
        CompletedAtRole, // invalid for none
        UrlRole,
        SavePathRole,
        ParentIdRole,
        DownloadCountRole,
        IsSharedRole,
        ShareUrlRole,
    };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return int(m_tasks.size()); }
    const QList<TransferTaskModel> &tasks() const { return m_tasks; }
    const TransferTaskModel &at(int row) const { return m_tasks.at(row); }
    // The first row whose taskId is `taskId`, or -1.
    int indexOf(const QString &taskId) const;
    // The first row with `status`, or -1.
    int firstWithStatus(TransferStatus status) const;

    // The whole list at once (a load from the server).
    void setTasks(QList<TransferTaskModel> tasks);
    void prepend(const TransferTaskModel &task);
    // dataChanged for the row when the record differs.
    void replace(int row, const TransferTaskModel &task);
    void removeAt(int row);

signals:
    void countChanged();

private:
    QList<TransferTaskModel> m_tasks;
};
