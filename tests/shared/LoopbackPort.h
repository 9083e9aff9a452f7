// Ports on 127.0.0.1 for tests that start servers or need a refused
// connection.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

// A port nothing listens on now: bound, then closed (a server started next
// can take it; a client gets "connection refused"). With `holder`, the
// socket is kept listening there instead and handed over, so that the port
// stays taken.
inline int FreeLoopbackPort(int* holder = nullptr) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    if (holder != nullptr) {
        listen(fd, 1);
        *holder = fd;
    } else {
        close(fd);
    }
    return ntohs(address.sin_port);
}

// Whether a server accepts connections on the port.
inline bool AcceptsOnLoopback(int port) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    const bool accepted = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return accepted;
}
