/*
 * Runs the client's own REST, provider and page-state classes against a demo server in the same
 * process, and checks the sample data they get back. Each test gets a new server and client from
 * init(), signs in, then reads through the same API calls and paging the screens use. The session
 * belongs to the fixture, so calls made after signIn() reuse its token and keys. Paged data is
 * gathered by two helpers, one following a message cursor and one counting pages, and served files
 * are fetched over plain HTTP and judged by their bytes. Most expected numbers are exact, so a
 * change to the demo's sample data has to be matched here.
 */
#include "auth_session_fixture.h"
#include "core/api/contact_api.h"
#include "core/api/conversation_api.h"
#include "core/api/file_api.h"
#include "core/api/http_request.h"
#include "core/api/message_api.h"
#include "core/api/message_read_receipts.h"
#include "core/api/user_api.h"
#include "core/models/cloud_file_model.h"
#include "core/providers/device_provider.h"
#include "core/services/client_config_service.h"
#include "core/services/thumbnail_service.h"
#include "core/utils/clock.h"
#include "core/utils/websocket/websocket_service.h"
#include "demo_server.h"
#include "fake_connectivity.h"
#include "fake_file_routes.h"
#include "features/auth/auth_provider.h"
#include "features/chat/chat_provider.h"
#include "features/cloud_drive/recycle_bin_list_model.h"
#include "features/cloud_drive/recycle_bin_page_state.h"
#include "features/cloud_drive/shared_folders_page_state.h"
#include "features/cloud_drive/transfer_provider.h"
#include "features/contacts/contact_provider.h"
#include "features/office/announcement_provider.h"
#include "features/office/notification_api.h"
#include "features/office/notification_provider.h"
#include "features/office/org_api.h"
#include "run_task.h"
#include "test_registry.h"

#include <QImage>
#include <QJsonArray>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSet>
#include <QTest>

#include <algorithm>

using namespace Qt::StringLiterals;

// The demo server as the client meets it: the reachability probe, the site's
// configuration, and a sign-in with the demo account over the client's own
// REST stack and encrypted envelope.
class TestDemoServer : public QObject
{
    Q_OBJECT

private slots:
    // Both run around each test function, so a test that changes data, such as accepting a request
    // or uploading a file, leaves nothing behind for the next one and the order of the tests does
    // not matter.
    void init();
    void cleanup();

    void theDemoAccountSignsIn();
    void aWrongPasswordIsRefused();
    void theDemoSessionHasDataAndASocket();
    void everyConversationHoldsWhatItsRowPromises();
    void theGroupHasAMorningOfHistory();
    void peopleHaveNamesAndPictures();
    void theOneToOneChatHasFilesOfBothSides();
    void repliesQuoteEveryKindAndReadersComeInPages();
    void acceptingTheFriendRequestMakesAContact();
    void strangersAreFoundAndInvited();
    void theDriveListsPagesAndServesItsFiles();
    void anUploadLandsInTheDrive();
    void theTransferRecordsHoldEveryStatus();
    void theSharedFoldersAndTheBinHaveTheirData();

private:
    // Signs the demo account in over the fixture's client.
    bool signIn();
    // Every message of a conversation, newest first, paged in as the chat screen pages.
    QList<MessageModel> history(const ConversationModel &conversation);
    // Every entry of a drive folder, paged in as the drive's list pages.
    QList<CloudFileModel> folder(const QString &folderId);

    // Declared before the fixture so that, when the members are destroyed in reverse order, the
    // client still goes before the server it talks to.
    std::unique_ptr<DemoServer> m_demo;
    std::unique_ptr<AuthSessionFixture> m_fixture;
    // Address and port without a scheme, the form both updateHost() and ping() are given.
    QString m_host;
};

void TestDemoServer::init()
{
    m_demo = std::make_unique<DemoServer>();
    // With 0 instead of a fixed port, the address is only known once the server has started, so
    // port() is read afterwards.
    QVERIFY(m_demo->start(0));
    m_host = u"127.0.0.1:%1"_s.arg(m_demo->port());
    m_fixture = std::make_unique<AuthSessionFixture>();
    // Has to happen before a test makes any request: every API call in this class goes through the
    // fixture's session and so to the host set here.
    QVERIFY(m_fixture->session.api.updateHost(m_host, false));
}

void TestDemoServer::cleanup()
{
    // The client is torn down first, while the server it was using still exists.
    m_fixture.reset();
    m_demo.reset();
}

