// The chat screen's sends of everything that is not typed text: files,
// pictures, videos, music, voice notes, a location and contact cards, and the
// calls it starts. The "more" sheet of the input bar offers them.
#include "core/api/file_api.h"
#include "core/api/upload_data.h"
#include "core/models/cache_file_type.h"
#include "core/models/message_content.h"
#include "core/models/mfile.h"
#include "core/navigation/custom_navigator.h"
#include "core/providers/app_providers.h"
#include "core/routes/app_routes.h"
#include "core/services/file_manager.h"
#include "core/services/file_picker_service.h"
#include "core/services/media_service.h"
#include "core/utils/clock.h"
#include "core/utils/error_text.h"
#include "core/utils/logger.h"
#include "core/utils/permission_manager.h"
#include "features/chat/audio_recorder_service.h"
#include "features/chat/chat_page_controller.h"
#include "features/chat/chat_provider.h"
#include "features/chat/media_message_service.h"
#include "features/webrtc/call_state_provider.h"
#include "geo/location_picker/picked_location.h"
#include "shared/utils/bottom_sheet_utils.h"
#include "shared/utils/qml_user_list.h"
#include "shared/widgets/chat_menu_controller.h"

#include <QFileInfo>
#include <QJSValue>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QVariantList>

#include <functional>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {
// Turns a menu choice, a list of paths or a recording into a message or a call. The work runs in
// coroutines that can outlast the page, so they hold a QPointer to the controller and test it
// after an await, often together with the m_generation they started under. Picked files pass one
// by one through sendMediaMessage, while locations and contact cards go straight to the chat
// store. A voice note runs from recorder to upload ticket, cache copy, upload and send inside
// uploadAndSendAudio. Calls branch on the conversation type and end in the call state provider.
const auto kAttachmentsTag = u"ChatPage"_s;
const auto kRecordPurpose = u"用于录制语音消息发送给好友"_s;
const auto kMissingRecordingText = u"录音文件不存在，请重试"_s;
const QUrl kMoreSheetUrl(u"qrc:/Brevant/features/chat/ChatMoreSheet.qml"_s);

// A missing key reads as undefined and a JSON null as null, and both count as absent. An empty
// string counts as present: {"url": null} gives false, {"url": ""} gives true.
bool carries(const QJsonObject &reply, QLatin1StringView key)
{
    const QJsonValue value = reply.value(key);
    return !value.isUndefined() && !value.isNull();
}

// stopRecording has to come first because it lowers the recording flag, which sendAudioMessage
// does not touch. The QPointer lives in the coroutine frame, so it shows whether the controller
// was destroyed during the stop.
QCoro::Task<> stopThenSend(QPointer<ChatPageController> controller)
{
    auto stop = controller->stopRecording();
    co_await stop;
    if (!controller) co_return;
    auto send = controller->sendAudioMessage();
    co_await send;
}

// cancelRecording leaves the recording flag alone, so without the stop before it listeners would
// go on seeing a recording in progress.
QCoro::Task<> stopThenDiscard(QPointer<ChatPageController> controller)
{
    auto stop = controller->stopRecording();
    co_await stop;
    if (!controller) co_return;
    auto cancel = controller->cancelRecording();
    co_await cancel;
}
} // namespace

// An injected service wins over the shared instance, and filePicker(), fileApi() and files()
// choose the same way. The media service has no such fallback, so its users must reckon with null.
PermissionManager &ChatPageController::permissions() const
{
    return m_services.permissions ? *m_services.permissions : PermissionManager::instance();
}

FilePickerService &ChatPageController::filePicker() const
{
    return m_services.filePicker ? *m_services.filePicker : FilePickerService::instance();
}

FileApi &ChatPageController::fileApi() const
{
    return m_services.fileApi ? *m_services.fileApi : FileApi::instance();
}

FileManager &ChatPageController::files() const
{
    return m_services.files ? *m_services.files : FileManager::instance();
}

