#pragma once

#include "core/services/user_service.h"
#include "fake_message_exchange.h"
#include "features/chat/chat_page_controller.h"
#include "features/chat/chat_provider.h"
#include "features/chat/message_list_model.h"
#include "home_session_fixture.h"
#include "qml_scene.h"
#include "run_task.h"
#include "snack_bar_recorder.h"

#include <QJsonObject>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTest>

#include <memory>

// A signed-in home page over the fake server whose chat store runs over the
// transport (messages go out as frames and come back acknowledged), and a chat
// page on the navigator's page: an input field above a bottom-to-top message
// list of the store's rows, with a ChatPageController made as the page would
// make it. Rows are kRowHeight tall.
class ChatPageFixture
{
public:
    static constexpr int kRowHeight = 40;

    // Signs in and connects; false (with a test failure) when that fails.
    bool startChatSession()
    {
        m_f = std::make_unique<HomeSessionFixture>();
        if (!m_f->start()) return false;
        // A store over the transport, as the app makes it.
        m_f->chat = std::make_unique<ChatProvider>(m_f->conversationApi, m_f->messageApi, ChatProviderTimings{},
                                                   m_f->transport.get());
        m_issued = m_f->signIn();
        m_exchange = std::make_unique<FakeMessageExchange>(m_f->endpoint, m_f->chatRoutes);
        runTask(m_f->facade->initialize(m_issued.session.token, QString(), m_issued.session.userId,
                                        m_issued.session.userId));
        m_f->chat->setCommunicationService(*m_f->facade);
        m_f->chat->initMessageListeners();
        runTask(m_f->transport->connect(m_issued.session.token, m_issued.session.userId));
        if (!m_f->transport->isConnected()) return false;
        m_users = std::make_unique<UserService>(m_f->session.session.api);
        m_snacks = std::make_unique<SnackBarRecorder>(m_f->scene.window());
        return true;
    }

    // Han Meimei ("u-han") and Wei Hua ("u-wei"), whom the chats are with, as accounts of the server.
    void addPeerAccounts()
    {
        m_f->session.session.routes.addAccount(
            {.objectId = u"u-han"_qs, .account = u"han"_qs, .password = u"Pass-2024"_qs, .nickname = u"韩梅梅"_qs});
        m_f->session.session.routes.addAccount(
            {.objectId = u"u-wei"_qs, .account = u"wei"_qs, .password = u"Pass-2024"_qs, .nickname = u"魏华"_qs});
    }

    void stopChatSession()
    {
        m_controller.reset();
        m_page.reset();
        m_snacks.reset();
        m_users.reset();
        m_exchange.reset();
        m_f.reset();
    }

    // Builds the page and its controller for `conversation`, makes it the
    // store's open conversation and starts the controller.
    void buildChatPage(const ConversationModel &conversation) { buildChatPage(conversation, PageKind::plainList); }

