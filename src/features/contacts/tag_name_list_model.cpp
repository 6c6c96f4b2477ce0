/*
 * Shows tag names as rows whose key is the name itself. setNames replaces the list and setSelected
 * the selection; the two are kept apart, and data combines them by looking each name up in the
 * selected list.
 */
#include "features/contacts/tag_name_list_model.h"

#include "features/contacts/tag_rules.h"

TagNameListModel::TagNameListModel(QObject *parent)
    : QAbstractListModel(parent)
    , m_rows([](const QString &name) -> const QString & { return name; })
{
}

TagNameListModel::~TagNameListModel() = default;

void TagNameListModel::setNames(const QStringList &names, const QHash<QString, QString> &renamed)
{
    const int before = rowTotal();
    m_rows.update(
        *this, names,
        [](const QString &was, const QString &now, qsizetype, qsizetype) {
            // The names differ only when a rename keeps its row. Selected and addsTag are both
            // worked out from the name, so they are reported along with it.
            return was == now ? QList<int>() : QList<int>{NameRole, SelectedRole, AddsTagRole};
        },
        renamed);
    if (rowTotal() != before) emit rowTotalChanged();
}

void TagNameListModel::setSelected(const QStringList &selected)
{
    // The first lambda reads the role from m_selected, the second replaces m_selected. The
    // assignment must stay inside the second, so that the first can give the old answer before it
    // and the new one after.
    m_rows.changeRole(
        *this, SelectedRole, [this](const QString &name) { return m_selected.contains(name); },
        [&] { m_selected = selected; });
}

int TagNameListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : rowTotal();
}

QVariant TagNameListModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return {};
    const QString &name = m_rows.at(index.row());
    switch (role) {
    case NameRole:
        return name;
    case SelectedRole:
        return m_selected.contains(name);
    case AddsTagRole:
        // Compared by text alone, so the flag follows the name wherever it comes from.
        return name == TagRules::addTagText();
    default:
        return {};
    }
}

QHash<int, QByteArray> TagNameListModel::roleNames() const
{
    return {{NameRole, "name"}, {SelectedRole, "selected"}, {AddsTagRole, "addsTag"}};
}