// May return null, since without an injected call state the result depends on finding AppProviders
// for this object. startCall checks for that first.
CallStateProvider *ChatPageController::callState() const
{
    if (m_services.callState) return m_services.callState;
    AppProviders *providers = AppProviders::of(this);
    return providers ? providers->callState() : nullptr;
}

// Gives an empty id when there is no current user, so callers need no null check of their own.
QString ChatPageController::currentUserId() const
{
    return m_currentUser ? m_currentUser->objectId : QString();
}

// A QCoro task starts at once and keeps running without being awaited, so this plain method
// returns while the sheet is still open. beginRecording, finishRecording and discardRecording
// start their coroutines the same way.
void ChatPageController::openMoreMenu(QQuickItem *context)
{
    QCoro::connect(showMoreMenu(context), this, [] {});
}

QCoro::Task<> ChatPageController::showMoreMenu(QQuickItem *context)
{
    const QPointer self(this);
    // The engine is that of the item that opened the menu, or the controller's own when the item
    // has none. With neither, no component can be built and the menu stays closed.
    QQmlEngine *engine = qmlEngine(context ? context : this);
    if (!engine) engine = qmlEngine(this);
    if (!engine) co_return;
    // As a child of the controller, the component is destroyed with it if the page closes under
    // the open sheet. The QPointer then reads null, which keeps deleteLater from being called on a
    // dead object.
    const QPointer component = new QQmlComponent(engine, kMoreSheetUrl, this);
    auto sheet = showSimpleBottomSheet(context ? context : this, component);
    const QVariant chosen = co_await sheet;
    if (component) component->deleteLater();
    if (!self || !chosen.isValid()) co_return;
    auto action = runMoreMenuAction(chosen.toString());
    co_await action;
}

// The strings must match what the sheet returns; an unknown one matches no branch and does
// nothing. The first four are also passed on as the message kind.
QCoro::Task<> ChatPageController::runMoreMenuAction(QString action)
{
    if (action == "image"_L1 || action == "video"_L1 || action == "file"_L1 || action == "music"_L1) {
        auto send = pickAndSend(action);
        co_await send;
    } else if (action == "location"_L1) {
        auto select = selectLocation();
        co_await select;
    } else if (action == "contactCard"_L1) {
        auto select = selectContacts();
        co_await select;
    } else if (action == "voiceCall"_L1 || action == "videoCall"_L1) {
        auto call = startCall(action == "videoCall"_L1 ? CallType::video : CallType::voice);
        co_await call;
    }
}

// Music yields at most one file, which is wrapped in a list so that all kinds share the same
// ending. A kind other than music, image or video uses the general file picker.
QCoro::Task<> ChatPageController::pickAndSend(QString kind)
{
    const QPointer self(this);
    // Copied before the picker opens, because the page can switch to another conversation while it
    // is up and only a comparison with the old value reveals that.
    const quint64 generation = m_generation;
    FilePickerService &picker = filePicker();
    QList<MFile> picked;
    if (kind == "music"_L1) {
        auto pick = picker.pickMusic();
        const std::optional<MFile> file = co_await pick;
        if (file) picked.append(*file);
    } else if (kind == "image"_L1) {
        auto pick = picker.pickMultiImages();
        picked = co_await pick;
    } else if (kind == "video"_L1) {
        auto pick = picker.pickMultiVideos();
        picked = co_await pick;
    } else {
        auto pick = picker.pickMultiFiles();
        picked = co_await pick;
    }
    // Files chosen for a conversation the page no longer shows go nowhere.
    if (!self || !stillShows(generation) || picked.isEmpty()) co_return;
    auto send = sendMediaMessages(kind, picked);
    co_await send;
}

