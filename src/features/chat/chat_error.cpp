/*
 * Turns an exception or its text into the kind and message that chat users see. A fixed, ordered
 * table of marker words decides, and the first rule with a marker in the text wins. Errors from
 * the HTTP layer are first judged by their kind, because their text may hold no marker; the rest
 * go by text. The original text is kept as the details in each case.
 */
#include "features/chat/chat_error.h"

#include "core/api/http_error.h"
#include "core/utils/error_text.h"

#include <QStringList>

#include <array>

using namespace Qt::StringLiterals;

namespace {
struct ChatErrorRule
{
    // One of these found anywhere in the text is enough; upper and lower case count, so "timeout"
    // matches but "Timeout" does not.
    QStringList markers;
    ChatErrorType type;
    QString message;
};

// Tested in this order: a text naming both a time-out and a 500 is a network error.
const std::array<ChatErrorRule, 4> &chatErrorRules()
{
    static const std::array<ChatErrorRule, 4> rules{{
        {{u"SocketException"_s, u"Network"_s, u"timeout"_s, u"网络"_s},
         ChatErrorType::network,
         u"网络连接失败，请检查网络设置"_s},
        {{u"Permission"_s, u"权限"_s}, ChatErrorType::permission, u"权限不足，请检查应用权限设置"_s},
        {{u"File"_s, u"文件"_s}, ChatErrorType::file, u"文件操作失败"_s},
        {{u"500"_s, u"Server"_s, u"服务器"_s}, ChatErrorType::server, u"服务器错误，请稍后重试"_s},
    }};
    // Built once at the first call and shared after that, so the reference stays valid.
    return rules;
}
} // namespace

QString chatErrorTypeName(ChatErrorType type)
{
    switch (type) {
    case ChatErrorType::network:
        return u"ChatErrorType.network"_s;
    case ChatErrorType::permission:
        return u"ChatErrorType.permission"_s;
    case ChatErrorType::file:
        return u"ChatErrorType.file"_s;
    case ChatErrorType::server:
        return u"ChatErrorType.server"_s;
    // Leaves the switch for the shared return, which also covers a value outside the enumeration.
    case ChatErrorType::unknown:
        break;
    }
    return u"ChatErrorType.unknown"_s;
}

// "Permission denied: File a.txt" holds markers of two rules and becomes a permission error, since
// that rule comes before the file rule. A text without markers, also an empty one, is unknown.
ChatError ChatError::fromText(const QString &errorText)
{
    for (const ChatErrorRule &rule : chatErrorRules()) {
        for (const QString &marker : rule.markers)
            if (errorText.contains(marker)) return {rule.type, rule.message, errorText};
    }
    return {ChatErrorType::unknown, u"发生未知错误，请稍后重试"_s, errorText};
}

ChatError ChatError::from(const std::exception &error)
{
    const QString text = errorText(error);
    // Transport failures read "Connection refused" and the like, which names
    // none of the markers: they are network errors all the same.
    if (const auto *http = dynamic_cast<const HttpError *>(&error)) {
        switch (http->kind()) {
        case HttpError::Kind::connectionError:
        case HttpError::Kind::connectionTimeout:
        case HttpError::Kind::sendTimeout:
        case HttpError::Kind::receiveTimeout:
            // Takes the table's first entry for the network rule, so that rule has to stay in
            // front.
            return {chatErrorRules().front().type, chatErrorRules().front().message, text};
        // Other kinds, such as an answer with an error status, are classified by their text.
        default:
            break;
        }
    }
    return fromText(text);
}

QString ChatError::toString() const
{
    return u"ChatError(type: "_s + chatErrorTypeName(type) + u", message: "_s + message + u", details: "_s + details +
           u")"_s;
}
