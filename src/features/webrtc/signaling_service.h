#pragma once

#include <QObject>
#include <QSet>
#include <QString>

class QTimer;
class UnifiedMessageRouter;
struct SignalMessage;

// The call signals of one signed-in user: it hears every signal the inbound
// router publishes, from its construction to dispose(), and passes each on
// once, a repeated call invitation (the same session id while it is
// remembered) dropped. The communication facade makes it on first use and
// disposes of it at sign-out.
class SignalingService : public QObject
{
    Q_OBJECT
    Q_MOC_INCLUDE("features/webrtc/signal_message.h")

public:
    // How long invitation session ids are remembered after the first one.
    static constexpr int kProcessedSessionsMs = 30000;

    SignalingService(QString userId, UnifiedMessageRouter &router, QObject *parent = nullptr);
    ~SignalingService() override;

    const QString &userId() const { return m_userId; }
    bool isProcessed(const QString &sessionId) const { return m_processedSessions.contains(sessionId); }

    // Stops hearing the router and forgets the remembered invitations.
    void dispose();

signals:
    void signalReceived(const SignalMessage &message);

private:
    void handleSignalMessage(const SignalMessage &message);
    void cleanupProcessedSessions();

    QString m_userId;
    QMetaObject::Connection m_subscription;
    QSet<QString> m_processedSessions;
    QTimer *m_processedSessionsTimer = nullptr;
};