// The list is taken by value because the loop goes on reading it across awaits, when a caller's
// own list may be gone. A failed file is reported and the next one still gets its turn.
QCoro::Task<> ChatPageController::sendFiles(QStringList paths)
{
    const QPointer self(this);
    const quint64 generation = m_generation;
    for (const QString &path : paths) {
        // Directories and missing paths are skipped without a message. The file name is whatever
        // follows the last slash once backslashes are turned: C:\docs\a.txt becomes C:/docs/a.txt,
        // then a.txt.
        const QFileInfo info(path);
        if (!info.isFile()) continue;
        // Read from disk by the upload and the digest as they go, never whole.
        MFile file{.path = path,
                   .fileName = QString(path).replace(u'\\', u'/').section(u'/', -1),
                   .size = info.size(),
                   .bytes = std::nullopt};
        try {
            auto send = sendMediaMessage(u"file"_s, std::move(file));
            co_await send;
        } catch (const std::exception &error) {
            if (!self) co_return;
            const QString text = errorText(error);
            Logger::error(u"发送文件失败: "_s + text, kAttachmentsTag);
            showError(u"发送文件失败: "_s + text);
        }
        // The rest were meant for the conversation the page showed.
        if (!self || !stillShows(generation)) co_return;
    }
}

// Missing services are reported by throwing, and the exception reaches the caller at its co_await:
// sendFiles shows it to the user, sendMediaMessages only logs it. The quote target is cleared
// before those checks, so it is gone even when the send fails.
QCoro::Task<> ChatPageController::sendMediaMessage(QString kind, MFile file)
{
    clearQuoteTarget();
    // A picture chosen as a file goes as a picture.
    if (kind == "file"_L1) kind = CacheFileType::fromFileName(file.fileName).name();
    const QPointer store = m_chatProvider;
    MediaMessageService *sender = m_mediaMessageService;
    if (!store) throw std::runtime_error("聊天服务不可用");
    if (!sender) throw std::runtime_error("无法发送文件");
    // The conversation and recipient ids are read here, before any await, so the file goes to the
    // conversation shown at the moment of the call. The file record is moved away, which is why
    // the kind had to be worked out from its name beforehand.
    auto send = sender->sendMediaMessage(*store, this, m_conversationId, std::move(file), m_toUserId, std::move(kind),
                                         currentUserId());
    co_await send;
}

// Sends in list order, and each send finishes or fails before the next begins. The records are
// moved out of the list, so their contents must not be read again afterwards.
QCoro::Task<> ChatPageController::sendMediaMessages(QString kind, QList<MFile> files)
{
    const QPointer self(this);
    const quint64 generation = m_generation;
    for (MFile &file : files) {
        try {
            auto send = sendMediaMessage(kind, std::move(file));
            co_await send;
        } catch (const std::exception &error) {
            Logger::error(u"发送媒体消息失败: "_s + errorText(error), kAttachmentsTag);
        }
        // Checked after failures as well as successes. Without it, sendMediaMessage would read the
        // ids of the newly shown conversation and put the remaining files there.
        if (!self || !stillShows(generation)) co_return;
    }
}

// Listeners are notified even when the value stays the same, as when startRecording confirms a
// flag that showRecordingMaskImmediately has already raised.
void ChatPageController::setRecording(bool recording)
{
    m_isRecording = recording;
    notifyListeners();
}

void ChatPageController::showRecordingMaskImmediately()
{
    setRecording(true);
}

void ChatPageController::beginRecording()
{
    QCoro::connect(recordWithPermission(), this, [] {});
}

// The flag goes up once microphone access is granted but before the recorder runs, so the mask
// does not wait for the device. If starting then fails, startRecording lowers it again. A refusal
// at this point ends without a message.
QCoro::Task<> ChatPageController::recordWithPermission()
{
    const QPointer self(this);
    auto ask = permissions().requestMicrophonePermission(this, kRecordPurpose);
    const bool granted = co_await ask;
    if (!self || m_disposed || !granted) co_return;
    showRecordingMaskImmediately();
    auto start = startRecording();
    co_await start;
}