void TestDemoServer::theDemoAccountSignsIn()
{
    // The steps follow the client's own order. The probe and the site's configuration come before
    // the login, which shows that both are answered without a session.
    QVERIFY(runTask(m_fixture->session.api.ping(m_host, false)).has_value());

    ClientConfigService config(m_fixture->session.api);
    runTask(config.load());
    QCOMPARE(config.config().siteName, u"Brevant 演示"_s);
    QVERIFY(config.config().allowRegister);

    const auto auth = m_fixture->makeProvider();
    // Awaited before login() so that the new provider's initial check is over and cannot report
    // its result in the middle of the sign-in.
    runTask(auth->waitForAuthCheck());
    const bool signedIn =
        runTask(auth->login(QString::fromLatin1(DemoServer::kDemoAccount), m_fixture->device.getDeviceInfo(),
                            QString::fromLatin1(DemoServer::kDemoPassword)));
    // A failed login is reported with the provider's own error text; value_or covers the case
    // where it left none.
    QVERIFY2(signedIn, qPrintable(auth->errorMessage().value_or(QString())));
    QVERIFY(auth->isLoggedIn());
    QCOMPARE(auth->currentUser()->nickname, u"演示用户"_s);
    // The session's keys arrived: what follows travels in the encrypted envelope.
    QVERIFY(m_fixture->session.encryption.keysReady());
}

void TestDemoServer::aWrongPasswordIsRefused()
{
    // Same account and device as a good sign-in, so the password is the one thing that can cause
    // the refusal.
    const auto auth = m_fixture->makeProvider();
    runTask(auth->waitForAuthCheck());
    QVERIFY(!runTask(auth->login(QString::fromLatin1(DemoServer::kDemoAccount), m_fixture->device.getDeviceInfo(),
                                 u"not-the-password"_s)));
    QVERIFY(!auth->isLoggedIn());
    // Refusing is not enough: the provider must also hold a text that tells the user why.
    QVERIFY(auth->errorMessage().has_value());
}

// What the home page loads for the demo account, and its WebSocket.
void TestDemoServer::theDemoSessionHasDataAndASocket()
{
    // The provider stays in scope for the whole test, and the login comes first because the calls
    // below use its session and the socket needs the token and user id that it leaves in the API
    // service.
    const auto auth = m_fixture->makeProvider();
    runTask(auth->waitForAuthCheck());
    QVERIFY(runTask(auth->login(QString::fromLatin1(DemoServer::kDemoAccount), m_fixture->device.getDeviceInfo(),
                                QString::fromLatin1(DemoServer::kDemoPassword))));
    ApiService &api = m_fixture->session.api;

    ConversationApi conversationApi(api);
    MessageApi messageApi(api);
    ChatProvider chat(conversationApi, messageApi);
    runTask(chat.loadConversations());
    // The single chat, the project group, the file helper and the group of every kind of message.
    QCOMPARE(chat.conversations().size(), 5);
    // The size was compared just above, and that check returns on failure, so first() is not
    // reached with an empty list.
    QCOMPARE(chat.conversations().first().info.name, u"张伟"_s);
    // The sum over all rows. The first row alone accounts for both, so the other four
    // conversations must have no unread messages.
    QCOMPARE(chat.getTotalUnreadCount(), 2);

    ContactApi contactApi(api);
    ContactProvider contacts(contactApi);
    runTask(contacts.loadAllContacts());
    runTask(contacts.loadFriendApplies());
    // The same 40 is the starting point for the test that accepts a friend request and then
    // expects 41; change the two together.
    QCOMPARE(contacts.contacts().size(), 40);
    // Takes the user's own id because the list of requests can hold sent ones as well as received
    // ones, as the test that invites a stranger shows.
    QCOMPARE(contacts.unreadFriendRequestCount(u"u-demo"_s), 1);

    OrgApi orgApi(api);
    AnnouncementProvider announcements(orgApi);
    runTask(announcements.loadUnreadCount());
    QCOMPARE(announcements.unreadCount(), 1);
    NotificationApi notificationApi(api);
    NotificationProvider notifications(notificationApi);
    runTask(notifications.loadUnread());
    QCOMPARE(notifications.unread().unreadCount, 2);

    // This session and the phone: the messages tab shows the multi-device hint.
    UserApi userApi(api);
    DeviceProvider devices(userApi);
    runTask(devices.loadDevices());
    QCOMPARE(devices.deviceCount(), 2);
    QVERIFY(devices.shouldShowMultiDeviceHint());

    // The socket service borrows the session's API service, device and encryption, which outlive
    // it here because they belong to the fixture. Connectivity is faked, so the connection does
    // not depend on the state of the machine's network.
    WebSocketService socket({.api = api,
                             .device = m_fixture->device,
                             .encryption = m_fixture->session.encryption,
                             .connectivity = std::make_shared<FakeConnectivity>()});
    runTask(socket.connect(api.token(), api.userId()));
    QVERIFY(socket.isConnected());
    // Disconnecting is awaited before dispose(), so the closing is finished while the service is
    // still whole.
    runTask(socket.disconnect());
    socket.dispose();
}

