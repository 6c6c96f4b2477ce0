#pragma once

#include <QObject>
#include <QVariant>

// One broadcast stream of the transport. Events reach subscribers from the
// event loop, after the step that added them; close() ends the stream once
// the events added before it have been delivered.
class WebSocketStreamController : public QObject
{
    Q_OBJECT
public:
    explicit WebSocketStreamController(QObject *parent = nullptr);

    // Ignored once closed.
    void add(const QVariant &event);
    void close();
    bool isClosed() const { return m_closed; }

signals:
    void eventAdded(const QVariant &event);
    void closed();

private:
    void schedule(const QVariant &event, bool ends);
    // Delivers what the streams of the calling thread were given so far.
    static void deliverPending();

    bool m_closed = false;
};
