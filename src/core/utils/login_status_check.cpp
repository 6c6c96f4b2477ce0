#include "core/utils/login_status_check.h"

#include "core/utils/check_login_status.h"

#include <QCoroTask>

LoginStatusCheck::LoginStatusCheck(QQuickItem *parent)
    : QQuickItem(parent)
{
}

void LoginStatusCheck::setRedirect(bool redirect)
{
    if (m_redirect == redirect) return;
    m_redirect = redirect;
    emit redirectChanged();
}

void LoginStatusCheck::componentComplete()
{
    QQuickItem::componentComplete();
    m_checking = true;
    emit checkingChanged();
    // Started once the page has been built and placed: a redirect must not
    // run inside the navigation that is creating the page.
    QMetaObject::invokeMethod(this, &LoginStatusCheck::start, Qt::QueuedConnection);
}

void LoginStatusCheck::start()
{
    QQuickItem *context = parentItem() ? parentItem() : this;
    QCoro::connect(checkLoginStatus(context, m_redirect), this, [this] {
        m_checking = false;
        emit checkingChanged();
        emit finished();
    });
}
