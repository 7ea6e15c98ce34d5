#pragma once
// A free loopback port: one a server could just bind.
#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "net/server.h"

namespace vh::client::test {

inline uint16_t free_server_port() {
    net::ServerOptions o;
    o.port = 0;
    o.print_log = false;
    net::Server probe(o);
    std::string error;
    EXPECT_TRUE(probe.listen(error)) << error;
    return probe.bound_port();
}

}  // namespace vh::client::test