// Hands the result back instead of checking it: QVERIFY returns from the function it stands in, so
// only the test itself can end the test. The provider is local and gone on return, but the token
// and keys stay in the fixture's session, which is what later calls use.
bool TestDemoServer::signIn()
{
    const auto auth = m_fixture->makeProvider();
    runTask(auth->waitForAuthCheck());
    return runTask(auth->login(QString::fromLatin1(DemoServer::kDemoAccount), m_fixture->device.getDeviceInfo(),
                               QString::fromLatin1(DemoServer::kDemoPassword)));
}

QList<MessageModel> TestDemoServer::history(const ConversationModel &conversation)
{
    MessageApi messageApi(m_fixture->session.api);
    // A group has no peer, so its id is left empty; a one-to-one chat passes the other person's
    // id.
    const QString toUserId = conversation.toUser ? conversation.toUser->objectId : QString();
    QList<MessageModel> all = runTask(messageApi.getMessageHistory(conversation.info.objectId, false, toUserId));
    // Each round asks for what is older than the last message held, named by its time and id, and
    // the loop ends when a round adds nothing. With pages of 30, 10 and 0 messages, the size goes
    // 30, 40, 40 and it stops, at the cost of one empty request. This relies on the server leaving
    // the named message out of the answer: were it repeated, the list would grow each round and
    // the loop would not end. An empty first page skips the loop.
    for (qsizetype before = -1; !all.isEmpty() && all.size() != before;) {
        before = all.size();
        all += runTask(messageApi.getMessageHistory(conversation.info.objectId, true, toUserId, all.last().createdAt,
                                                    all.last().objectId));
    }
    return all;
}

// The list promises a last message and an unread count: the conversation
// opens on that message, and as many of the newest as are unread come from
// someone else.
void TestDemoServer::everyConversationHoldsWhatItsRowPromises()
{
    QVERIFY(signIn());
    ConversationApi conversationApi(m_fixture->session.api);
    const QList<ConversationModel> conversations = runTask(conversationApi.getConversationList());
    QCOMPARE(conversations.size(), 5);
    for (const ConversationModel &conversation : conversations) {
        const QByteArray name = conversation.info.name.value_or(QString()).toUtf8();
        // Checked before the id is read through it below; the conversation's name is the failure
        // message, since the loop would otherwise not tell which row failed.
        QVERIFY2(conversation.info.lastMessage, name);
        const QList<MessageModel> messages = history(conversation);
        QVERIFY2(!messages.isEmpty(), name);
        // Compared by id and not by text. History is newest first, so its first message has to be
        // the one the row shows.
        QCOMPARE(messages.first().objectId, conversation.info.lastMessage->objectId);
        // Strictly more messages than unread ones: a row with 2 unread needs at least 3. This
        // keeps the index below in range and leaves an older, read message under the unread ones.
        QVERIFY2(messages.size() > conversation.unreadCount, name);
        for (int i = 0; i < conversation.unreadCount; ++i)
            QVERIFY2(messages[i].userId != u"u-demo"_s, name);
    }
    QCOMPARE(conversations.first().info.name, u"张伟"_s);
    QCOMPARE(conversations.first().unreadCount, 2);
}

