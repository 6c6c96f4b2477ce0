#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;

// The rules behind the kit's count badges and tool grid, for QML
// (KitRules.badgeText(count)) and for tests without a window.
class KitRules : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    // The smallest width a tool cell of FeatureGrid gets.
    static constexpr int kFeatureCellWidth = 80;

    // What a red count badge says: the count up to 99, "99+" from 100 on,
    // and nothing (no badge) for 0 or less.
    Q_INVOKABLE static QString badgeText(int count);
    // How many columns of tools fit into `width`: one per whole 80 points, at least one.
    Q_INVOKABLE static int featureGridColumns(qreal width);

    // The process instance for QML; C++ keeps ownership.
    static KitRules *create(QQmlEngine *qmlEngine, QJSEngine *jsEngine);

private:
    KitRules() = default;
};