// Asks for permission itself, so it does not depend on recordWithPermission having run. A refusal,
// a missing media service and a recorder that returns no path all end the same way while the page
// lives: an error is shown and the flag is lowered.
QCoro::Task<> ChatPageController::startRecording()
{
    const QPointer self(this);
    try {
        auto ask = permissions().requestMicrophonePermission(this, kRecordPurpose);
        const bool granted = co_await ask;
        if (!self || m_disposed) co_return;
        if (!granted) {
            showError(u"需要麦克风权限才能录音"_s);
            setRecording(false);
            co_return;
        }
        MediaService *media = m_services.media;
        if (!media) throw std::runtime_error("没有录音服务");
        auto start = media->startRecording();
        const std::optional<QString> path = co_await start;
        if (!self || m_disposed) co_return;
        if (!path) {
            showError(u"开始录制失败，请检查麦克风权限2"_s);
            setRecording(false);
            co_return;
        }
        setRecording(true);
    } catch (const std::exception &error) {
        const QString text = errorText(error);
        Logger::error(u"开始录制失败: "_s + text, kAttachmentsTag);
        if (!self || m_disposed) co_return;
        showError(u"开始录制失败: "_s + text);
        setRecording(false);
    }
}

// The flag is lowered even without a media service, so the mask cannot stay up for want of one.
QCoro::Task<> ChatPageController::stopRecording()
{
    const QPointer self(this);
    if (MediaService *media = m_services.media) {
        auto stop = media->stopRecording();
        co_await stop;
    }
    if (!self) co_return;
    setRecording(false);
}

QCoro::Task<> ChatPageController::cancelRecording()
{
    const QPointer self(this);
    if (MediaService *media = m_services.media) {
        auto cancel = media->cancelRecording();
        co_await cancel;
    }
    if (!self) co_return;
    notifyListeners();
}

void ChatPageController::finishRecording()
{
    QCoro::connect(stopThenSend(this), this, [] {});
}

void ChatPageController::discardRecording()
{
    QCoro::connect(stopThenDiscard(this), this, [] {});
}

QCoro::Task<> ChatPageController::sendAudioMessage()
{
    const QPointer self(this);
    clearQuoteTarget();
    MediaService *media = m_services.media;
    if (!media) {
        showError(kMissingRecordingText);
        co_return;
    }
    // finishRecording has already stopped the recorder by now. Stopping here too means a direct
    // call also reads the path and length only after a stop.
    auto stop = media->stopRecording();
    co_await stop;
    if (!self) co_return;
    const std::optional<QString> path = media->getRecordPath();
    if (!path) {
        showError(kMissingRecordingText);
        co_return;
    }
    const int seconds = media->recorder().recordSeconds();
    // The length is a whole number of seconds: 0 cancels the recording and tells the user it was
    // too short, 1 is the shortest note that is sent.
    if (seconds < 1) {
        auto cancel = media->cancelRecording();
        co_await cancel;
        if (!self) co_return;
        showError(u"录音时长过短，请重新录制"_s);
        co_return;
    }
    auto send = uploadAndSendAudio();
    co_await send;
}

