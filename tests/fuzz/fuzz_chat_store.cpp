// The chat store fed a short script of server frames and REST pages, one
// step per line:
//
//   frame <text>        a WebSocket text as the transport hands it to the router
//                       (glued frames too); "$TEMP" stands for the temporary id
//                       of the newest send
//   list <json>         the data of a "conversation/list" reply ({"results": [...]})
//   more <json>         the same, for the page of older conversations
//   page <id> <json>    the data of a "message/loadList" reply ({"array": [...]}):
//                       the conversation's newest page
//   merge <id> <json>   the same, merged as on a return to the foreground
//   older <id> <json>   the page before the oldest message loaded
//   local <id> <json>   one message merged in, as a call record is
//   open <id> | close   the chat page of a held conversation opens, or closes
//   send <id> <text>    the user sends a text (the socket is down: it waits as "failed")
//   blur | focus | minimize | restore   what the desktop does to the window
//   clear               sign-out
//
// Frames take the real road: router, transport streams, communication facade,
// store. Pages go to the steps that take a reply once it has arrived, read
// by the same model readers as the REST client's; a page the readers refuse
// is dropped, as a failed request is. Requests the store makes on its own
// (a conversation it does not hold) fail at once: there is no server.
//
// After every step: no conversation and no total counts below 0, the total is
// the sum of the unmuted counts (held at the int limit), no message id twice
// in a list, every list newest first, the list models agree with the store,
// and both stay quiet under QAbstractItemModelTester.
//
// Besides libFuzzer's byte mutations, one mutation in four puts a value at
// or past a limit (2147483647, -1, 1e300, a text...) in place of one number
// of the script.
//
// Seeds: tests/fuzz/chat_store/corpus, written from the fake server's frames
// and records by brevant_chat_store_seeds (tests/support).
#include "core/api/api_reply_list.h"
#include "core/api/api_service.h"
#include "core/api/conversation_api.h"
#include "core/api/message_api.h"
#include "core/models/conversation_model.h"
#include "core/models/message_model.h"
#include "core/models/model_parse_error.h"
#include "core/services/app_badge_service.h"
#include "core/services/communication_service.h"
#include "core/services/message_notification_service.h"
#include "core/services/read_message_store.h"
#include "core/services/unified_message_router.h"
#include "core/services/user_service.h"
#include "core/utils/clock.h"
#include "core/utils/crypto/encryption_manager.h"
#include "core/utils/device_service.h"
#include "core/utils/websocket/websocket_service.h"
#include "failing_storage_service.h"
#include "fake_connectivity.h"
#include "fake_desktop_notifier.h"
#include "fake_launcher_badge.h"
#include "fake_window_manager.h"
#include "features/chat/chat_provider.h"
#include "features/chat/conversation_list_model.h"
#include "features/chat/message_list_model.h"
#include "fuzz_support.h"
#include "memory_secure_store.h"
#include "platform_call_log.h"
#include "recording_message_sound.h"
#include "run_task.h"

#include <QAbstractEventDispatcher>
#include <QAbstractItemModelTester>
#include <QCoreApplication>
#include <QJsonDocument>
#include <QSet>
#include <QTimeZone>

#include <array>
#include <cctype>
#include <climits>
#include <cstring>
#include <memory>
#include <random>
#include <string_view>
#include <utility>
#include <vector>

using namespace Qt::StringLiterals;

// The store's steps after a reply has arrived, and what the checks read.
struct ChatProviderTestAccess
{
    static void conversationPage(ChatProvider &store, const QList<ConversationModel> &page)
    {
        store.applyConversationPage(page);
    }
    static void olderConversationPage(ChatProvider &store, const QList<ConversationModel> &page)
    {
        store.applyOlderConversationPage(page);
    }
    static void latestPage(ChatProvider &store, const QString &id, const QList<MessageModel> &page, bool merge)
    {
        store.applyLatestPage(id, page, merge);
    }
    static void olderPage(ChatProvider &store, const QString &id, const QList<MessageModel> &page)
    {
        store.applyOlderPage(id, page, store.m_trims.value(id));
    }
    static const QHash<QString, QList<MessageModel>> &messageLists(const ChatProvider &store)
    {
        return store.m_messages;
    }
};

