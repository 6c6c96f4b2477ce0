#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>

// The process-wide communication facade: the session's WebSocket, call
// signalling and push registration behind one object. Only the session
// state it keeps and its disconnect exist so far; the transport and the
// call engine attach here as they arrive, each torn down by disconnect().
class CommunicationService : public QObject
{
    Q_OBJECT

public:
    enum class Status { disconnected, connecting, connected };
    Q_ENUM(Status)

    explicit CommunicationService(QObject *parent = nullptr);
    ~CommunicationService() override;

    static CommunicationService &instance();

    Status status() const { return m_status; }
    bool isInitialized() const { return m_initialized; }
    const QString &userId() const { return m_userId; }
    const QString &userName() const { return m_userName; }

    // Ends the session's communication: status disconnected, and the token,
    // user id, user name and initialised flag forgotten so that the next
    // sign-in sets the facade up again. Notifies. A failure of a torn-down
    // part reaches the caller.
    QCoro::Task<> disconnect();

signals:
    void changed();

private:
    Status m_status = Status::disconnected;
    bool m_initialized = false;
    QString m_token;
    QString m_userId;
    QString m_userName;
};
