#pragma once

#include <QCoro/QCoroQmlTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <QVariantMap>

class QJSEngine;
class QQmlComponent;
class QQmlEngine;
class QQuickItem;

// DialogUtils for QML, over the C++ helpers of the same name:
//     DialogUtils.showConfirm(page, "删除标签", "确定删除？", {confirmTextColor: "#F56C6C"})
//         .then(ok => { if (ok === true) ... })
//     DialogUtils.showInput(page, "修改备注", "请输入备注", {initialValue: remark}).then(text => ...)
// The answer is true / false / text, or undefined for none. An option left
// out keeps its default; {cancelText: null} gives a confirm dialog without
// a cancel button.
class DialogUtilsQml : public QObject
{
    Q_OBJECT
    Q_MOC_INCLUDE(<QQmlComponent>)
    Q_MOC_INCLUDE(<QQuickItem>)
    QML_NAMED_ELEMENT(DialogUtils)
    QML_SINGLETON

public:
    static DialogUtilsQml *create(QQmlEngine *engine, QJSEngine *);

    // options: cancelText, confirmText, confirmTextColor.
    Q_INVOKABLE QCoro::QmlTask showConfirm(QQuickItem *context, const QString &title, const QString &content,
                                           const QVariantMap &options = {});
    // options: confirmText, initialValue, maxLines.
    Q_INVOKABLE QCoro::QmlTask showInput(QQuickItem *context, const QString &title, const QString &hintText,
                                         const QVariantMap &options = {});
    // A dialog of the caller's own (a ConfirmDialog, a SuccessDialog) made
    // from `builder`; it answers what its content closes it with.
    Q_INVOKABLE QCoro::QmlTask showDialog(QQuickItem *context, QQmlComponent *builder, bool barrierDismissible = true,
                                          const QVariantMap &properties = {});

private:
    DialogUtilsQml();

    // The engine that last looked the singleton up; answers are handed to it while it exists.
    QPointer<QJSEngine> m_engine;
};
