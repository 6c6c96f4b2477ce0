#pragma once

#include <QObject>

// Cancels the requests of one download: a request that carries it is aborted
// when it is cancelled, and a request started after that fails at once.
class DownloadCancelToken : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    bool isCancelled() const { return m_cancelled; }
    // Idempotent.
    void cancel();

signals:
    void cancelled();

private:
    bool m_cancelled = false;
};
