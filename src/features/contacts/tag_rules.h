#pragma once

#include "core/models/contact_model.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The rules of contact tags, without a window: who belongs to a tag, the
// overview's rows, the names the pages accept, the drag reorder and the
// picker's toggle. The catalogue (the user's ordered names) and a contact's
// own list are separate: nothing here changes one from the other.
struct TagRules
{
    // The first row of the overview: contacts whose tag list is present and
    // empty. It is never stored in the catalogue.
    static const QString &untaggedName();
    // The picker's add chip; a catalogue name equal to it is drawn as one.
    static const QString &addTagText();

    // Membership by name alone: the untagged name takes the contacts with an
    // empty list, any other name those whose list holds it. A contact
    // without a list belongs to no tag at all.
    static bool belongsTo(const ContactModel &contact, const QString &tag);
    static int countOf(const QList<ContactModel> &contacts, const QString &tag);
    // The contacts of `tag`, in the order given.
    static QList<ContactModel> membersOf(const QList<ContactModel> &contacts, const QString &tag);
    // The overview's names: the untagged name, then the catalogue in order.
    static QStringList overviewNames(const QStringList &catalogue);

    // A dialog's answer that may join `names`: not cancelled, not empty, not
    // held yet (compared exactly).
    static bool acceptsNew(const QStringList &names, const std::optional<QString> &answer);

    // `names` with the row at `from` dropped at position `to`, counted in the
    // list before the move (0 to size): taken out and put back at `to`, or at
    // `to` − 1 when `to` lies after `from`. Positions out of range change nothing.
    static QStringList reordered(QStringList names, int from, int to);
    // The drop position of row `from` of `count` equal rows `rowHeight` high
    // whose centre was let go at `centreY` (in the list's coordinates).
    static int dropPosition(int from, int count, qreal centreY, qreal rowHeight);

    // The picker's tap: a selected name loses its first occurrence, any other
    // is appended.
    static QStringList toggled(QStringList selected, const QString &name);
};
