/*
 * Turns a quoted message into the plain values a quote card binds to. setMessage() keeps the
 * message and its content object, the getters work their values out from these on each read, and
 * one signal announces the change. The signed-in user is also looked up on each read and decides
 * the sender's name and whether a local picture path is used. For files the values chain: content
 * gives the name, the name its extension, the extension the icon and colour.
 */
#include "features/chat/widgets/message_quote_cell_content.h"

#include "core/models/cache_file_extension_info.h"
#include "core/models/message_model.h"
#include "core/providers/app_providers.h"
#include "core/utils/date_time_formatting.h"
#include "core/utils/message_preview.h"
#include "features/auth/auth_provider.h"
#include "features/chat/widgets/message_types/file_message_texts.h"

#include <QStringList>

#include <cmath>

using namespace Qt::StringLiterals;

MessageQuoteCellContent::MessageQuoteCellContent(QQuickItem *parent)
    : QQuickItem(parent)
{
}

void MessageQuoteCellContent::setMessage(const QVariant &message)
{
    m_message = message;
    // A value that is no message leaves the content empty, so nothing of the previous message
    // lingers: kind() falls back to "text" and fileName() to "文件".
    m_content = message.canConvert<MessageModel>() ? message.value<MessageModel>().content : QJsonObject();
    emit messageChanged();
}

QString MessageQuoteCellContent::text(QStringView key) const
{
    return m_content.value(key).toString();
}

QString MessageQuoteCellContent::currentUserId() const
{
    // Without providers, an auth provider or a signed-in user the result is empty, which
    // quotedIsOwn() and senderNameOf() take as "not the user's own".
    AppProviders *providers = AppProviders::of(this);
    AuthProvider *auth = providers ? providers->auth() : nullptr;
    return auth && auth->currentUser() ? auth->currentUser()->objectId : QString();
}

bool MessageQuoteCellContent::quotedIsOwn() const
{
    if (!m_message.canConvert<MessageModel>()) return false;
    const QString userId = currentUserId();
    // The empty check keeps a message with an empty userId from matching while no user is known.
    return !userId.isEmpty() && m_message.value<MessageModel>().userId == userId;
}

QString MessageQuoteCellContent::kind() const
{
    const QString type = text(u"type");
    return type.isEmpty() ? u"text"_s : type;
}

QString MessageQuoteCellContent::senderName() const
{
    if (!m_message.canConvert<MessageModel>()) return {};
    return senderNameOf(m_message.value<MessageModel>(), currentUserId());
}

QString MessageQuoteCellContent::timeText() const
{
    if (!m_message.canConvert<MessageModel>()) return {};
    return formatMessageTime(m_message.value<MessageModel>().createdAt.toDateTime());
}

QString MessageQuoteCellContent::summary() const
{
    return messageContentPreviewFromContent(m_content);
}

QString MessageQuoteCellContent::imagePath() const
{
    // A path on another user's machine means nothing here.
    return quotedIsOwn() ? text(u"path") : QString();
}

QVariant MessageQuoteCellContent::bytes() const
{
    const QJsonValue bytes = m_content.value(u"bytes");
    // A missing key and a JSON null both become an invalid QVariant, which QML sees as undefined.
    return bytes.isUndefined() || bytes.isNull() ? QVariant() : bytes.toVariant();
}

int MessageQuoteCellContent::duration() const
{
    return int(sizeOf(m_content.value(u"duration")).value_or(0));
}

QString MessageQuoteCellContent::audioName() const
{
    const QString name = text(u"fileName");
    return name.isEmpty() ? u"语音消息"_s : name;
}

QString MessageQuoteCellContent::fileSource() const
{
    const QString path = text(u"path");
    return path.isEmpty() ? text(u"url") : path;
}

QVariant MessageQuoteCellContent::fileSize() const
{
    // A size of 0 or less is still returned here; only sizeTextOf() hides it.
    const std::optional<qint64> size = sizeOf(m_content.value(u"fileSize"));
    return size ? QVariant(*size) : QVariant();
}

QString MessageQuoteCellContent::iconPath() const
{
    return FileMessageTexts::iconPath(CacheFileExtensionInfo::forExtension(extension()).icon);
}

QColor MessageQuoteCellContent::iconColor() const
{
    return CacheFileExtensionInfo::forExtension(extension()).color;
}

QString MessageQuoteCellContent::fileSubtitle(bool downloading, bool checking, bool cached) const
{
    QStringList parts{sizeText(), FileMessageTexts::fileStateWord(downloading, checking, cached)};
    // Dropping empty parts before the join avoids a stray separator: with no size text, the state
    // word stands alone.
    parts.removeAll(QString());
    return parts.join(u" • "_s);
}

QString MessageQuoteCellContent::senderNameOf(const MessageModel &message, const QString &currentUserId)
{
    if (!currentUserId.isEmpty() && message.userId == currentUserId) return u"我"_s;
    const QString nickname = message.nickname.value_or(QString());
    return nickname.isEmpty() ? u"对方"_s : nickname;
}

QString MessageQuoteCellContent::fileNameOf(const QJsonObject &content)
{
    const QString fileName = content.value(u"fileName").toString();
    if (!fileName.trimmed().isEmpty()) return fileName;
    const QString path = content.value(u"path").toString();
    const QString source = path.isEmpty() ? content.value(u"url").toString() : path;
    // Without a "/" lastIndexOf() gives -1, so mid(0) keeps the whole source. "a/b.pdf" gives
    // "b.pdf"; a source ending in "/" gives nothing and falls to the default.
    const QString last = source.mid(source.lastIndexOf(u'/') + 1);
    return last.isEmpty() ? u"文件"_s : last;
}

QString MessageQuoteCellContent::extensionOf(const QString &fileName)
{
    const qsizetype dot = fileName.lastIndexOf(u'.');
    // "Photo.TAR.GZ" gives ".gz"; "notes." gives nothing, its dot being the last character.
    if (dot < 0 || dot == fileName.size() - 1) return {};
    return fileName.mid(dot).toLower();
}

std::optional<qint64> MessageQuoteCellContent::sizeOf(const QJsonValue &value)
{
    // A number past what 64 bits hold is no size (and casting it would be undefined).
    constexpr double kLargestSize = 9.0e18;
    if (!value.isDouble() || !std::isfinite(value.toDouble()) || std::abs(value.toDouble()) > kLargestSize)
        return std::nullopt;
    // The limit above lies below 2^63, so the cast stays in range; it cuts toward zero, 1536.7
    // giving 1536.
    return qint64(value.toDouble());
}

QString MessageQuoteCellContent::sizeTextOf(std::optional<qint64> bytes)
{
    if (!bytes || *bytes <= 0) return {};
    return FileMessageTexts::fileSizeText(bytes);
}
