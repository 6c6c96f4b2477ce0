#pragma once

#include <QCoroTask>

class QQuickItem;

// The guard of pages that need a signed-in user: waits for the session's
// start-up login check and, when it ends signed out and `redirect` is true,
// replaces the current navigator's whole stack with the sign-in page (the
// wide layout's detail panel while it is mounted, else the root navigator).
// `context` is an item of the calling page, through which the session state
// is found. Never fails; does nothing when the session state goes away
// while it waits.
QCoro::Task<> checkLoginStatus(QQuickItem *context, bool redirect);
