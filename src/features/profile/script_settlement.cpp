/*
 * Turns the possible ends of a script's answer into one stored result and one signal.
 */
#include "features/profile/script_settlement.h"

#include "core/utils/logger.h"

using namespace Qt::StringLiterals;

void ScriptSettlement::fulfil(const QJSValue &value)
{
    settle(value.isBool() && value.toBool());
}

void ScriptSettlement::reject(const QJSValue &reason)
{
    Logger::warning(u"save failed: "_s + reason.toString(), u"ScriptSettlement"_s);
    settle(false);
}

void ScriptSettlement::abandon()
{
    settle(false);
}

void ScriptSettlement::settle(bool succeeded)
{
    if (m_settled) return;
    // State is stored before the signal, so a waiter resumed by it reads the final result.
    m_settled = true;
    m_succeeded = succeeded;
    emit settled();
}
