#pragma once

#include "core/models/user_model.h"

#include <QCoroTask>
#include <QPointer>
#include <QQuickItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

class AuthProvider;
class ContactProvider;
class QRCodeService;

// The state of the add-friend page: finding a user by phone number or e-mail
// address and opening the found user's contact page, reading a QR code from
// a picture, and the way to the user's own QR card. Searches are neither
// queued nor refused; the page shows its spinner while any of them runs.
// An answer that comes after the page closed, or after another user signed
// in, shows nothing.
class AddFriendController : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool searching READ searching NOTIFY searchingChanged)

public:
    explicit AddFriendController(QQuickItem *parent = nullptr);
    ~AddFriendController() override;

    bool searching() const { return m_runningSearches > 0; }

    // Enter or the search button, with the field's text.
    Q_INVOKABLE void search(const QString &text);
    // The scan card: a picture's code is acted on as a scanned one.
    Q_INVOKABLE void scanPicture();
    // The my-QR card.
    Q_INVOKABLE void openMyQRCode();

    QCoro::Task<> searchUser(QString text);
    QCoro::Task<> scanQRCodePicture();

    // The QR service the scan card uses (tests: over their own picker);
    // none: QRCodeService::instance().
    static void setQRCodeServiceForTesting(QRCodeService *service);

signals:
    void searchingChanged();

protected:
    void componentComplete() override;

private:
    bool isShown() const { return window() != nullptr; }
    QString currentUserId() const;
    void showUserResult(const UserModel &user);
    void finishSearch();

    QPointer<ContactProvider> m_contacts;
    QPointer<AuthProvider> m_auth;
    int m_runningSearches = 0;
};