// The note goes to the conversation it was recorded in, also when the page
// moves on meanwhile; it stops only with the page or the session.
QCoro::Task<> ChatPageController::uploadAndSendAudio()
{
    // Requires a media service, which sendAudioMessage has checked, because it is dereferenced at
    // once. Path, length, ids and store generation are all copied before the first await, since
    // the recorder and the page may both have moved on by the time it returns.
    const QPointer self(this);
    MediaService &media = *m_services.media;
    const QString path = media.getRecordPath().value_or(QString());
    const int seconds = media.recorder().recordSeconds();
    const QPointer store = m_chatProvider;
    const quint64 storeGeneration = store ? store->generation() : 0;
    const QString conversationId = m_conversationId;
    const QString toUserId = m_toUserId;
    const QString userId = currentUserId();
    // The lambdas capture by reference, which works because these locals live in the coroutine
    // frame across each suspension. They must not be handed to anything that outlasts this
    // coroutine.
    const std::function<bool()> stillSending = [&] { return self && store && store->generation() == storeGeneration; };
    // A new recording started meanwhile keeps its own path.
    const std::function<void()> resetRecorder = [&] {
        if (self && media.getRecordPath() == path) media.resetRecorder();
    };
    const std::function<void()> finish = [&] {
        resetRecorder();
        if (self) notifyListeners();
    };

    try {
        if (!store) throw std::runtime_error("聊天服务不可用");
        const QPointer<MediaMessageService> sender = m_mediaMessageService;
        if (!sender) throw std::runtime_error("无法发送文件");
        // This id, for example temp_1700000000000, ties together the cached copy, the placeholder
        // message, its status updates and the final send, so all of them must receive the same
        // one.
        const QString tempId = u"temp_"_s + QString::number(now().toMSecsSinceEpoch());
        if (!QFileInfo(path).isFile()) {
            showError(kMissingRecordingText);
            // Nothing has been awaited since the path was read, so the recorder still holds this
            // recording and the comparison made in resetRecorder is not needed.
            media.resetRecorder();
            co_return;
        }
        const qint64 fileSize = QFileInfo(path).size();
        auto ticketRequest = fileApi().requestFileUrl(UploadData::fromFile(path), u"audio"_s, false, u"m4a"_s);
        const QJsonObject reply = co_await ticketRequest;
        if (!stillSending()) co_return;

        // The server holds this very file already: nothing to upload.
        const bool alreadyStored = carries(reply, "objectId"_L1) && carries(reply, "url"_L1);
        // A stored file brings its address in url; otherwise the key from the upload form takes
        // that place. A field missing at any level yields an empty string, and then no cache
        // target is worked out.
        QString url;
        if (alreadyStored)
            url = reply.value("url"_L1).toString();
        else
            url = reply.value("formData"_L1).toObject().value("key"_L1).toString();
        const QString sentAt = QString::number(now().toMSecsSinceEpoch());
        const QString fileName = sentAt + u".m4a"_s;
        // Where downloads of the stored file look for it, inside the audio cache.
        QString target;
        if (!url.isEmpty()) target = files().generateLocalPath(CacheFileType::audio, url);
        // The copy comes before the placeholder because the message content carries the cached
        // path. The upload still reads the original recording.
        auto copy = sender->copyFileToCache(fileName, path, tempId, u"audio"_s, std::nullopt, target);
        const QString cachedPath = co_await copy;
        if (!stillSending()) co_return;

        const QJsonObject content{{u"type"_s, u"audio"_s},   {u"path"_s, cachedPath},  {u"fileSize"_s, fileSize},
                                  {u"fileName"_s, fileName}, {u"duration"_s, seconds}, {u"url"_s, url}};
        // The placeholder is added only when an upload has to run. A file the server already holds
        // goes straight to sendMessageWithTempId.
        if (!alreadyStored) {
            sender->addTempMessage(*store, content, conversationId, tempId, userId);
            bool uploaded = false;
            // The upload has its own handler because its failure must also mark the placeholder,
            // which the outer handler does not do.
            try {
                auto upload = sender->uploadFileAsync(
                    *store, seconds, UploadData::fromFile(path), reply.value("fileHash"_L1).toString(),
                    u"audio_"_s + sentAt + u".m4a"_s, u"audio"_s, path, tempId, std::nullopt, reply);
                uploaded = co_await upload;
            } catch (const std::exception &error) {
                const QString text = errorText(error);
                Logger::error(u"上传文件失败: "_s + text, kAttachmentsTag);
                if (!stillSending()) co_return;
                // Shown as failed, not as uploading for ever: the user can resend it.
                sender->updateMessageStatus(*store, conversationId, tempId);
                showError(u"上传文件失败: "_s + text);
                resetRecorder();
                co_return;
            }
            if (!stillSending()) co_return;
            // A false result marks the message just as an exception does, but shows no error text
            // from here.
            if (!uploaded) {
                sender->updateMessageStatus(*store, conversationId, tempId);
                resetRecorder();
                co_return;
            }
        }
        // Reached only once the upload has succeeded or proved unnecessary, as the content refers
        // to the stored file by url. The ids are the copies from the start, not the page's present
        // ones.
        auto sending = store->sendMessageWithTempId(content, conversationId, tempId, toUserId, userId);
        co_await sending;
        finish();
    } catch (const std::exception &error) {
        const QString text = errorText(error);
        Logger::error(u"发送音频失败: "_s + text, kAttachmentsTag);
        if (!self) co_return;
        showError(u"发送音频失败: "_s + text);
        finish();
    }
}

