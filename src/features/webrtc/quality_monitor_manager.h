#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <QVariantMap>

// A call's quality as the monitor would judge it; nothing is derived yet.
struct CallQuality
{
    friend bool operator==(const CallQuality &, const CallQuality &) = default;
};

// Keeps the latest statistics of each peer connection, for quality analysis
// that the engine may add; nothing reads them yet.
class QualityMonitorManager : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // Replaces the peer's statistics.
    void updatePeerStats(const QString &peerId, const QVariantMap &stats);
    // Forgets every peer's statistics and quality.
    void stopMonitoring();

    const QHash<QString, QVariantMap> &peerStats() const { return m_peerStats; }
    const QHash<QString, CallQuality> &qualities() const { return m_qualities; }

signals:
    // The quality of every peer; not emitted yet.
    void qualityStream(const QHash<QString, CallQuality> &qualities);

private:
    QHash<QString, QVariantMap> m_peerStats;
    QHash<QString, CallQuality> m_qualities;
};
