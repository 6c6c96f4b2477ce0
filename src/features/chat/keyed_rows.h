#pragma once

#include <QHash>
#include <QList>
#include <QModelIndex>
#include <QString>

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

namespace KeyedRowWalk {
// What the row walk does with each position of the new list.
enum class Placement : char {
    insert, // a value the model does not hold yet
    stay,   // held, and already in order with the other staying rows
    move,   // held, but out of order: moved once, straight to its place
};

// Marks as `stay` the rows of the longest run of `targets` (new positions of
// the held rows, in row order) that is already ascending: every other held
// row must move, and no smaller set of moves sorts them.
void markStayingRows(const QList<qsizetype> &targets, std::vector<Placement> &placements);

// Whether two keys are equal; a key copied from the other (the usual case,
// the owner's list being a copy of the one before) is told at once.
inline bool sameKey(const QString &a, const QString &b)
{
    return a.size() == b.size() && (a.constData() == b.constData() || a == b);
}
} // namespace KeyedRowWalk

// The roles of a row whose value changed: `valueRole` (the whole value, which
// differs somewhere), then each role from `firstRole` to `lastRole` for which
// `differs(role)` holds.
template <typename Differs>
QList<int> changedRowRoles(int valueRole, int firstRole, int lastRole, Differs differs)
{
    QList<int> roles{valueRole};
    for (int role = firstRole; role <= lastRole; ++role)
        if (differs(role)) roles.append(role);
    return roles;
}

// The rows of a list model that shows a list its owner hands over whole after
// every change, rows matched by a key (an id). `update` turns the difference
// into the fewest row signals: removals, insertions (consecutive new rows in
// one block), single-row moves (as few as keep the others in place), then one
// dataChanged per row naming the roles that changed. So a view keeps its
// scroll position and its delegates while the list changes under it.
//
// The model declares `template <typename> friend class KeyedRows;` so that
// the rows can send its row signals.
template <typename T>
class KeyedRows
{
public:
    using KeyOf = const QString &(*)(const T &);

    explicit KeyedRows(KeyOf keyOf)
        : m_keyOf(keyOf)
    {
    }

    qsizetype size() const { return m_rows.size(); }
    const T &at(qsizetype row) const { return *m_rows.at(row); }
    // The value of `row`; none outside the rows.
    std::optional<T> valueAt(qsizetype row) const
    {
        if (row < 0 || row >= m_rows.size()) return std::nullopt;
        return *m_rows.at(row);
    }
    // The values in row order, as last handed over.
    const QList<T> &values() const { return m_values; }
    // The row holding this key, or -1.
    qsizetype rowOf(const QString &key) const
    {
        for (qsizetype row = 0; row < m_rows.size(); ++row)
            if (m_keyOf(*m_rows.at(row)) == key) return row;
        return -1;
    }

    // Replaces every row with one model reset.
    template <typename Model>
    void reset(Model &model, const QList<T> &values)
    {
        model.beginResetModel();
        assign(values);
        model.endResetModel();
    }

