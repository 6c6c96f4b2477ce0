/*
 * Builds call sessions from fixed values, counts call operations on top of the real provider, and
 * finds and clicks items by accessible name. The overridden operations count first and then throw
 * or hand over to the provider, so a counter includes the attempts that failed. The click helper
 * repeats the search until the item can be hit.
 */
#include "call_fixture.h"

#include "core/utils/text_error.h"

#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

using namespace Qt::StringLiterals;

CallSession makeCallSession(CallState state, CallRole role, bool isConference, const QString &sessionId)
{
    return CallSession{
        .sessionId = sessionId,
        .roomId = (isConference ? u"conf_"_s : u"call_"_s) + u"conversation-1"_s,
        .conversationId = u"conversation-1"_s,
        .callerId = u"caller-1"_s,
        .callerName = u"Alice"_s,
        .calleeId = isConference ? QString() : u"callee-1"_s,
        .calleeName = isConference ? QString() : u"Bob"_s,
        .callType = CallType::voice,
        .state = state,
        .role = role,
        .isConference = isConference,
        .createdAt = QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7), Qt::UTC),
    };
}

TestCallState::TestCallState(CallStateProviderServices services, QObject *parent)
    : CallStateProvider(std::move(services), parent)
{
}

QCoro::Task<> TestCallState::acceptCall()
{
    ++acceptCalls;
    // In a coroutine the exception is kept in the task and reaches whoever awaits it; the
    // provider's own operation is not run.
    if (acceptCallError) throw TextError(*acceptCallError);
    co_await CallStateProvider::acceptCall();
}

QCoro::Task<> TestCallState::rejectCall()
{
    ++rejectCalls;
    co_await CallStateProvider::rejectCall();
}

QCoro::Task<> TestCallState::endCall()
{
    ++endCalls;
    if (endCallError) throw TextError(*endCallError);
    co_await CallStateProvider::endCall();
}

QQuickItem *findAccessibleItem(QQuickItem *root, const QString &name)
{
    if (!root) return nullptr;
    if (QQmlContext *context = qmlContext(root)) {
        // Accessible.name is an attached property, so it needs the item's QML context to be
        // resolved. An item without a context cannot match, but its children are still searched.
        const QQmlProperty property(root, u"Accessible.name"_s, context);
        if (property.isValid() && property.read().toString() == name) return root;
    }
    for (QQuickItem *child : root->childItems())
        if (QQuickItem *found = findAccessibleItem(child, name)) return found;
    return nullptr;
}

bool clickAccessibleItem(QQuickItem *root, const QString &name)
{
    QQuickItem *item = nullptr;
    const bool shown = QTest::qWaitFor([&] {
        // The search runs anew at each poll, because the item may be created or replaced while
        // waiting.
        item = findAccessibleItem(root, name);
        return item && item->isVisible() && item->width() > 0;
    });
    if (!shown) return false;
    // mouseClick takes window coordinates, hence the mapping of the item's middle to the scene.
    QTest::mouseClick(item->window(), Qt::LeftButton, {},
                      item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
    return true;
}