// A place picked after the page has moved to another conversation is dropped. A result that holds
// no location ends the method without a message.
QCoro::Task<> ChatPageController::selectLocation()
{
    const QPointer self(this);
    const quint64 generation = m_generation;
    auto pick = CustomNavigator::of().pushNamed(AppRoutes::locationPicker());
    const QVariant result = co_await pick;
    if (!self || !stillShows(generation)) co_return;
    const std::optional<PickedLocation> location = PickedLocation::fromVariant(result);
    if (!location) co_return;
    auto send = sendLocationMessage(*location);
    co_await send;
}

// Name and address are optional in the picked place and become empty strings in the content.
// Failures are shown here, so selectLocation needs no handler of its own.
QCoro::Task<> ChatPageController::sendLocationMessage(PickedLocation location)
{
    const QPointer self(this);
    try {
        const QPointer store = m_chatProvider;
        if (!store) throw std::runtime_error("聊天服务不可用");
        const QJsonObject content = LocationContent{.lat = location.point.latitude,
                                                    .lng = location.point.longitude,
                                                    .name = location.name.value_or(QString()),
                                                    .address = location.address.value_or(QString())}
                                        .toJson();
        auto send = store->sendMessage(content, m_conversationId, m_toUserId, currentUserId());
        co_await send;
    } catch (const std::exception &error) {
        if (!self) co_return;
        showError(u"发送位置消息失败: "_s + errorText(error));
    }
}

QCoro::Task<> ChatPageController::selectContacts()
{
    const QPointer self(this);
    const quint64 generation = m_generation;
    const QVariantMap arguments{{u"multiSelect"_s, false}};
    auto pick = CustomNavigator::of().pushNamed(AppRoutes::contactSelection(), arguments);
    const QVariant result = co_await pick;
    if (!self || !stillShows(generation)) co_return;
    // The page is checked after each card because sendUserMessage reads the conversation ids
    // afresh every time. The page is asked for a single choice, but the loop copes with a list of
    // any length.
    for (const UserModel &user : QmlUserList::fromQml(result)) {
        auto send = sendUserMessage(user);
        co_await send;
        if (!self || !stillShows(generation)) co_return;
    }
}

// A failed card shows its error here and does not throw, so selectContacts can go on to the next
// one.
QCoro::Task<> ChatPageController::sendUserMessage(UserModel user)
{
    const QPointer self(this);
    try {
        const QPointer store = m_chatProvider;
        if (!store) throw std::runtime_error("聊天服务不可用");
        // The card form: the user's public record, never a token or a key.
        const QJsonObject content = UserCardContent{.user = std::move(user)}.toJson();
        auto send = store->sendMessage(content, m_conversationId, m_toUserId, currentUserId());
        co_await send;
    } catch (const std::exception &error) {
        if (!self) co_return;
        showError(u"发送名片消息失败: "_s + errorText(error));
    }
}

// Starts nothing while another call is under way. Without a loaded conversation the type stays
// empty and, like any type other than single or group, matches neither branch.
QCoro::Task<> ChatPageController::startCall(CallType callType)
{
    const QPointer self(this);
    const QPointer<CallStateProvider> calls = callState();
    if (!calls) {
        Logger::warning(u"No call state"_s, kAttachmentsTag);
        co_return;
    }
    if (calls->isInCall()) {
        Logger::info(u"Already in a call"_s, kAttachmentsTag);
        co_return;
    }
    QString type;
    if (m_conversation) type = m_conversation->info.type;
    try {
        if (type == "single"_L1) {
            auto call = startSingleCall(callType, calls);
            co_await call;
        } else if (type == "group"_L1) {
            auto call = startGroupCall(callType, calls);
            co_await call;
        }
    } catch (const std::exception &error) {
        const QString text = errorText(error);
        Logger::error(u"发起通话失败: "_s + text, kAttachmentsTag);
        if (!self) co_return;
        showError(u"发起通话失败: "_s + text);
    }
}

