#pragma once

#include <QVariant>
#include <QVariantMap>

// What a navigator shows for a route: the page's QML source (a QUrl or a
// QQmlComponent*) and the initial properties the page is created with.
struct RoutePage
{
    QVariant source;
    QVariantMap properties;
};