namespace {
constexpr int kMaxSteps = 48;
// The user the fake server's frames are addressed to.
const QString kSelfId = u"u1001"_s;
const QString kToken = u"tok-fuzz"_s;

// What lives for the whole run: the REST client without a server, the
// transport that knows the signed-in user but never connects, the facade over
// both, and fakes for the badge, alerts, read reports and window.
struct ChatWorld
{
    ChatWorld()
    {
        // No server address: the connect fails at once, and the user stays known.
        runTask(transport.connect(kToken, kSelfId));
        runTask(facade.initialize(kToken, QString(), kSelfId, kSelfId));
        drain();
    }

    // Runs what the last step queued: posted events, zero-length timers, and
    // what those start in turn.
    static void drain()
    {
        QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance();
        for (int idle = 0, round = 0; idle < 2 && round < 500; ++round) {
            QCoreApplication::sendPostedEvents();
            idle = dispatcher->processEvents(QEventLoop::AllEvents) ? 0 : idle + 1;
        }
    }

    FailingStorageService storage;
    std::shared_ptr<MemorySecureStore> secure = std::make_shared<MemorySecureStore>();
    EncryptionManager encryption{secure};
    ApiService api{storage, secure, encryption, ApiTimings{.retryWaitStep = std::chrono::milliseconds(0)}};
    DeviceService device{storage, [] { return u"Debian GNU/Linux 12"_s; }};
    ConversationApi conversationApi{api};
    MessageApi messageApi{api};
    UserService users{api};
    WebSocketService transport{WebSocketService::Dependencies{
        .api = api, .device = device, .encryption = encryption, .connectivity = std::make_shared<FakeConnectivity>()}};
    CommunicationService facade{&transport};
    FakeLauncherBadge launcher;
    AppBadgeService badge{launcher};
    FakeDesktopNotifier notifier;
    QStringList alerts;
    RecordingMessageSound sound{alerts};
    MessageNotificationService notifications{{.notifier = &notifier, .sound = &sound}};
    ReadMessageStore reads{messageApi, api, {.quietPeriod = std::chrono::hours(1)}};
    PlatformCallLog windowLog;
    FakeWindowManager window{windowLog};
};

ChatProviderTimings fuzzTimings()
{
    ChatProviderTimings timings;
    // Nothing waits on the clock, and nothing periodic fires within a run.
    timings.incomingNotifyDelay = std::chrono::milliseconds(0);
    timings.windowVerifyDelay = std::chrono::milliseconds(0);
    timings.windowCheckInterval = std::chrono::hours(1);
    timings.refreshInterval = std::chrono::hours(1);
    timings.messages.acknowledgementTimeout = std::chrono::milliseconds(0);
    return timings;
}

template <typename Model>
std::optional<QList<Model>> readPage(const QString &json, QStringView key)
{
    const QJsonDocument document = QJsonDocument::fromJson(json.toUtf8());
    if (!document.isObject()) return std::nullopt;
    try {
        return ApiReply::modelList<Model>(document.object(), key);
    } catch (const ModelParseError &) {
        return std::nullopt;
    }
}

std::optional<MessageModel> readMessage(const QString &json)
{
    const QJsonDocument document = QJsonDocument::fromJson(json.toUtf8());
    if (!document.isObject()) return std::nullopt;
    try {
        return MessageModel::fromJson(document.object());
    } catch (const ModelParseError &) {
        return std::nullopt;
    }
}

QSet<QString> temporaryIds(const ChatProvider &store)
{
    QSet<QString> ids;
    for (const QList<MessageModel> &list : ChatProviderTestAccess::messageLists(store))
        for (const MessageModel &message : list)
            if (message.objectId.startsWith("temp_"_L1)) ids.insert(message.objectId);
    return ids;
}

// The first word of `line`, and the rest after one blank.
std::pair<QString, QString> splitWord(const QString &line)
{
    const qsizetype blank = line.indexOf(u' ');
    if (blank < 0) return {line, QString()};
    return {line.left(blank), line.mid(blank + 1)};
}

class ChatScript
{
public:
    ChatScript(ChatWorld &world, ChatProvider &store)
        : m_world(world)
        , m_store(store)
    {
    }

