#pragma once

#include "features/chat/keyed_rows.h"

#include <QAbstractListModel>
#include <QList>
#include <QString>
#include <QtQml/qqmlregistration.h>

// One row of the forward picker's list: a section header, the file-transfer
// row, a contact, a conversation, or the text a section shows when nothing
// in it matches.
struct ForwardRow
{
    enum class Kind { header, fileTransfer, user, conversation, empty };

    // Unique in the list: "section:<name>", "file", "user:<id>",
    // "conversation:<id>", "empty:<name>".
    QString key;
    Kind kind = Kind::user;
    QString title;
    // A contact's signature, a conversation's last message.
    QString subtitle;
    QString avatar;
    // What the avatar shows without a picture.
    QString avatarName;
    bool selected = false;
    // Headers: whether the section shows its rows.
    bool expanded = false;

    bool operator==(const ForwardRow &) const = default;
};

// The forward picker's rows, as its controller hands them over after every
// change; matched by key, so the list keeps its place while the chat store
// changes under it.
//
// Roles: key, kind ("header", "fileTransfer", "user", "conversation",
// "empty"), title, subtitle, avatar, avatarName, selected, expanded.
class ForwardSelectionModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The forward picker's controller owns its rows")

public:
    enum Role {
        KeyRole = Qt::UserRole + 1,
        KindRole,
        TitleRole,
        SubtitleRole,
        AvatarRole,
        AvatarNameRole,
        SelectedRole,
        ExpandedRole,
    };

    explicit ForwardSelectionModel(QObject *parent = nullptr);
    ~ForwardSelectionModel() override;

    void setRows(const QList<ForwardRow> &rows);
    const QList<ForwardRow> &rows() const { return m_rows.values(); }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    template <typename>
    friend class KeyedRows;

    static const QString &keyOf(const ForwardRow &row) { return row.key; }
    static QVariant roleValue(const ForwardRow &row, int role);

    KeyedRows<ForwardRow> m_rows{&ForwardSelectionModel::keyOf};
};
