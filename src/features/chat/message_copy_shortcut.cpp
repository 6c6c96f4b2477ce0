#include "features/chat/message_copy_shortcut.h"

#include "features/chat/widgets/message_types/text_message_hover_registry.h"
#include "shared/constants/theme_extensions.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QQuickWindow>

using namespace Qt::StringLiterals;

MessageCopyShortcut::MessageCopyShortcut(QQuickItem *parent)
    : QQuickItem(parent)
{
    QCoreApplication::instance()->installEventFilter(this);
}

MessageCopyShortcut::~MessageCopyShortcut()
{
    QCoreApplication::instance()->removeEventFilter(this);
}

bool MessageCopyShortcut::isEditingText(QWindow *window)
{
    // The item the key goes to: the window's focused item, whether or not the
    // desktop counts the window as active.
    const auto *quickWindow = qobject_cast<QQuickWindow *>(window);
    QObject *focus = quickWindow ? quickWindow->activeFocusItem() : QGuiApplication::focusObject();
    if (!focus) return false;
    // Text inputs and editors: they have a cursor and may be read-only.
    const QVariant readOnly = focus->property("readOnly");
    return readOnly.isValid() && !readOnly.toBool() && focus->property("cursorPosition").isValid();
}

bool MessageCopyShortcut::eventFilter(QObject *watched, QEvent *event)
{
    // Every key press reaches the filter once per receiver on its way; only the window's counts.
    if (event->type() != QEvent::KeyPress || !qobject_cast<QWindow *>(watched)) return false;
    const auto *key = static_cast<QKeyEvent *>(event);
    if (key->key() != Qt::Key_C) return false;
    const Qt::KeyboardModifiers modifiers = key->modifiers();
    if (!(modifiers & (Qt::ControlModifier | Qt::MetaModifier))) return false;
    if (modifiers & (Qt::ShiftModifier | Qt::AltModifier)) return false;
    if (isEditingText(static_cast<QWindow *>(watched))) return false;
    const QString text = TextMessageHoverRegistry::instance().hoveredText();
    if (text.isEmpty()) return false;
    QGuiApplication::clipboard()->setText(text);
    if (window()) ThemeExtensions::instance().showSuccessSnackBar(this, u"消息已复制"_s);
    return true;
}
