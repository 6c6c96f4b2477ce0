#pragma once

#include <QCoro/QCoroQmlTask>
#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <QVariant>

class QJSEngine;
class QQmlComponent;
class QQmlEngine;
class QQuickItem;

// The one modal sheet of the client for action menus, pickers and small
// forms: a drag handle, an optional title and a scrolling body, at most 90 %
// of the window high, over the whole window (the outermost navigator that
// holds `context`, also when `context` sits in the detail panel). The task
// yields the value the body closes it with (ModalRoute.close(value)), or none
// when it is dismissed (a tap outside, a drag down); none at once when
// `context` is in no navigator.
//
// `isScrollControlled` is accepted and not used: the sheet always takes the
// height its content needs, up to the cap.
QCoro::Task<QVariant> showSimpleBottomSheet(QQuickItem *context, QQmlComponent *builder, const QString &title = {},
                                            bool isScrollControlled = false);
QCoro::Task<QVariant> showCustomBottomSheet(QQuickItem *context, QQmlComponent *builder, bool isScrollControlled,
                                            const QString &title);

// The bottom-sheet helpers for QML:
//     BottomSheetUtils.showSimpleBottomSheet(page, menu, "选择").then(choice => ...)
class BottomSheetUtils : public QObject
{
    Q_OBJECT
    Q_MOC_INCLUDE(<QQmlComponent>)
    Q_MOC_INCLUDE(<QQuickItem>)
    QML_ELEMENT
    QML_SINGLETON

public:
    static BottomSheetUtils *create(QQmlEngine *, QJSEngine *);

    Q_INVOKABLE QCoro::QmlTask showSimpleBottomSheet(QQuickItem *context, QQmlComponent *builder,
                                                     const QString &title = {}, bool isScrollControlled = false);
    Q_INVOKABLE QCoro::QmlTask showCustomBottomSheet(QQuickItem *context, QQmlComponent *builder,
                                                     bool isScrollControlled, const QString &title);

private:
    BottomSheetUtils();

    // The engine that last looked the singleton up; results are handed to it while it exists.
    QPointer<QJSEngine> m_engine;
};
