/*
 * Holds the settings and the link of one shared file and runs the requests behind the share sheet.
 * After setFile fills the state, the setters shape the next link, and createShareLink or
 * cancelShare posts to the server while m_busy keeps the other out. Both compare the session
 * generation after the wait and drop an answer that belongs to an earlier session. The system
 * share, the copy methods and the forward to chat send nothing through m_api; they work from the
 * file or link as held.
 */
#include "features/cloud_drive/share_sheet_state.h"

#include "core/api/api_reply.h"
#include "core/api/api_service.h"
#include "core/api/ordered_json_object.h"
#include "core/navigation/custom_navigator.h"
#include "core/routes/app_routes.h"
#include "core/utils/error_text.h"
#include "core/utils/logger.h"
#include "features/cloud_drive/cloud_drive_names.h"
#include "platform/text_share_sheet.h"
#include "shared/constants/theme_extensions.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QQuickItem>

using namespace Qt::StringLiterals;

namespace {
ApiService *g_shareSheetTestingApi = nullptr;
}

void ShareSheetState::setApiServiceForTesting(ApiService *api)
{
    g_shareSheetTestingApi = api;
}

ApiService &ShareSheetState::defaultApi()
{
    return g_shareSheetTestingApi ? *g_shareSheetTestingApi : ApiService::instance();
}

ShareSheetState::ShareSheetState(QObject *parent)
    : ShareSheetState(defaultApi(), TextShareSheet::instance(), parent)
{
}

ShareSheetState::ShareSheetState(ApiService &api, TextShareSheet &shareSheet, QObject *parent)
    : QObject(parent)
    , m_api(api)
    , m_shareSheet(shareSheet)
{
}

ShareSheetState::~ShareSheetState() = default;

void ShareSheetState::setFile(const QVariant &file)
{
    if (const std::optional<CloudFileModel> model = CloudFileModel::fromVariant(file)) setFile(*model);
}

void ShareSheetState::setFile(const CloudFileModel &file)
{
    m_file = file;
    // A file shared before comes with its link; an empty one counts as none.
    m_sharedAtOpen = file.shareUrl && !file.shareUrl->isEmpty();
    m_link = m_sharedAtOpen ? file.shareUrl : std::nullopt;
    // Two signals, because the name, size and icon notify through the first and the link through
    // the second.
    emit fileChanged();
    emit changed();
}

void ShareSheetState::setContext(QQuickItem *context)
{
    if (m_context == context) return;
    m_context = context;
    emit changed();
}

QString ShareSheetState::iconName() const
{
    switch (CloudFileType::Value(m_file.type)) {
    case CloudFileType::folder:
        return u"folder"_s;
    case CloudFileType::image:
        return u"image"_s;
    case CloudFileType::video:
        return u"video_file"_s;
    case CloudFileType::audio:
        return u"audio_file"_s;
    case CloudFileType::music:
        return u"music_note"_s;
    case CloudFileType::document:
        return u"description"_s;
    case CloudFileType::archive:
        return u"folder_zip"_s;
    case CloudFileType::file:
        break;
    }
    return u"insert_drive_file"_s;
}

void ShareSheetState::setDownloadLimit(int limit)
{
    if (m_downloadLimit == limit) return;
    m_downloadLimit = limit;
    emit changed();
}

void ShareSheetState::setValidity(int days)
{
    if (m_validity == days) return;
    m_validity = days;
    emit changed();
}

void ShareSheetState::setPasswordOn(bool on)
{
    if (m_passwordOn == on) return;
    m_passwordOn = on;
    // A password typed earlier does not come back when the switch is turned on again.
    if (!on) m_password.clear();
    emit changed();
}

void ShareSheetState::setPassword(const QString &password)
{
    if (m_password == password) return;
    m_password = password;
    emit changed();
}

QVariantList ShareSheetState::downloadLimitChoices()
{
    return {QVariantMap{{u"label"_s, u"不限"_s}, {u"value"_s, kUnlimited}},
            QVariantMap{{u"label"_s, u"1次"_s}, {u"value"_s, 1}}, QVariantMap{{u"label"_s, u"5次"_s}, {u"value"_s, 5}},
            QVariantMap{{u"label"_s, u"10次"_s}, {u"value"_s, 10}}};
}

QVariantList ShareSheetState::validityChoices()
{
    return {QVariantMap{{u"label"_s, u"永久"_s}, {u"value"_s, kUnlimited}},
            QVariantMap{{u"label"_s, u"1天"_s}, {u"value"_s, 1}}, QVariantMap{{u"label"_s, u"7天"_s}, {u"value"_s, 7}},
            QVariantMap{{u"label"_s, u"30天"_s}, {u"value"_s, 30}}};
}

QString ShareSheetState::formatSize(qint64 bytes)
{
    constexpr qint64 kKiB = 1024;
    // Each limit already belongs to the next unit: 1023 gives "1023 B", 1024 gives "1.0 KB" and
    // 1536 gives "1.5 KB". From 1024 MB up the unit stays GB, so 2048 times that unit reads
    // "2048.0 GB".
    if (bytes < kKiB) return QString::number(bytes) + u" B"_s;
    if (bytes < kKiB * kKiB) return QString::number(double(bytes) / kKiB, 'f', 1) + u" KB"_s;
    if (bytes < kKiB * kKiB * kKiB) return QString::number(double(bytes) / (kKiB * kKiB), 'f', 1) + u" MB"_s;
    return QString::number(double(bytes) / (kKiB * kKiB * kKiB), 'f', 1) + u" GB"_s;
}