// The project group: a morning's talk of all four members, with replies
// that quote messages of the conversation.
void TestDemoServer::theGroupHasAMorningOfHistory()
{
    QVERIFY(signIn());
    ConversationApi conversationApi(m_fixture->session.api);
    const std::optional<ConversationModel> group = runTask(conversationApi.getConversationDetail(u"g-demo-project"_s));
    QVERIFY(group);
    const QList<MessageModel> messages = history(*group);
    QVERIFY2(messages.size() >= 40, QByteArray::number(messages.size()));
    QSet<QString> senders, ids;
    // The ids are collected in a pass of their own because the list runs from new to old. A reply
    // comes before the message it quotes, so a single pass would look for ids it had not reached
    // yet.
    for (const MessageModel &message : messages) {
        senders.insert(message.userId);
        ids.insert(message.objectId);
    }
    QCOMPARE(senders.size(), 4);
    int replies = 0;
    for (const MessageModel &message : messages) {
        const QJsonObject quote = message.content.value(u"quote"_s).toObject();
        // A message without a quote gives an empty object here, and is not a reply.
        if (quote.isEmpty()) continue;
        ++replies;
        QVERIFY(ids.contains(quote.value(u"objectId"_s).toString()));
        QVERIFY(!quote.value(u"nickname"_s).toString().isEmpty());
    }
    // Without a lower bound, a history with no replies at all would pass the loop above unchecked.
    QVERIFY(replies >= 3);
}

// Members, peers and the demo user have names, and pictures the server serves.
void TestDemoServer::peopleHaveNamesAndPictures()
{
    QVERIFY(signIn());
    ApiService &api = m_fixture->session.api;
    ConversationApi conversationApi(api);
    QList<UserModel> people = runTask(conversationApi.getMembers(u"g-demo-project"_s));
    QCOMPARE(people.size(), 4);
    const QList<ConversationModel> conversations = runTask(conversationApi.getConversationList());
    QVERIFY(conversations.first().toUser);
    // The peer is added to the group's members, so both sources of user data are covered. Someone
    // who is in both is simply checked twice.
    people.append(*conversations.first().toUser);

    QNetworkAccessManager network;
    for (const UserModel &person : people) {
        QVERIFY2(!person.nickname.isEmpty(), qPrintable(person.objectId));
        QVERIFY2(!person.avatar.isEmpty(), qPrintable(person.objectId));
        // Fetched with a plain network manager and no session headers, as a file and not as an API
        // call. The unique_ptr owns the reply, so it is freed even when a check below returns
        // early, and it goes before the manager declared above it.
        std::unique_ptr<QNetworkReply> reply(network.get(QNetworkRequest(QUrl(api.parseFileURL(person.avatar)))));
        QTRY_VERIFY(reply->isFinished());
        QCOMPARE(reply->error(), QNetworkReply::NoError);
        // Decoding the bytes tells a real picture from an error page that was delivered without a
        // network error.
        QVERIFY2(!QImage::fromData(reply->readAll()).isNull(), qPrintable(person.avatar));
    }
}

// Files, voice notes and music in the one-to-one chat, sent by both sides,
// one file shared from the cloud drive, each served as the content says.
void TestDemoServer::theOneToOneChatHasFilesOfBothSides()
{
    QVERIFY(signIn());
    ApiService &api = m_fixture->session.api;
    ConversationApi conversationApi(api);
    const QList<ConversationModel> conversations = runTask(conversationApi.getConversationList());
    QCOMPARE(conversations.first().info.name, u"张伟"_s);

    QNetworkAccessManager network;
    QSet<QString> kindsBySide;
    int fromDrive = 0;
    for (const MessageModel &message : history(conversations.first())) {
        const QJsonObject &content = message.content;
        const QString type = content.value(u"type"_s).toString();
        if (type != "file"_L1 && type != "audio"_L1 && type != "music"_L1) continue;
        // Kind and side are joined into one key, such as "audio peer". Three kinds times two sides
        // make six keys, and the comparison after the loop wants them all.
        kindsBySide.insert(type + (message.userId == u"u-demo"_s ? u" own"_s : u" peer"_s));
        if (content.value(u"fromCloudDrive"_s).toBool()) ++fromDrive;
        const QString url = content.value(u"url"_s).toString();
        std::unique_ptr<QNetworkReply> reply(network.get(QNetworkRequest(QUrl(api.parseFileURL(url)))));
        QTRY_VERIFY(reply->isFinished());
        QCOMPARE(reply->error(), QNetworkReply::NoError);
        const QByteArray bytes = reply->readAll();
        const QString name = content.value(u"fileName"_s).toString();
        // Compared only where the content names a size, because an absent field would read as 0
        // and fail against any file with content.
        if (content.contains("fileSize"_L1)) QCOMPARE(bytes.size(), content.value(u"fileSize"_s).toInteger());
        if (name.endsWith(".pdf"_L1)) QVERIFY2(bytes.startsWith("%PDF-"), qPrintable(name));
        // The signature of a zip file's first entry, so an archive with nothing in it would fail
        // too.
        if (name.endsWith(".zip"_L1)) QVERIFY2(bytes.startsWith("PK\x03\x04"), qPrintable(name));
        if (name.endsWith(".wav"_L1)) {
            // The format name follows the 4-byte RIFF tag and a 4-byte length, hence offset 8. The
            // header is taken as 44 bytes and a second as 32000 bytes, so a 5 s note is 160044
            // bytes: (160044 - 44) / 32000 = 5. The division drops any part of a second.
            QVERIFY2(bytes.startsWith("RIFF") && bytes.mid(8, 4) == "WAVE", qPrintable(name));
            // 16 kHz, 16-bit mono: the content's duration in whole seconds.
            QCOMPARE((bytes.size() - 44) / (16000 * 2), content.value(u"duration"_s).toInt());
        }
    }
    QCOMPARE(kindsBySide, (QSet<QString>{u"file own"_s, u"file peer"_s, u"audio own"_s, u"audio peer"_s, u"music own"_s,
                                         u"music peer"_s}));
    QCOMPARE(fromDrive, 1);
}