    // Moves the model's rows to `next`. A held row whose key left the list
    // and that `renamed` maps to another key is matched under that one. Once every row is in place,
    // `changedRoles(before, after, oldRow, row)` names the roles that changed
    // of each row held before and after (`oldRow` its row in `values()`,
    // which still answers the previous list then), nothing for none. A list
    // that holds one key twice cannot be matched by key: its later copies are
    // new rows, so the rows still end up as the list. A list that shares its
    // data with the rows emits nothing.
    template <typename Model, typename ChangedRoles>
    void update(Model &model, const QList<T> &next, ChangedRoles changedRoles,
                const QHash<QString, QString> &renamed = {})
    {
        using KeyedRowWalk::Placement;
        // Owners notify far more often than their list changes; the list
        // then still shares its data with the rows.
        if (next.constData() == m_values.constData() && next.size() == m_values.size()) return;
        const qsizetype count = next.size();
        const qsizetype held = m_rows.size();
        if (held > 0 && count >= held && holdsRowsInPlace(next)) {
            appendRows(model, next, changedRoles);
            return;
        }
        std::vector<Placement> placements(size_t(count), Placement::insert);
        std::vector<qsizetype> targetOfRow(size_t(held), -1);
        const auto place = [&](qsizetype row, qsizetype target) {
            placements[size_t(target)] = Placement::move;
            targetOfRow[size_t(row)] = target;
        };
        // Rows that keep their place at either end need no lookup: the usual
        // change (new rows at the top, a page at the end) is at one end.
        qsizetype prefix = 0;
        while (prefix < std::min(held, count) &&
               KeyedRowWalk::sameKey(m_keyOf(*m_rows.at(prefix)), m_keyOf(next.at(prefix)))) {
            place(prefix, prefix);
            ++prefix;
        }
        qsizetype suffix = 0;
        while (suffix < std::min(held, count) - prefix &&
               KeyedRowWalk::sameKey(m_keyOf(*m_rows.at(held - 1 - suffix)), m_keyOf(next.at(count - 1 - suffix)))) {
            place(held - 1 - suffix, count - 1 - suffix);
            ++suffix;
        }

        // The rows between are found by key. Held rows whose key left go, as
        // do later copies of a key held twice. A renamed row is matched after
        // the others, so that a row already holding its new key keeps it.
        QHash<QString, qsizetype> targetOf;
        targetOf.reserve(count - prefix - suffix);
        for (qsizetype target = count - suffix - 1; target >= prefix; --target)
            targetOf.insert(m_keyOf(next.at(target)), target); // the first copy wins
        const auto match = [&](qsizetype row, const QString &key) {
            const auto found = targetOf.constFind(key);
            if (found != targetOf.cend() && placements[size_t(*found)] == Placement::insert) place(row, *found);
        };
        for (qsizetype row = prefix; row < held - suffix; ++row)
            match(row, m_keyOf(*m_rows.at(row)));
        for (qsizetype row = prefix; row < held - suffix && !renamed.isEmpty(); ++row) {
            const auto newKey = renamed.constFind(m_keyOf(*m_rows.at(row)));
            if (targetOfRow[size_t(row)] < 0 && newKey != renamed.cend()) match(row, *newKey);
        }
        // `targets` follows the rows: where each one goes.
        QList<qsizetype> targets;
        targets.reserve(std::min(count, held));
        for (const qsizetype target : targetOfRow)
            if (target >= 0) targets.append(target);
        for (qsizetype end = held; end > 0;) {
            if (targetOfRow[size_t(end - 1)] >= 0) {
                --end;
                continue;
            }
            qsizetype first = end - 1;
            while (first > 0 && targetOfRow[size_t(first - 1)] < 0)
                --first;
            model.beginRemoveRows({}, int(first), int(end - 1));
            m_rows.remove(first, end - first);
            model.endRemoveRows();
            end = first;
        }

        // Walk the new order. `cursor` is the row right after the one placed
        // last: staying rows are found at or after it (only rows that still
        // have to move lie between), moving rows are moved to it, new ones
        // inserted there.
        KeyedRowWalk::markStayingRows(targets, placements);
        qsizetype cursor = 0;
        for (qsizetype target = 0; target < count;) {
            switch (placements[size_t(target)]) {
            case Placement::insert: {
                qsizetype last = target;
                while (last + 1 < count && placements[size_t(last + 1)] == Placement::insert)
                    ++last;
                model.beginInsertRows({}, int(cursor), int(cursor + last - target));
                m_rows.insert(cursor, last - target + 1, nullptr);
                targets.insert(cursor, last - target + 1, 0);
                for (qsizetype i = target; i <= last; ++i, ++cursor) {
                    m_rows[cursor] = &next.at(i);
                    targets[cursor] = i;
                }
                model.endInsertRows();
                target = last + 1;
                continue;
            }
            case Placement::stay:
                while (targets.at(cursor) != target)
                    ++cursor;
                ++cursor;
                break;
            case Placement::move: {
                const qsizetype from = targets.indexOf(target);
                if (from == cursor) {
                    ++cursor;
                    break;
                }
                model.beginMoveRows({}, int(from), int(from), {}, int(cursor));
                // Rows after it shift up when it moves down: the cursor then
                // already points past it.
                const qsizetype to = from > cursor ? cursor++ : cursor - 1;
                m_rows.move(from, to);
                targets.move(from, to);
                model.endMoveRows();
                break;
            }
            }
            ++target;
        }
        Q_ASSERT(m_rows.size() == count);

        // Every row is in place and a held one still points at its previous
        // value: compare.
        QList<std::pair<int, QList<int>>> changes;
        for (qsizetype row = 0; row < count; ++row) {
            if (placements[size_t(row)] == Placement::insert) continue;
            const T &before = *m_rows.at(row);
            QList<int> roles = changedRoles(before, next.at(row), qsizetype(&before - m_values.constData()), row);
            if (!roles.isEmpty()) changes.append({int(row), std::move(roles)});
        }
        assign(next);
        for (const auto &[row, roles] : std::as_const(changes))
            emit model.dataChanged(model.index(row), model.index(row), roles);
    }