    void run(const QString &line)
    {
        const auto [verb, rest] = splitWord(line);
        if (verb == "frame"_L1) {
            QString text = rest;
            text.replace(u"$TEMP"_s, m_lastTempId);
            UnifiedMessageRouter::instance().routeRawMessage(text);
        } else if (verb == "list"_L1 || verb == "more"_L1) {
            if (const auto page = readPage<ConversationModel>(rest, u"results")) {
                if (verb == "list"_L1)
                    ChatProviderTestAccess::conversationPage(m_store, *page);
                else
                    ChatProviderTestAccess::olderConversationPage(m_store, *page);
            }
        } else if (verb == "page"_L1 || verb == "merge"_L1 || verb == "older"_L1) {
            const auto [id, json] = splitWord(rest);
            if (const auto page = readPage<MessageModel>(json, u"array")) {
                if (verb == "older"_L1)
                    ChatProviderTestAccess::olderPage(m_store, id, *page);
                else
                    ChatProviderTestAccess::latestPage(m_store, id, *page, verb == "merge"_L1);
            }
        } else if (verb == "local"_L1) {
            const auto [id, json] = splitWord(rest);
            if (const auto message = readMessage(json)) m_store.addLocalMessage(id, *message);
        } else if (verb == "open"_L1) {
            if (const auto conversation = m_store.getConversation(rest)) m_store.setCurrentConversation(*conversation);
        } else if (verb == "close"_L1) {
            m_store.resetCurrentConversation();
        } else if (verb == "send"_L1) {
            send(rest);
        } else if (verb == "blur"_L1) {
            m_world.window.fireBlur();
        } else if (verb == "focus"_L1) {
            m_world.window.fireFocus();
        } else if (verb == "minimize"_L1) {
            m_world.window.fireMinimize();
        } else if (verb == "restore"_L1) {
            m_world.window.fireRestore();
        } else if (verb == "clear"_L1) {
            m_store.clear();
        }
        ChatWorld::drain();
        check();
    }

private:
    void send(const QString &rest)
    {
        const auto [id, text] = splitWord(rest);
        const QSet<QString> before = temporaryIds(m_store);
        const QJsonObject content{{u"type"_s, u"text"_s}, {u"text"_s, text}};
        QCoro::connect(m_store.sendMessage(content, id, QString(), kSelfId), &m_store, [](bool) {});
        for (const QString &tempId : temporaryIds(m_store) - before)
            m_lastTempId = tempId;
    }

    void check() const
    {
        qint64 unmuted = 0;
        for (const ConversationModel &conversation : m_store.conversations()) {
            Fuzz::require(conversation.unreadCount >= 0, "a conversation counts fewer than 0 unread");
            if (!conversation.isMute) unmuted += conversation.unreadCount;
        }
        const int total = m_store.getTotalUnreadCount();
        Fuzz::require(total >= 0, "the unread total is below 0");
        Fuzz::require(total == int(std::min<qint64>(unmuted, INT_MAX)), "the unread total is not the unmuted sum");
        for (const qint64 count : m_world.launcher.counts)
            Fuzz::require(count >= 1, "the badge was set to a count below 1");

        // Newest first by time: a message replaced in place (an acknowledged
        // echo takes the server's id) keeps its place among messages of the
        // same millisecond, whatever its new id.
        for (const QList<MessageModel> &list : ChatProviderTestAccess::messageLists(m_store)) {
            QSet<QString> ids;
            for (qsizetype i = 0; i < list.size(); ++i) {
                Fuzz::require(!ids.contains(list.at(i).objectId), "a message id is held twice in a conversation");
                ids.insert(list.at(i).objectId);
                if (i > 0)
                    Fuzz::require(list.at(i).createdAt <= list.at(i - 1).createdAt,
                                  "a message list is not newest first");
            }
        }

        const ConversationListModel &rows = *m_store.conversationListModel();
        Fuzz::require(rows.rowCount() == m_store.conversations().size(), "the conversation rows miss conversations");
        for (int row = 0; row < rows.rowCount(); ++row)
            Fuzz::require(rows.conversationAt(row)->info.objectId == m_store.conversations().at(row).info.objectId,
                          "a conversation row is out of order");

        const MessageListModel &messageRows = *m_store.messageListModel();
        const QList<MessageModel> shown = m_store.currentConversationInfoId()
                                              ? m_store.messages(*m_store.currentConversationInfoId())
                                              : QList<MessageModel>();
        Fuzz::require(messageRows.rowCount() == shown.size(),
                      "the message rows miss messages of the open conversation");
        for (int row = 0; row < messageRows.rowCount(); ++row)
            Fuzz::require(messageRows.messageAt(row)->objectId == shown.at(row).objectId,
                          "a message row is out of order");
    }