// Replies in the one-to-one chat quote a picture, a video, a voice note, a
// file and a text; the group's own messages are read by its three others,
// and the long recap by 120, which come in pages.
void TestDemoServer::repliesQuoteEveryKindAndReadersComeInPages()
{
    QVERIFY(signIn());
    ConversationApi conversationApi(m_fixture->session.api);
    const QList<ConversationModel> conversations = runTask(conversationApi.getConversationList());
    QSet<QString> quotedKinds;
    for (const MessageModel &message : history(conversations.first())) {
        const QJsonObject quote = message.content.value(u"quote"_s).toObject();
        // Only the kind of the quoted content is kept, so several replies to the same kind count
        // once and the set shows which kinds occur.
        if (!quote.isEmpty()) quotedKinds.insert(quote.value(u"content"_s).toObject().value(u"type"_s).toString());
    }
    QCOMPARE(quotedKinds, (QSet<QString>{u"image"_s, u"video"_s, u"audio"_s, u"file"_s, u"text"_s}));

    const std::optional<ConversationModel> group = runTask(conversationApi.getConversationDetail(u"g-demo-project"_s));
    QVERIFY(group);
    QSet<int> ownReadCounts;
    QString recapId;
    for (const MessageModel &message : history(*group)) {
        if (message.userId != u"u-demo"_s) continue;
        ownReadCounts.insert(message.readCount);
        // The recap is recognised by its number of readers and not by a fixed id, so no other
        // message of the demo user's should have 120.
        if (message.readCount == 120) recapId = message.objectId;
    }
    QVERIFY2(ownReadCounts.contains(3) && !recapId.isEmpty(), qPrintable(QString::number(ownReadCounts.size())));
    MessageApi messageApi(m_fixture->session.api);
    // The last argument is an offset into the readers, not a page number. 120 readers in pages of
    // 50 are 0 to 49, 50 to 99 and 100 to 119, so offset 0 gives 50 with more to come and offset
    // 100 gives the last 20.
    const MessageReadReceipts first = runTask(messageApi.getReadReceipts(group->info.objectId, recapId, 0));
    QCOMPARE(first.total, 120);
    QCOMPARE(first.readers.size(), 50);
    QVERIFY(first.hasMore);
    const MessageReadReceipts last = runTask(messageApi.getReadReceipts(group->info.objectId, recapId, 100));
    QCOMPARE(last.readers.size(), 20);
    QVERIFY(!last.hasMore);
}

// The stranger's friend request, accepted from the contacts tab: they
// become a contact, and the badge goes out.
void TestDemoServer::acceptingTheFriendRequestMakesAContact()
{
    QVERIFY(signIn());
    ContactApi contactApi(m_fixture->session.api);
    ContactProvider contacts(contactApi);
    runTask(contacts.loadAllContacts());
    runTask(contacts.loadFriendApplies());
    // A copy, not a reference: handling the request changes the provider's list, and the checks
    // afterwards still need the request as it was before.
    const ContactRequestModel request = contacts.friendApplies().first();
    QCOMPARE(request.status, u"pending"_s);
    QVERIFY(request.user);
    // Establishes the starting state, without which the same check after accepting would prove
    // nothing.
    QVERIFY(!contacts.isFriend(request.userId));

    QVERIFY2(runTask(contacts.handleFriendApply(true, request.objectId)), qPrintable(contacts.errorText()));

    QCOMPARE(contacts.unreadFriendRequestCount(u"u-demo"_s), 0);
    QCOMPARE(contacts.friendApplies().first().status, u"accepted"_s);
    QVERIFY(contacts.isFriend(request.userId));
    QCOMPARE(contacts.getContact(request.userId)->user.nickname, request.user->nickname);
    // One more than the 40 the session starts with, so accepting neither dropped a contact nor
    // added one twice.
    QCOMPARE(contacts.contacts().size(), 41);
    // The server holds the answer: a fresh session's store reads it the same way.
    ContactProvider again(contactApi);
    runTask(again.loadAllContacts());
    runTask(again.loadFriendApplies());
    // Comparing the lists also compares their order, so the new contact must stand in the same
    // place after a reload as after accepting.
    QCOMPARE(again.contacts(), contacts.contacts());
    QCOMPARE(again.unreadFriendRequestCount(u"u-demo"_s), 0);
}

