/*
 * Turns a model's change signals into short texts that a test can compare with an expected list.
 * The constructor connects the signals to lambdas that append to `lines`, and take() hands the
 * list over and leaves it empty.
 */
#pragma once

#include <QAbstractItemModel>
#include <QObject>
#include <QStringList>

#include <utility>

// A list model's structural and data signals, one line each, in the order
// they came: "remove 1-2", "insert 0-0", "move 3->0" (the source row and the
// destination row as beginMoveRows names it), "data 4 status,isRevoked" (the
// roles by their names), "reset", "layout".
class ModelSignalRecorder
{
public:
    // Parent indexes are left out of the lines, so a change below some parent reads like one at
    // the top level.
    explicit ModelSignalRecorder(const QAbstractItemModel &model)
        : m_model(model)
    {
        using namespace Qt::StringLiterals;
        QObject::connect(&model, &QAbstractItemModel::rowsRemoved, &m_context,
                         [this](const QModelIndex &, int first, int last) { add(u"remove %1-%2"_s, first, last); });
        QObject::connect(&model, &QAbstractItemModel::rowsInserted, &m_context,
                         [this](const QModelIndex &, int first, int last) { add(u"insert %1-%2"_s, first, last); });
        // The destination is the row before which the moved row lands, counted before the move:
        // row 0 going to the end of three rows reads "move 0->3". Only the first source row is
        // written, so a block reads like a single row.
        QObject::connect(&model, &QAbstractItemModel::rowsMoved, &m_context,
                         [this](const QModelIndex &, int first, int, const QModelIndex &, int destination) {
                             add(u"move %1->%2"_s, first, destination);
                         });
        QObject::connect(&model, &QAbstractItemModel::dataChanged, &m_context,
                         [this](const QModelIndex &topLeft, const QModelIndex &bottomRight, const QList<int> &roles) {
                             // An empty role list, which in Qt means that every role may have
                             // changed, leaves the line ending in a space: "data 4 ".
                             const QHash<int, QByteArray> roleNames = m_model.roleNames();
                             QStringList names;
                             for (const int role : roles)
                                 names.append(QString::fromUtf8(roleNames.value(role)));
                             const QString rows = topLeft.row() == bottomRight.row()
                                                      ? QString::number(topLeft.row())
                                                      : u"%1-%2"_s.arg(topLeft.row()).arg(bottomRight.row());
                             lines.append(u"data "_s + rows + u' ' + names.join(u','));
                         });
        QObject::connect(&model, &QAbstractItemModel::modelReset, &m_context, [this] { lines.append(u"reset"_s); });
        QObject::connect(&model, &QAbstractItemModel::layoutChanged, &m_context, [this] { lines.append(u"layout"_s); });
    }

    // The lines so far; the recorder starts afresh.
    QStringList take() { return std::exchange(lines, {}); }

    QStringList lines;

private:
    void add(const QString &format, int a, int b) { lines.append(format.arg(a).arg(b)); }

    const QAbstractItemModel &m_model;
    // Receiver of the connections. Declared after `lines`, it is destroyed first, so no signal can
    // append to a list that is gone.
    QObject m_context;
};
