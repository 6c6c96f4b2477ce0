#pragma once

#include "features/chat/keyed_rows.h"

#include <QAbstractListModel>
#include <QHash>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

// A list of tag names as rows: the management page's working list and the
// picker's chips. Each new list is matched to the rows by name, so an
// addition is one insertion, a deletion one removal, a drag one move and a
// rename one changed row.
//
// Roles: name, selected (held in the selected list), addsTag (the name reads
// as the picker's add chip).
class TagNameListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("a tag page's controller owns it")
    Q_PROPERTY(int count READ rowTotal NOTIFY rowTotalChanged)

public:
    enum Role {
        NameRole = Qt::UserRole + 1,
        SelectedRole,
        AddsTagRole,
    };
    Q_ENUM(Role)

    explicit TagNameListModel(QObject *parent = nullptr);
    ~TagNameListModel() override;

    // `renamed` maps a name that left to the one that took its row.
    void setNames(const QStringList &names, const QHash<QString, QString> &renamed = {});
    void setSelected(const QStringList &selected);
    const QStringList &names() const { return m_rows.values(); }
    int rowTotal() const { return int(m_rows.size()); }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void rowTotalChanged();

private:
    template <typename>
    friend class KeyedRows;

    KeyedRows<QString> m_rows;
    QStringList m_selected;
};