// The add-friend page's searches: a stranger by phone, one by address, the
// demo user by id; a request sent to one is held as pending with its notes.
void TestDemoServer::strangersAreFoundAndInvited()
{
    QVERIFY(signIn());
    ContactApi contactApi(m_fixture->session.api);
    ContactProvider contacts(contactApi);
    // Needed before isFriend() means anything, since it answers from the contacts that were loaded
    // and would be false for everyone without them.
    runTask(contacts.loadAllContacts());
    const std::optional<UserModel> byPhone = runTask(contacts.searchUser(u"13712345678"_s));
    QVERIFY(byPhone);
    QCOMPARE(byPhone->objectId, u"u-linxia"_s);
    QVERIFY(!contacts.isFriend(byPhone->objectId));
    const std::optional<UserModel> byMail = runTask(contacts.searchUser(u"gu.zhou@brevant.test"_s));
    QVERIFY(byMail);
    QCOMPARE(byMail->objectId, u"u-guzhou"_s);
    QVERIFY(!contacts.isFriend(byMail->objectId));
    const std::optional<UserModel> me = runTask(contacts.searchUser(u"u-demo"_s));
    QVERIFY(me);
    QCOMPARE(me->objectId, u"u-demo"_s);

    QVERIFY(runTask(
        contacts.sendFriendApply(u"我是演示用户"_s, u"u-linxia"_s, u"林夏"_s, QString(), QStringList{u"同事"_s})));
    // Reloaded after sending, so the entry examined below is the one the server gives back.
    runTask(contacts.loadFriendApplies());
    const QList<ContactRequestModel> requests = contacts.friendApplies();
    // Searched by recipient because the list also holds the stranger's incoming request, which is
    // pending too; taking the first entry would depend on the order.
    const auto sent = std::find_if(requests.cbegin(), requests.cend(), [](const ContactRequestModel &request) {
        return request.toUserId == u"u-linxia"_s;
    });
    QVERIFY(sent != requests.cend());
    QCOMPARE(sent->status, u"pending"_s);
    QCOMPARE(sent->userId, u"u-demo"_s);
}

QList<CloudFileModel> TestDemoServer::folder(const QString &folderId)
{
    QList<CloudFileModel> entries;
    // Pages count from 1. The loop has no condition of its own and ends through the return at the
    // bottom.
    for (int page = 1;; ++page) {
        const HttpResponse response = runTask(m_fixture->session.api.post(
            u"cloud-drive/file/list"_s, jsonBody({{u"folderId"_s, folderId}, {u"page"_s, page}, {u"pageSize"_s, 20}})));
        const QJsonObject data = response.data.toObject().value("data"_L1).toObject();
        const QJsonArray list = data.value("list"_L1).toArray();
        for (const QJsonValue &entry : list)
            entries.append(CloudFileModel::fromMap(entry.toObject()));
        // A page of fewer than 20 is the last one, which also covers an empty folder and an answer
        // without data. The total spares a request when the count is a multiple of 20: 300 entries
        // are complete after page 15, with no page 16 asked for. An answer without a total reads
        // as 0 and ends the loop after the first page.
        if (list.size() < 20 || entries.size() >= data.value("total"_L1).toInt()) return entries;
    }
}

