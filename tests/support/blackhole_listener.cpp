/*
 * The constructor binds a loopback listener to a port the kernel picks, then aims non-blocking
 * connects at it and never accepts one. The port is published last, so a return from an earlier
 * step leaves it 0 and the object not ready.
 */
#include "blackhole_listener.h"

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

BlackholeListener::BlackholeListener()
{
    m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
    if (m_listener < 0) return;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    // The zeroed address asks for port 0, meaning a free one; getsockname writes the chosen port
    // back into address, which the fillers then connect to.
    if (::bind(m_listener, reinterpret_cast<sockaddr *>(&address), sizeof(address)) != 0 ||
        ::listen(m_listener, 0) != 0 || ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &length) != 0)
        return;

    // Fill the accept queue (a backlog of 0 still admits one): later SYNs are dropped.
    for (int &filler : m_fillers) {
        filler = ::socket(AF_INET, SOCK_STREAM, 0);
        if (filler < 0) return;
        ::fcntl(filler, F_SETFL, O_NONBLOCK);
        const int result = ::connect(filler, reinterpret_cast<sockaddr *>(&address), sizeof(address));
        // A non-blocking connect reports EINPROGRESS while its handshake runs, so that is no
        // failure.
        if (result != 0 && errno != EINPROGRESS) return;
    }
    ::usleep(50'000); // let the handshakes of the fillers settle into the queue
    m_port = ntohs(address.sin_port);
}

BlackholeListener::~BlackholeListener()
{
    for (int filler : m_fillers)
        if (filler >= 0) ::close(filler);
    if (m_listener >= 0) ::close(m_listener);
}
