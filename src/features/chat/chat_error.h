#pragma once

#include <QMetaType>
#include <QString>

#include <exception>

enum class ChatErrorType { network, permission, file, server, unknown };

// "ChatErrorType.network" and so on.
QString chatErrorTypeName(ChatErrorType type);

// A failure of the chat store as users are told about it: its kind, the text
// shown, and the text of the error it was made from.
struct ChatError
{
    ChatErrorType type = ChatErrorType::unknown;
    QString message;
    QString details;

    // Classifies an error by its text, the first matching kind winning:
    // network, permission, file, server, else unknown.
    static ChatError fromText(const QString &errorText);
    static ChatError from(const std::exception &error);

    // "ChatError(type: ChatErrorType.network, message: …, details: …)".
    QString toString() const;

    friend bool operator==(const ChatError &, const ChatError &) = default;
};

Q_DECLARE_METATYPE(ChatError)
