#pragma once

#include <QObject>

// The app-wide chat store: conversations, their messages and the open
// conversation. The chat core fills it in; sign-out empties it.
class ChatProvider : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // Forgets every conversation and message of the signed-out user. Notifies.
    Q_INVOKABLE void clear();

signals:
    void changed();
};
