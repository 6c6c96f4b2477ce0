#pragma once

#include <QColor>
#include <QCoroTask>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <optional>

class QQmlComponent;
class QQuickItem;

// What showConfirm may change; the rest keeps these defaults. Name it before
// passing it into a call inside a coroutine.
struct ConfirmDialogOptions
{
    // No cancel button at all when none.
    std::optional<QString> cancelText = QStringLiteral("取消");
    QString confirmText = QStringLiteral("确定");
    // Invalid: the theme's text-button colour.
    QColor confirmTextColor;
    // False: a tap outside leaves the dialog open.
    bool barrierDismissible = true;
    // In the call overlay layer, above the call screens, instead of over the
    // window (CustomNavigator::showCallOverlayDialog: none at once while that
    // layer is not mounted).
    bool aboveCallOverlay = false;
};

// What showInput may change; the rest keeps these defaults.
struct InputDialogOptions
{
    QString confirmText = QStringLiteral("确定");
    std::optional<QString> initialValue;
    // More than one line: Enter breaks the line instead of confirming.
    int maxLines = 1;
};

// The modal dialogs every screen asks its questions with, shown over the
// whole window (on the outermost navigator that holds `context`, the way
// bottom sheets are, also from the detail panel), behind a barrier that
// closes them with none when tapped:
//     const auto ok = co_await DialogUtils::showConfirm(page, u"删除会话"_s, u"确定删除？"_s);
//     if (ok == true) ...
// Each dialog closes itself (ModalRoute.close) with its answer. Nothing is
// shown, and the answer is none at once, when `context` is in no navigator.
// QML reaches the same helpers through the DialogUtils singleton.
class DialogUtils
{
public:
    // The longest text the input dialog takes.
    static constexpr int kInputMaxLength = 50;

    // true: confirmed (button, Enter); false: cancelled (button, Escape);
    // none: dismissed by a tap outside (or its layer went away).
    static QCoro::Task<std::optional<bool>> showConfirm(QQuickItem *context, const QString &title,
                                                        const QString &content,
                                                        const ConfirmDialogOptions &options = {});
    // The entered text trimmed of surrounding white space (it may be empty)
    // when confirmed; none when cancelled by button, Escape or a tap outside.
    static QCoro::Task<std::optional<QString>> showInput(QQuickItem *context, const QString &title,
                                                         const QString &hintText,
                                                         const InputDialogOptions &options = {});

    // The ordinary modal dialog: `builder`'s content (made with `properties`)
    // centred over the barrier; a barrier tap closes it with none only when
    // `barrierDismissible`. The task yields what the content closes it with.
    static QCoro::Task<QVariant> showDialog(QQuickItem *context, QQmlComponent *builder, bool barrierDismissible = true,
                                            const QVariantMap &properties = {});

private:
    static QCoro::Task<QVariant> showWidget(QQuickItem *context, const QString &widget, const QVariantMap &properties,
                                            bool barrierDismissible = true, bool aboveCallOverlay = false);
};
