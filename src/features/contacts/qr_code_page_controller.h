#pragma once

#include <QPointer>
#include <QQuickItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

class AuthProvider;

// What the user's own QR card shows, read from the signed-in user on every
// change of the session: nothing while nobody is signed in.
class QRCodePageController : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool signedIn READ signedIn NOTIFY userChanged)
    Q_PROPERTY(QString qrData READ qrData NOTIFY userChanged)
    Q_PROPERTY(QString nickname READ nickname NOTIFY userChanged)
    Q_PROPERTY(QString userId READ userId NOTIFY userChanged)
    Q_PROPERTY(QString avatar READ avatar NOTIFY userChanged)

public:
    // The text another client scans to add a user: the prefix and the
    // user's id as they are, nothing after it.
    static QString userQRText(const QString &userId);

    explicit QRCodePageController(QQuickItem *parent = nullptr);
    ~QRCodePageController() override;

    bool signedIn() const;
    QString qrData() const;
    QString nickname() const;
    QString userId() const;
    QString avatar() const;

signals:
    void userChanged();

protected:
    void componentComplete() override;

private:
    QPointer<AuthProvider> m_auth;
};
