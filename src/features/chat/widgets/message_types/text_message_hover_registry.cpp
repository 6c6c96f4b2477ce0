/*
 * Keeps one hovered text for the whole process and signals only when it really changes. Every
 * engine gets the same static object, so enter() and exit() from different views act on one value.
 */
#include "features/chat/widgets/message_types/text_message_hover_registry.h"

#include <QJSEngine>

TextMessageHoverRegistry::TextMessageHoverRegistry()
{
    // Stops a QML engine from deleting the static instance.
    QJSEngine::setObjectOwnership(this, QJSEngine::CppOwnership);
}

TextMessageHoverRegistry &TextMessageHoverRegistry::instance()
{
    static TextMessageHoverRegistry registry;
    return registry;
}

TextMessageHoverRegistry *TextMessageHoverRegistry::create(QQmlEngine *, QJSEngine *)
{
    return &instance();
}

void TextMessageHoverRegistry::enter(const QString &text)
{
    if (text.isEmpty() || text == m_hoveredText) return;
    m_hoveredText = text;
    emit hoveredTextChanged();
}

void TextMessageHoverRegistry::exit(const QString &text)
{
    if (m_hoveredText.isEmpty() || m_hoveredText != text) return;
    m_hoveredText.clear();
    emit hoveredTextChanged();
}
