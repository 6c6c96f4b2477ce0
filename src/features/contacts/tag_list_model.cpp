/*
 * Holds the overview's rows, keyed by tag name. setRows passes each new list to the keyed rows
 * with a comparison that names the changed roles, and data serves the name and the count.
 */
#include "features/contacts/tag_list_model.h"

TagListModel::TagListModel(QObject *parent)
    : QAbstractListModel(parent)
    , m_rows([](const Row &row) -> const QString & { return row.name; })
{
}

TagListModel::~TagListModel() = default;

void TagListModel::setRows(const QList<Row> &rows)
{
    const int before = rowTotal();
    m_rows.update(*this, rows, [](const Row &was, const Row &now, qsizetype, qsizetype) {
        // Matched rows share their name, so only the count can differ: a tag that goes from 2
        // contacts to 3 reports CountRole alone.
        return was.count == now.count ? QList<int>() : QList<int>{CountRole};
    });
    if (rowTotal() != before) emit rowTotalChanged();
}

int TagListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : rowTotal();
}

QVariant TagListModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return {};
    const Row &row = m_rows.at(index.row());
    switch (role) {
    case NameRole:
        return row.name;
    case CountRole:
        return row.count;
    default:
        return {};
    }
}

QHash<int, QByteArray> TagListModel::roleNames() const
{
    return {{NameRole, "name"}, {CountRole, "count"}};
}
