#pragma once

#include <QMetaType>
#include <QString>
#include <QVariant>

// A route's name and the one arguments object it was pushed with. Pages and
// route tests (the predicates of pushNamedAndRemoveUntil) read it; a route
// pushed as a page rather than by name has an empty name.
struct RouteSettings
{
    Q_GADGET
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(QVariant arguments MEMBER arguments)

public:
    QString name;
    QVariant arguments;
};

Q_DECLARE_METATYPE(RouteSettings)
