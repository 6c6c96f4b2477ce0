#pragma once

#include <QColor>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;

// Where a drive icon's shared picture is (CloudIconProvider); the engine's
// first use installs the provider.
class CloudIcons : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    static CloudIcons *create(QQmlEngine *engine, QJSEngine *);

    // The picture of SVG path data `pathData` stroked in `color` for an icon
    // `side` units square, drawn at the primary screen's pixel ratio; empty
    // for no path.
    Q_INVOKABLE QUrl source(const QString &pathData, const QColor &color, qreal side) const;

private:
    explicit CloudIcons(qreal devicePixelRatio) : m_devicePixelRatio(devicePixelRatio) {}

    qreal m_devicePixelRatio = 1;
};
