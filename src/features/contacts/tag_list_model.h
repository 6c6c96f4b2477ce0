#pragma once

#include "features/chat/keyed_rows.h"

#include <QAbstractListModel>
#include <QList>
#include <QString>
#include <QtQml/qqmlregistration.h>

// The rows of the tag overview: a tag name and the number of contacts that
// carry it, following each change row by row (rows matched by name).
//
// Roles: name, count.
class TagListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("the tag overview's controller owns it")
    Q_PROPERTY(int count READ rowTotal NOTIFY rowTotalChanged)

public:
    struct Row
    {
        QString name;
        int count = 0;

        bool operator==(const Row &) const = default;
    };

    enum Role {
        NameRole = Qt::UserRole + 1,
        CountRole,
    };
    Q_ENUM(Role)

    explicit TagListModel(QObject *parent = nullptr);
    ~TagListModel() override;

    void setRows(const QList<Row> &rows);
    const QList<Row> &rows() const { return m_rows.values(); }
    int rowTotal() const { return int(m_rows.size()); }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void rowTotalChanged();

private:
    template <typename>
    friend class KeyedRows;

    KeyedRows<Row> m_rows;
};
