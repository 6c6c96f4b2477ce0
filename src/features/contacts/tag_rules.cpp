/*
 * Pure functions over names and contacts, with no state beyond two fixed texts. belongsTo decides
 * membership, and both countOf and membersOf go through it, so a tag's count matches the length of
 * its contact list. A drag takes two steps: dropPosition turns a pointer height into a position,
 * and reordered applies it.
 */
#include "features/contacts/tag_rules.h"

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

const QString &TagRules::untaggedName()
{
    static const QString name = u"未设置标签"_s;
    return name;
}

const QString &TagRules::addTagText()
{
    static const QString text = u"添加标签"_s;
    return text;
}

bool TagRules::belongsTo(const ContactModel &contact, const QString &tag)
{
    if (!contact.tags) return false;
    // Tested before the lookup, so a contact whose own list holds this very text is still not
    // untagged.
    if (tag == untaggedName()) return contact.tags->isEmpty();
    return contact.tags->contains(tag);
}

int TagRules::countOf(const QList<ContactModel> &contacts, const QString &tag)
{
    return int(std::count_if(contacts.cbegin(), contacts.cend(),
                             [&](const ContactModel &contact) { return belongsTo(contact, tag); }));
}

QList<ContactModel> TagRules::membersOf(const QList<ContactModel> &contacts, const QString &tag)
{
    QList<ContactModel> members;
    for (const ContactModel &contact : contacts)
        if (belongsTo(contact, tag)) members.append(contact);
    return members;
}

QStringList TagRules::overviewNames(const QStringList &catalogue)
{
    return QStringList{untaggedName()} + catalogue;
}

bool TagRules::acceptsNew(const QStringList &names, const std::optional<QString> &answer)
{
    return answer && !answer->isEmpty() && !names.contains(*answer);
}

QStringList TagRules::reordered(QStringList names, int from, int to)
{
    if (from < 0 || from >= names.size() || to < 0 || to > names.size()) return names;
    const QString moved = names.takeAt(from);
    // Taking the row out moved the later ones up by one. Moving 0 to 2 in A, B, C leaves B, C and
    // inserts at 1, giving B, A, C.
    names.insert(to > from ? to - 1 : to, moved);
    return names;
}

int TagRules::dropPosition(int from, int count, qreal centreY, qreal rowHeight)
{
    // Returning the row's own position makes the drop change nothing.
    if (count <= 0 || rowHeight <= 0) return from;
    // Rows other than the dragged one whose centre lies above the dragged centre.
    int above = 0;
    // Three rows 40 high have their centres at 20, 60 and 100. Row 0 let go at 70 has passed only
    // row 1, so above is 1 and, being greater than from, gives position 2.
    for (int row = 0; row < count; ++row)
        if (row != from && (row + 0.5) * rowHeight < centreY) ++above;
    // Counted without the dragged row; positions after it count it too.
    return above > from ? above + 1 : above;
}

QStringList TagRules::toggled(QStringList selected, const QString &name)
{
    const qsizetype at = selected.indexOf(name);
    if (at >= 0)
        selected.removeAt(at);
    else
        selected.append(name);
    return selected;
}