    // The page's list: a plain one of kRowHeight rows, or the screen's own
    // message list (ChatPageMessageList, as `messages`, with the conversation
    // and the controller set; `list` is its ListView). `services` reach the
    // controller (the fixture's user service when they name none). A plain
    // page of the test's own (`scene`) has the fixture's: "rows" (required,
    // the store's message rows), and "field" and "list" to hand the controller.
    enum class PageKind { plainList, messageList };
    void buildChatPage(const ConversationModel &conversation, PageKind kind, ChatPageControllerServices services = {},
                       const char *scene = nullptr)
    {
        ChatProvider &store = *m_f->chat;
        QQmlComponent component(m_f->scene.engine());
        const char *source = kind == PageKind::messageList ? kMessageListScene : scene ? scene : kScene;
        component.setData(QByteArray(source), QUrl(u"file:///brevant-test/page.qml"_qs));
        m_page.reset(qobject_cast<QQuickItem *>(
            kind == PageKind::plainList
                ? component.createWithInitialProperties(
                      {{u"rows"_qs, QVariant::fromValue(static_cast<QObject *>(store.messageListModel()))}})
                : component.create()));
        QVERIFY2(m_page, qPrintable(component.errorString()));
        // On the page the navigator shows, under the overlay layers that carry snack bars.
        m_page->setParentItem(m_f->homePage());
        m_page->setZ(100);

        if (!services.users) services.users = m_users.get();
        m_controller = std::make_unique<ChatPageController>(std::move(services));
        // Made here, it leads to the scene's providers as one made by its page would.
        QQmlEngine::setContextForObject(m_controller.get(), m_f->scene.engine()->rootContext());
        m_controller->setParentItem(m_page.get());
        m_controller->setTextField(field());
        m_controller->setMessageList(list());
        m_controller->setConversation(conversation);
        if (kind == PageKind::messageList) {
            m_page->setProperty("conversation", QVariant::fromValue(conversation));
            m_page->setProperty("controller", QVariant::fromValue(static_cast<QObject *>(m_controller.get())));
        }

        // As the chat screen opens a conversation: the controller starts.
        store.setCurrentConversation(conversation);
        runTask(m_controller->init());
    }

    QQuickItem *list() const { return qvariant_cast<QQuickItem *>(m_page->property("list")); }
    // The screen's message list (PageKind::messageList).
    QQuickItem *messages() const { return qvariant_cast<QQuickItem *>(m_page->property("messages")); }
    QQuickItem *field() const { return qvariant_cast<QQuickItem *>(m_page->property("field")); }

    // Until the window has drawn a frame: the list has laid out what changed.
    void settle()
    {
        QQuickWindow *window = m_f->scene.window();
        QVERIFY(QmlScene::waitForFrame(window, 2000));
    }

    // The "data" of each "newMessage" frame the server received, in order.
    QList<QJsonObject> sentFrames() const
    {
        QList<QJsonObject> frames;
        for (const FakeWebSocketFrame &frame : m_f->endpoint.framesOfType(u"newMessage"_qs))
            frames.append(frame.json().value(QLatin1StringView("data")).toObject());
        return frames;
    }

protected:
    std::unique_ptr<HomeSessionFixture> m_f;
    FakeUserRoutes::IssuedSession m_issued;
    std::unique_ptr<FakeMessageExchange> m_exchange;
    std::unique_ptr<UserService> m_users;
    std::unique_ptr<QQuickItem> m_page;
    std::unique_ptr<ChatPageController> m_controller;
    std::unique_ptr<SnackBarRecorder> m_snacks;

private:
    static constexpr const char *kMessageListScene = R"(
import QtQuick
import QtQuick.Controls
import Brevant
Item {
    width: 400; height: 600
    property alias conversation: messages.conversation
    property alias controller: messages.controller
    property alias messages: messages
    property alias list: messages.list
    property alias field: field
    // What the list hands to the screen: ("notice", notice), ("pinned", message),
    // ("resend", message), ("quote", message), ("paste", text), ("mention", user).
    signal called(string name, var value)
    ChatPageMessageList {
        id: messages
        width: parent.width; height: 560
        showNoticeDialog: value => called("notice", value)
        showPinnedMessage: value => called("pinned", value)
        resendMessage: value => called("resend", value)
        quoteMessage: value => called("quote", value)
        pasteText: value => called("paste", value)
        mentionUser: value => called("mention", value)
    }
    TextArea { id: field; y: 560; width: parent.width; height: 40 }
}
)";
    static constexpr const char *kScene = R"(
import QtQuick
import QtQuick.Controls
Item {
    width: 400; height: 600
    required property QtObject rows
    property alias list: list
    property alias field: field
    TextArea { id: field; width: parent.width; height: 40 }
    ListView {
        id: list
        y: 40; width: parent.width; height: 560
        verticalLayoutDirection: ListView.BottomToTop
        model: rows
        delegate: Text {
            objectName: model.objectId
            width: ListView.view.width; height: 40
            text: model.text
        }
    }
}
)";
};