// The session is claimed before permissions are asked. From then on each way out must lead to
// startCall or cancelOutgoingCall, unless the call state itself is gone, or the session would be
// left behind.
QCoro::Task<> ChatPageController::startSingleCall(CallType callType, QPointer<CallStateProvider> calls)
{
    const QPointer self(this);
    if (!m_toUser) {
        Logger::info(u"To user is null"_s, kAttachmentsTag);
        co_return;
    }
    // Copied so that the call keeps the conversation it began in, even if the page switches during
    // the permission questions.
    const QString conversationId = m_conversationId;
    const std::optional<CallSession> session =
        calls->beginOutgoingCall(callType, m_toUser->avatar, m_toUserId, m_toUser->nickname, conversationId);
    // A session exists already.
    if (!session) co_return;
    auto ask = checkAndRequestCallPermissions(callType);
    const bool granted = co_await ask;
    if (!calls) co_return;
    // A page closed during the questions gives its session back too.
    if (!granted || !self) {
        calls->cancelOutgoingCall(session->sessionId);
        co_return;
    }
    try {
        auto start = calls->startCall(conversationId, *session);
        co_await start;
    } catch (...) {
        // The call state may have been destroyed during the await, hence the second check.
        // Rethrowing lets the caller, startCall, log and show the error.
        if (calls) calls->cancelOutgoingCall(session->sessionId);
        throw;
    }
}

// No session is claimed up front, so the early returns have nothing to give back. Exceptions,
// including those from loading the members, are left to the handler in startCall.
QCoro::Task<> ChatPageController::startGroupCall(CallType callType, QPointer<CallStateProvider> calls)
{
    const QPointer self(this);
    const quint64 generation = m_generation;
    const QString conversationId = m_conversationId;
    auto load = loadGroupMembers();
    co_await load;
    // m_groupMembers belongs to the conversation on the page, so after a switch it could list
    // people from a different group than conversationId.
    if (!self || !stillShows(generation)) co_return;
    if (m_groupMembers.isEmpty()) {
        Logger::info(u"Group members is empty"_s, kAttachmentsTag);
        co_return;
    }
    QVariantList members;
    for (const UserModel &member : m_groupMembers)
        members.append(QVariant::fromValue(member));
    const QVariantMap properties{{u"members"_s, members},
                                 {u"title"_s, u"选择成员"_s},
                                 {u"emptyText"_s, u"暂无成员"_s},
                                 {u"actionText"_s, u"开始"_s}};
    auto pick = CustomNavigator::of().push(QVariant(ChatMenuController::memberSelectPageUrl()), properties);
    const QVariant result = co_await pick;
    if (!self || !stillShows(generation) || !calls) co_return;
    const QList<UserModel> picked = QmlUserList::fromQml(result);
    if (picked.isEmpty()) co_return;
    auto start = calls->startGroupCall(callType, conversationId, picked);
    co_await start;
}

// A voice call needs the microphone alone; a video call also needs the camera, which is asked for
// only once the microphone is granted. An exception counts as a refusal, so startSingleCall
// cancels its session as it does for a denied permission.
QCoro::Task<bool> ChatPageController::checkAndRequestCallPermissions(CallType callType)
{
    const bool video = callType == CallType::video;
    try {
        QString purpose = u"用于语音通话中的语音传输"_s;
        if (video) purpose = u"用于视频通话中的语音传输"_s;
        auto microphone = permissions().requestMicrophonePermission(this, purpose, true);
        if (!co_await microphone) co_return false;
        if (!video) co_return true;
        auto camera = permissions().requestCameraPermission(this, u"用于视频通话中的视频画面传输"_s, true);
        co_return co_await camera;
    } catch (const std::exception &error) {
        Logger::error(u"检查通话权限失败: "_s + errorText(error), kAttachmentsTag);
    }
    co_return false;
}
