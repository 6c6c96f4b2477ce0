#pragma once

#include <QCoroTask>
#include <QQuickItem>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <QUrl>

class QRCodeService;

// What the entries of the "+" menu of the conversation and contact lists do.
// Placed inside the menu's button, it finds the session state, the contacts
// and the chat store through the button's view tree. Every entry first
// empties the current navigator down to its first page (in the wide layout,
// the blank detail panel), then:
// - "group_chat": lets the user pick members among the contacts and, when
//   some were picked, creates the group, makes it the open conversation and
//   opens "/chat" with it;
// - "add_friend": opens "/add-friend";
// - "scan": lets the user pick a picture and acts on the QR code in it, as
//   the scanner page's picture action does.
// Work that waits stops quietly once the button is gone or out of its window.
class ChatMenuController : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT

public:
    static constexpr auto kGroupChat = "group_chat";
    static constexpr auto kAddFriend = "add_friend";
    static constexpr auto kScan = "scan";

    explicit ChatMenuController(QQuickItem *parent = nullptr);
    ~ChatMenuController() override;

    // The member picker the group chat entry pushes.
    static QUrl memberSelectPageUrl();

    // Runs the entry `value` ("group_chat", "add_friend" or "scan"); called
    // once the menu has closed.
    Q_INVOKABLE void select(const QString &value);

    // The QR service the scan entry uses (tests: over their own picker);
    // none: QRCodeService::instance().
    static void setQRCodeServiceForTesting(QRCodeService *service);

private:
    QCoro::Task<> startGroupChat();
    QCoro::Task<> scanPicture();
    bool isMounted() const;
};
