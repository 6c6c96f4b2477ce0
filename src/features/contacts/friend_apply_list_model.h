#pragma once

#include "core/models/contact_model.h"
#include "core/models/contact_request_model.h"
#include "features/chat/keyed_rows.h"

#include <QAbstractListModel>
#include <QList>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

// One friend-request row: the request, and what its rules read besides it
// (the signed-in user, the contact stored for its sender, the row's call).
struct FriendApplyRow
{
    ContactRequestModel request;
    QString currentUserId;
    std::optional<ContactModel> storedSender;
    // An accept or reject of this row is running.
    bool processing = false;

    bool operator==(const FriendApplyRow &) const = default;
};

// The friend requests of the contact store in its order (newest update
// first), following it row by row (rows matched by the request's id), so a
// request that arrives or changes moves or redraws one row.
//
// Roles: request (the ContactRequestModel), requestId, contact (what a tap
// opens), title, avatar, time (the update time as a friendly text), message
// (the last greeting), hasMore, statusText, showButtons, processing.
class FriendApplyListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("the friend-request page's controller owns it")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role {
        RequestRole = Qt::UserRole + 1,
        RequestIdRole,
        ContactRole,
        TitleRole,
        AvatarRole,
        TimeRole,
        MessageRole,
        HasMoreRole,
        StatusTextRole,
        ShowButtonsRole,
        ProcessingRole,
    };
    Q_ENUM(Role)

    explicit FriendApplyListModel(QObject *parent = nullptr);
    ~FriendApplyListModel() override;

    void setRows(const QList<FriendApplyRow> &rows);

    int count() const { return int(m_rows.size()); }
    // The row of the request `requestId`, or -1.
    int rowOf(const QString &requestId) const { return int(m_rows.rowOf(requestId)); }
    const FriendApplyRow &rowAt(int row) const { return m_rows.at(row); }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void countChanged();

private:
    template <typename>
    friend class KeyedRows;

    static QVariant roleValue(const FriendApplyRow &row, int role);

    KeyedRows<FriendApplyRow> m_rows;
};