// The drive tab's first look: the root's folders and files, a folder of 300
// paged in, and the 200 MiB installer read from its middle.
void TestDemoServer::theDriveListsPagesAndServesItsFiles()
{
    QVERIFY(signIn());
    // An empty folder id stands for the root of the drive.
    const QList<CloudFileModel> root = folder({});
    QHash<QString, CloudFileModel> byName;
    for (const CloudFileModel &entry : root)
        byName.insert(entry.name, entry);
    for (const QString &name : {u"项目资料"_s, u"照片"_s, u"安装包"_s, u"归档记录"_s})
        QVERIFY2(byName.value(name).isFolder, qPrintable(name));
    QCOMPARE(byName.value(u"资料归档.zip"_s).type, CloudFileType::archive);
    QCOMPARE(byName.value(u"晨曲.mp3"_s).type, CloudFileType::music);
    QCOMPARE(byName.value(u"产品演示.mp4"_s).type, CloudFileType::video);
    QCOMPARE(byName.value(u"季度报告.pdf"_s).type, CloudFileType::document);
    QVERIFY(byName.value(u"季度报告.pdf"_s).isShared);
    QVERIFY(std::count_if(root.begin(), root.end(), [](const CloudFileModel &e) { return e.isStarred; }) >= 2);

    const QList<CloudFileModel> photos = folder(byName.value(u"照片"_s).objectId);
    QCOMPARE(photos.size(), 12);
    QNetworkAccessManager network;
    // An empty range asks for the whole file. The replies belong to the network manager captured
    // here by reference, so the callers let go of them before it is destroyed.
    const auto fetch = [&](const QString &path, const QByteArray &range = {}) {
        QNetworkRequest request(QUrl(m_fixture->session.api.parseFileURL(path)));
        if (!range.isEmpty()) request.setRawHeader("Range", range);
        std::shared_ptr<QNetworkReply> reply(network.get(request));
        return reply;
    };
    // The two ends of the folder stand for all 12 photos, each fetched as the full picture and as
    // its thumbnail.
    for (const CloudFileModel &photo : {photos.first(), photos.last()}) {
        QCOMPARE(photo.type, CloudFileType::image);
        QVERIFY(photo.thumbnailUrl);
        for (const QString &path : {photo.url, *photo.thumbnailUrl}) {
            const auto reply = fetch(path);
            QTRY_VERIFY(reply->isFinished());
            QVERIFY2(!QImage::fromData(reply->readAll()).isNull(), qPrintable(path));
        }
    }

    const QList<CloudFileModel> archive = folder(byName.value(u"归档记录"_s).objectId);
    QCOMPARE(archive.size(), 300);
    QSet<QString> ids;
    for (const CloudFileModel &entry : archive)
        ids.insert(entry.objectId);
    // The count alone could deceive: if the server ignored the page number, the same 20 entries
    // would come 15 times and still make 300, but only 20 different ids.
    QCOMPARE(ids.size(), 300);

    const QList<CloudFileModel> installers = folder(byName.value(u"安装包"_s).objectId);
    // Found by its exact size, 209715200 bytes, whatever its name is.
    const auto installer = std::find_if(installers.begin(), installers.end(),
                                        [](const CloudFileModel &e) { return e.fileSize == 200LL * 1024 * 1024; });
    QVERIFY(installer != installers.end());
    const HttpResponse download = runTask(
        m_fixture->session.api.post(u"cloud-drive/file/download"_s, jsonBody({{u"fileId"_s, installer->objectId}})));
    const QString url = download.data.toObject().value("data"_L1).toObject().value("url"_L1).toString();
    QCOMPARE(url, installer->url);
    // An odd distance past the 100 MiB mark, so the range does not start on a round boundary. Both
    // ends of an HTTP range are included, hence the - 1 below: 65536 bytes from 104869945 end at
    // 104935480.
    constexpr qint64 kMiddle = 100LL * 1024 * 1024 + 12345;
    constexpr qint64 kLength = 64 * 1024;
    const auto reply =
        fetch(url, "bytes=" + QByteArray::number(kMiddle) + '-' + QByteArray::number(kMiddle + kLength - 1));
    QTRY_VERIFY(reply->isFinished());
    // 206 says that just the part was sent; a server that ignored the range would answer 200 with
    // the whole file.
    QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 206);
    QCOMPARE(reply->rawHeader("Content-Range"), "bytes " + QByteArray::number(kMiddle) + '-' +
                                                    QByteArray::number(kMiddle + kLength - 1) + '/' +
                                                    QByteArray::number(200LL * 1024 * 1024));
    // The expected bytes are computed for the same offset and length, so the test needs no copy of
    // the large file.
    QVERIFY(reply->readAll() == FakeFileRoutes::patternBytes(kMiddle, kLength));
}

