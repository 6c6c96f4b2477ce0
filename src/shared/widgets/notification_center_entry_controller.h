#pragma once

#include <QCoroTask>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>
#include <QUrl>

class NotificationProvider;

// What the bell of the app bars knows and does. It follows the unread count
// of the view tree's NotificationProvider. Pressed, it closes the
// notification centre when a bell opened one that is still shown, and
// otherwise empties the current navigator down to its first page and opens
// the centre there. Whether a centre opened by a bell is shown is one flag
// for the whole process, shared by every bell.
class NotificationCenterEntryController : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int unreadCount READ unreadCount NOTIFY unreadCountChanged)

public:
    explicit NotificationCenterEntryController(QQuickItem *parent = nullptr);
    ~NotificationCenterEntryController() override;

    // The page the bell pushes.
    static QUrl centrePageUrl();
    // A centre opened by a bell is on screen.
    static bool isCentreOpen();

    int unreadCount() const;

    // The bell was pressed.
    Q_INVOKABLE void openOrClose();

signals:
    void unreadCountChanged();

protected:
    void componentComplete() override;

private:
    // Pushes the centre and clears the flag once it is popped, unless a
    // later press has opened another one by then.
    static QCoro::Task<> showCentre(quint64 opening);

    QPointer<NotificationProvider> m_provider;
};
