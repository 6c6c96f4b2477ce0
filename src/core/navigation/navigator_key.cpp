#include "core/navigation/navigator_key.h"

#include "core/navigation/navigator_state.h"
#include "core/utils/logger.h"

using namespace Qt::StringLiterals;

NavigatorState *NavigatorKey::currentState() const
{
    return m_state;
}

void NavigatorKey::attach(NavigatorState *state)
{
    if (m_state == state) return;
    // Two mounted navigators with one key is a wiring mistake; the newer one wins.
    if (m_state)
        Logger::warning(u"A navigator key is carried by two navigators; the newer one takes it"_s, u"Navigator"_s);
    m_state = state;
    emit currentStateChanged();
}

void NavigatorKey::detach(NavigatorState *state)
{
    if (m_state != state) return;
    m_state = nullptr;
    emit currentStateChanged();
}