// The demo server takes uploads: one into a drive folder is listed there.
void TestDemoServer::anUploadLandsInTheDrive()
{
    QVERIFY(signIn());
    QString projects;
    for (const CloudFileModel &entry : folder({}))
        if (entry.name == u"项目资料"_s) projects = entry.objectId;
    QVERIFY(!projects.isEmpty());
    // Counted before the upload, so the test depends on the difference of one and not on how many
    // files the folder starts with.
    const qsizetype before = folder(projects).size();

    FileApi files(m_fixture->session.api);
    const QByteArray bytes = "新的会议记录\n";
    // Uploading takes two calls. The first announces the file and returns a ticket; the second
    // sends the bytes with that ticket and the hash read from it. The target folder is named in
    // both, and both build their upload data from the same bytes.
    const QJsonObject ticket = runTask(files.requestFileUrl(UploadData::fromBytes(bytes), u"file"_s, true,
                                                            u"text/plain"_s, u"会议记录.txt"_s, projects));
    const std::optional<QJsonObject> stored =
        runTask(files.uploadFile(0, UploadData::fromBytes(bytes), ticket.value("fileHash"_L1).toString(),
                                 u"会议记录.txt"_s, u"file"_s, true, std::nullopt, ticket, {.parentId = projects}));
    QVERIFY(stored);
    const QList<CloudFileModel> after = folder(projects);
    QCOMPARE(after.size(), before + 1);
    QVERIFY(
        std::any_of(after.begin(), after.end(), [](const CloudFileModel &e) { return e.name == u"会议记录.txt"_s; }));
}

// The transfer manager's records: uploads and downloads of every status, and a share.
// The shared folders' page and the bin have what to show: every role and an
// unknown one, files in a shared folder, deletions minutes, hours and days old.
void TestDemoServer::theSharedFoldersAndTheBinHaveTheirData()
{
    QVERIFY(signIn());
    SharedFoldersPageState shared(m_fixture->session.api);
    runTask(shared.loadSharedFolders());
    QCOMPARE(shared.sharedFolders().size(), 2);
    QSet<QString> roles;
    // Collected from the first folder alone, as the raw strings the server sent, so a role the
    // client does not know stays visible as it is.
    for (const SharedMember &member : shared.sharedFolders().at(0).members)
        roles.insert(member.permission);
    QCOMPARE(roles, (QSet<QString>{u"admin"_s, u"read-write"_s, u"read"_s, u"guest"_s}));
    QCOMPARE(folder(shared.sharedFolders().at(0).folderId).size(), 2);

    RecycleBinPageState bin(m_fixture->session.api);
    runTask(bin.loadRecycleBin());
    QSet<QString> units;
    for (const CloudFileModel &file : bin.model()->files()) {
        QString text = RecycleBinPageState::formatRelativeTime(file.updatedAt, now());
        // The number in front is cut off, leaving only the unit: a text such as "5分钟前" becomes
        // "分钟前". The check then does not depend on how much time passed since the server made its
        // data.
        while (!text.isEmpty() && text.at(0).isDigit())
            text.remove(0, 1);
        units.insert(text);
    }
    QCOMPARE(units, (QSet<QString>{u"分钟前"_s, u"小时前"_s, u"天前"_s}));
}

void TestDemoServer::theTransferRecordsHoldEveryStatus()
{
    QVERIFY(signIn());
    FileApi files(m_fixture->session.api);
    ThumbnailService thumbnails(files);
    TransferProvider transfers(m_fixture->session.api, files, thumbnails);
    runTask(transfers.loadTransferTasks());

    // Reduces a list of tasks to the set of statuses in it, so the comparisons below ask that each
    // status occurs, not how often.
    const auto statuses = [](const QList<TransferTaskModel> &tasks) {
        QSet<int> seen;
        for (const TransferTaskModel &task : tasks)
            seen.insert(int(TransferStatus::Value(task.status)));
        return seen;
    };
    const QSet<int> every{TransferStatus::pending, TransferStatus::inProgress, TransferStatus::completed,
                          TransferStatus::failed, TransferStatus::cancelled};
    // Uploads and downloads are checked separately, so a status missing from one list cannot be
    // hidden by the other.
    QCOMPARE(statuses(transfers.uploadTasks()), every);
    QCOMPARE(statuses(transfers.downloadTasks()), every);
    QCOMPARE(transfers.shareTasks().size(), 1);
    QVERIFY(transfers.shareTasks().first().isShared);
    QCOMPARE(transfers.failedCount(), 1);
}

BREVANT_TEST_MAIN(TestDemoServer)

#include "tst_demo_server.moc"
