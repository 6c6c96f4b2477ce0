#pragma once

#include "core/models/announcement_model.h"

#include <QAbstractListModel>
#include <QList>
#include <QSet>
#include <QString>

// The cards of the announcement list, one row per announcement in the
// server's order, with the texts each card shows already made.
class AnnouncementListModel : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Role {
        ObjectIdRole = Qt::UserRole + 1,
        TitleRole,
        // The body as one line of plain text.
        ExcerptRole,
        // The time chip: empty without a time.
        TimeTextRole,
        TimeIsTodayRole,
        AttachmentSummaryRole,
        // Addressed to every member (else to departments).
        ForAllRole,
        TargetTextRole,
        IsReadRole,
        // "MM-dd HH:mm 已读" for a read item with a read time, else empty.
        ReadTextRole,
        // Its mark-read request is under way.
        MarkingRole,
    };
    Q_ENUM(Role)

    explicit AnnouncementListModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const QList<AnnouncementItem> &items() const { return m_items; }
    void setItems(const QList<AnnouncementItem> &items);
    void append(const QList<AnnouncementItem> &items);
    // Every row of `objectId` removed.
    void remove(const QString &objectId);
    // Every row of `objectId` read at `time`.
    void markRead(const QString &objectId, const IsoDateTime &time);
    void setMarking(const QString &objectId, bool marking);
    bool isMarking(const QString &objectId) const { return m_marking.contains(objectId); }

private:
    void rowsChanged(const QString &objectId, const QList<int> &roles);

    QList<AnnouncementItem> m_items;
    QSet<QString> m_marking;
};
