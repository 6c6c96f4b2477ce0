#pragma once

#include <QtGlobal>

// A port on 127.0.0.1 where connecting hangs: a listening socket with a full
// accept queue that is never drained, so the kernel drops further handshakes
// and a client waits until its own connect timeout.
class BlackholeListener
{
public:
    BlackholeListener();
    ~BlackholeListener();
    BlackholeListener(const BlackholeListener &) = delete;
    BlackholeListener &operator=(const BlackholeListener &) = delete;

    bool isReady() const { return m_port != 0; }
    quint16 port() const { return m_port; }

private:
    int m_listener = -1;
    int m_fillers[4] = {-1, -1, -1, -1};
    quint16 m_port = 0;
};
