#pragma once

#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

// A page's signed-in guard, declared in the page:
//     LoginStatusCheck {}
// Once the page is built it runs checkLoginStatus with the page as context:
// a signed-out user is sent to the sign-in page when `redirect` is true.
// `finished` tells when the check is over.
class LoginStatusCheck : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool redirect READ redirect WRITE setRedirect NOTIFY redirectChanged)
    Q_PROPERTY(bool checking READ checking NOTIFY checkingChanged)

public:
    explicit LoginStatusCheck(QQuickItem *parent = nullptr);

    bool redirect() const { return m_redirect; }
    void setRedirect(bool redirect);
    bool checking() const { return m_checking; }

signals:
    void redirectChanged();
    void checkingChanged();
    void finished();

protected:
    void componentComplete() override;

private:
    void start();

    bool m_redirect = true;
    bool m_checking = false;
};
