#pragma once
// A UDP port held for a test: bound until the object goes, never answering.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>

namespace vh::test {

// A UDP port this test holds bound and never answers on, until the object goes: a
// server asked to listen there finds it taken, a client finds nobody there, and no
// other process can take it meanwhile. On every address, or on loopback only.
class HeldPort {
public:
    explicit HeldPort(bool every_address = false) {
        fd_ = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(every_address ? INADDR_ANY : INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            port_ = ntohs(address.sin_port);
    }
    ~HeldPort() {
        if (fd_ >= 0) ::close(fd_);
    }
    HeldPort(const HeldPort&) = delete;
    HeldPort& operator=(const HeldPort&) = delete;

    uint16_t port() const { return port_; }  // 0 when nothing could be bound

private:
    int fd_ = -1;
    uint16_t port_ = 0;
};

}  // namespace vh::test