    // The owner's list kept the held rows, unchanged and in place, as its
    // first `kept` values and grew after them (an older page): only the last
    // held row, whose older neighbour is new, is compared, and the rows'
    // values grow by the new ones. False, with nothing done, when the held
    // rows are not those `kept` values: the caller then updates.
    template <typename Model, typename ChangedRoles>
    bool appendAfterKept(Model &model, const QList<T> &next, qsizetype kept, ChangedRoles changedRoles)
    {
        const qsizetype held = m_rows.size();
        const qsizetype count = next.size();
        if (held == 0 || kept != held || count < held) return false;
        if (!KeyedRowWalk::sameKey(m_keyOf(*m_rows.at(0)), m_keyOf(next.at(0))) ||
            !KeyedRowWalk::sameKey(m_keyOf(*m_rows.at(held - 1)), m_keyOf(next.at(held - 1))))
            return false;
        if (count == held) return true;
        const QList<int> seamRoles = changedRoles(*m_rows.at(held - 1), next.at(held - 1), held - 1, held - 1);
        model.beginInsertRows({}, int(held), int(count - 1));
        const T *before = m_values.constData();
        m_values.append(next.sliced(held));
        // Growing may move the values: the rows then point at them afresh.
        const qsizetype from = m_values.constData() == before ? held : 0;
        m_rows.resize(count);
        for (qsizetype row = from; row < count; ++row)
            m_rows[row] = &m_values.at(row);
        model.endInsertRows();
        if (!seamRoles.isEmpty())
            emit model.dataChanged(model.index(int(held - 1)), model.index(int(held - 1)), seamRoles);
        return true;
    }

    // Runs `change` (which changes what `valueOf(value)` answers), then emits
    // dataChanged of `role` for each row whose value it changed.
    template <typename Model, typename ValueOf, typename Change>
    void changeRole(Model &model, int role, ValueOf valueOf, Change change)
    {
        std::vector<decltype(valueOf(std::declval<const T &>()))> before;
        before.reserve(size_t(m_rows.size()));
        for (const T *value : std::as_const(m_rows))
            before.push_back(valueOf(*value));
        change();
        for (qsizetype row = 0; row < m_rows.size(); ++row) {
            if (valueOf(*m_rows.at(row)) == before.at(size_t(row))) continue;
            emit model.dataChanged(model.index(int(row)), model.index(int(row)), {role});
        }
    }

private:
    // Whether `next` begins with the held rows' keys, in row order.
    bool holdsRowsInPlace(const QList<T> &next) const
    {
        for (qsizetype row = 0; row < m_rows.size(); ++row)
            if (!KeyedRowWalk::sameKey(m_keyOf(*m_rows.at(row)), m_keyOf(next.at(row)))) return false;
        return true;
    }

    // The usual change of a long list: the held rows in place, perhaps
    // changed, and new ones after them (an older page). The rows' values
    // grow by the new ones instead of taking the owner's list: neither list
    // is then shared with the other, so neither is copied whole when its
    // owner adds to it.
    template <typename Model, typename ChangedRoles>
    void appendRows(Model &model, const QList<T> &next, ChangedRoles changedRoles)
    {
        const qsizetype held = m_rows.size();
        const qsizetype count = next.size();
        QList<std::pair<int, QList<int>>> changes;
        for (qsizetype row = 0; row < held; ++row) {
            QList<int> roles = changedRoles(*m_rows.at(row), next.at(row), row, row);
            if (!roles.isEmpty()) changes.append({int(row), std::move(roles)});
        }
        if (count > held) model.beginInsertRows({}, int(held), int(count - 1));
        m_values.append(next.sliced(held));
        for (const auto &change : std::as_const(changes))
            m_values[change.first] = next.at(change.first);
        // Growing (or a first write to a shared list) may move the values:
        // the rows point at them afresh.
        m_rows.resize(count);
        for (qsizetype row = 0; row < count; ++row)
            m_rows[row] = &m_values.at(row);
        if (count > held) model.endInsertRows();
        for (const auto &[row, roles] : std::as_const(changes))
            emit model.dataChanged(model.index(row), model.index(row), roles);
    }

    // Takes the list as the rows' values.
    void assign(const QList<T> &values)
    {
        // Shares the owner's list; only read from here on, so the row
        // pointers stay valid.
        m_values = values;
        m_rows.resize(m_values.size());
        for (qsizetype row = 0; row < m_values.size(); ++row)
            m_rows[row] = &m_values.at(row);
    }

    KeyOf m_keyOf;
    QList<T> m_values;
    // The rows. During `update` they point into the previous list and the
    // new one, so that moving a row moves a pointer.
    QList<const T *> m_rows;
};