OrderedJsonObject ShareSheetState::shareBody() const
{
    // The server reads "no limit" and "permanent" as 0.
    const auto sent = [](int choice) { return choice == kUnlimited ? 0 : choice; };
    // A choice of -1 goes out as 0 and a choice of 7 as 7. With the switch off the password key is
    // still sent, holding an empty string.
    return {{u"fileId"_s, m_file.objectId},
            {u"downloadCount"_s, sent(m_downloadLimit)},
            {u"expireDays"_s, sent(m_validity)},
            {u"password"_s, m_passwordOn ? m_password : QString()},
            {u"allowPreview"_s, m_allowPreview}};
}

QString ShareSheetState::systemShareText() const
{
    QString text = u"分享文件: "_s + m_file.name;
    if (m_link) text += u'\n' + *m_link;
    return text;
}

void ShareSheetState::setBusy(bool busy)
{
    m_busy = busy;
    // Signals even when the value did not change, so a caller may set other fields first and let
    // this announce them.
    emit changed();
}

void ShareSheetState::putOnClipboard(const QString &text, const QString &message)
{
    QGuiApplication::clipboard()->setText(text);
    ThemeExtensions::instance().showSuccessSnackBar(m_context, message);
}

QCoro::Task<> ShareSheetState::createShareLink()
{
    // One request at a time: the flag is shared with cancelShare, so neither starts while the
    // other waits.
    if (m_busy) co_return;
    QPointer<ShareSheetState> self(this);
    const quint64 session = m_api.sessionGeneration();
    setBusy(true);
    // Taken before the wait, so a setting changed meanwhile counts only for the next link.
    const OrderedJsonObject body = shareBody();
    std::optional<QString> link;
    try {
        const QJsonValue data =
            co_await ApiReply::post(m_api, QString::fromLatin1(kSharePath), body, u"生成分享链接失败"_s);
        // A sheet left open across a sign-in shows nothing of the old session's answer.
        if (!self || session != m_api.sessionGeneration()) co_return;
        // Inside the try, so an exception while reading the link also ends as a failed create.
        link = CloudDriveNames::shareLink(data);
    } catch (const std::exception &error) {
        // The error path needs the same check, since the catch can be reached after this object
        // has died.
        if (!self || session != m_api.sessionGeneration()) co_return;
        Logger::info(u"生成分享链接失败: "_s + errorText(error), u"ShareBottomSheet"_s);
        setBusy(false);
        ThemeExtensions::instance().showErrorSnackBar(m_context, u"生成分享链接失败"_s);
        co_return;
    }
    // Set ahead of setBusy, whose signal then announces the link and the end of the work together.
    m_link = link;
    setBusy(false);
    if (link) putOnClipboard(*link, u"分享链接已复制"_s);
}

QCoro::Task<> ShareSheetState::cancelShare()
{
    if (m_busy) co_return;
    QPointer<ShareSheetState> self(this);
    const quint64 session = m_api.sessionGeneration();
    setBusy(true);
    const QJsonObject body{{u"fileId"_s, m_file.objectId}};
    try {
        co_await ApiReply::post(m_api, QString::fromLatin1(kCancelSharePath), jsonBody(body), u"解除分享失败"_s);
    } catch (const std::exception &error) {
        if (!self || session != m_api.sessionGeneration()) co_return;
        Logger::info(u"解除分享失败: "_s + errorText(error), u"ShareBottomSheet"_s);
        setBusy(false);
        ThemeExtensions::instance().showErrorSnackBar(m_context, u"解除分享失败"_s);
        co_return;
    }
    // The same check for the good answer; without it the members below could be touched after
    // destruction.
    if (!self || session != m_api.sessionGeneration()) co_return;
    ThemeExtensions::instance().showSuccessSnackBar(m_context, u"已解除分享"_s);
    // Comes last, since the state goes with the sheet. Busy stays on after success, so a second
    // press before the sheet closes starts nothing.
    emit closeRequested();
}

QCoro::Task<> ShareSheetState::systemShare()
{
    // Neither sets nor checks m_busy, so it can run while a create or cancel waits; the text
    // carries the link held when it is built.
    co_await m_shareSheet.shareText(systemShareText());
}

void ShareSheetState::handleCreateShareLink()
{
    QCoro::connect(createShareLink(), this, [] {});
}

void ShareSheetState::handleCancelShare()
{
    QCoro::connect(cancelShare(), this, [] {});
}

void ShareSheetState::handleSystemShare()
{
    QCoro::connect(systemShare(), this, [] {});
}

void ShareSheetState::copyShareLink()
{
    // Without a link nothing happens, not even a message; copyLink differs only in the message it
    // shows.
    if (m_link) putOnClipboard(*m_link, u"分享链接已复制"_s);
}

void ShareSheetState::copyLink()
{
    if (m_link) putOnClipboard(*m_link, u"链接已复制"_s);
}

void ShareSheetState::handleShareToChat()
{
    // The file is copied into the arguments before the sheet is told to close, so the forward page
    // does not depend on m_file.
    const QVariantMap arguments{{u"cloudFile"_s, QVariant::fromValue(m_file)}};
    // The sheet goes first; the forward page then opens over the list.
    emit closeRequested();
    QCoro::connect(CustomNavigator::of().pushNamed(AppRoutes::forwardSelection(), arguments), this,
                   [](const QVariant &) {});
}
