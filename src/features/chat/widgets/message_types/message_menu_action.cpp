/*
 * Turns a script function into a menu entry's std::function and runs it on tap.
 */
#include "features/chat/widgets/message_types/message_menu_action.h"

#include "core/utils/logger.h"

#include <QJSValue>

using namespace Qt::StringLiterals;

MessageMenuAction MessageMenuAction::fromScript(const QString &icon, const QString &label, const QJSValue &onTap,
                                                bool isDestructive)
{
    MessageMenuAction action{.icon = icon, .label = label, .onTap = {}, .isDestructive = isDestructive};
    if (onTap.isCallable()) {
        action.onTap = [onTap]() mutable {
            // A script exception comes back as an error value, so it must be checked here or the
            // failure would pass unnoticed.
            const QJSValue result = onTap.call();
            if (result.isError())
                Logger::warning(u"A message menu action failed: "_s + result.toString(), u"MessageMenuAction"_s);
        };
    }
    return action;
}

void MessageMenuAction::tap() const
{
    if (onTap) onTap();
}