    ChatWorld &m_world;
    ChatProvider &m_store;
    QString m_lastTempId;
};

// Seconds after the pinned instant, taken from the input (FNV-1a): temporary
// ids carry the clock's millisecond, and the ids issued in a process are
// never handed out again, so inputs that all sent at one instant would make
// every later send search further. A replayed input gets its instant again.
qint64 inputClockOffsetSeconds(const uint8_t *data, size_t size)
{
    quint64 hash = 14695981039346656037ULL;
    for (size_t i = 0; i < size; ++i)
        hash = (hash ^ data[i]) * 1099511628211ULL;
    return qint64(hash % 1'000'000);
}
} // namespace

// Counts and times come as numbers in the JSON of a script; byte mutations
// rarely carry one to a limit. Now and then one number becomes a value at or
// past a limit (or of another type) instead.
extern "C" size_t LLVMFuzzerMutate(uint8_t *data, size_t size, size_t maxSize);
extern "C" size_t LLVMFuzzerCustomMutator(uint8_t *data, size_t size, size_t maxSize, unsigned int seed)
{
    static const std::array<std::string_view, 16> kEdges{"0",           "1",          "-1",
                                                         "2147483646",  "2147483647", "2147483648",
                                                         "-2147483648", "4294967296", "9007199254740993",
                                                         "1e300",       "-1e300",     "2.5",
                                                         "-0.5",        "\"7\"",      "null",
                                                         "true"};
    std::minstd_rand random(seed);
    if (random() % 4 != 0) return LLVMFuzzerMutate(data, size, maxSize);
    // The numbers of the script: runs of digits, with their minus sign.
    std::vector<std::pair<size_t, size_t>> numbers;
    for (size_t i = 0; i < size;) {
        if (!std::isdigit(data[i])) {
            ++i;
            continue;
        }
        size_t begin = i > 0 && data[i - 1] == '-' ? i - 1 : i;
        while (i < size && std::isdigit(data[i]))
            ++i;
        numbers.emplace_back(begin, i);
    }
    if (numbers.empty()) return LLVMFuzzerMutate(data, size, maxSize);
    const auto [begin, end] = numbers.at(random() % numbers.size());
    const std::string_view edge = kEdges.at(random() % kEdges.size());
    const size_t newSize = size - (end - begin) + edge.size();
    if (newSize > maxSize) return LLVMFuzzerMutate(data, size, maxSize);
    std::memmove(data + begin + edge.size(), data + end, size - end);
    std::memcpy(data + begin, edge.data(), edge.size());
    return newSize;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static ChatWorld *const world = new ChatWorld();
    const QStringList lines = QString::fromUtf8(Fuzz::bytes(data, size)).split(u'\n', Qt::SkipEmptyParts);
    if (lines.size() > kMaxSteps) return -1;
    const QDateTime instant = QDateTime::fromMSecsSinceEpoch(Fuzz::kPinnedNowMs, QTimeZone::utc())
                                  .addSecs(inputClockOffsetSeconds(data, size));
    Clock::setNowForTesting([instant] { return instant; });

    auto store =
        std::make_unique<ChatProvider>(world->conversationApi, world->messageApi, fuzzTimings(), &world->transport);
    store->setCommunicationService(world->facade);
    store->setAppBadgeService(world->badge);
    store->setMessageNotificationService(world->notifications);
    store->setReadMessageStore(world->reads);
    store->setUserService(world->users);
    store->setWindowManager(&world->window);
    // Before any row arrives, as a view would be.
    using Tester = QAbstractItemModelTester;
    auto conversationRows =
        std::make_unique<Tester>(store->conversationListModel(), Tester::FailureReportingMode::Fatal);
    auto messageRows = std::make_unique<Tester>(store->messageListModel(), Tester::FailureReportingMode::Fatal);
    store->initMessageListeners();
    ChatWorld::drain();

    ChatScript script(*world, *store);
    for (const QString &line : lines)
        script.run(line);

    conversationRows.reset();
    messageRows.reset();
    store.reset();
    ChatWorld::drain();
    world->launcher.counts.clear();
    world->alerts.clear();
    world->notifier.toasts.clear();
    return 0;
}
