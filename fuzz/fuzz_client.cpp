// The network client's mirror, already holding a game, fed one packet of any
// content twice, smoothing on and off: handling it and moving the displayed
// positions never crashes, and the chronicle grows only by lines that arrived.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "net/client.h"
#include "net/server_messages.h"
#include "net/snapshot.h"

namespace {

void feed(vh::net::Client& client, const std::vector<std::uint8_t>& bytes) {
    client.handle_packet(bytes.data(), bytes.size());
}

// A mirror with two heroes, a lair and three chronicle lines.
void start_game(vh::net::Client& client) {
    using namespace vh;
    feed(client, net::encode_welcome(net::MsgId::Welcome, net::Welcome{}));
    net::Snapshot s;
    s.tick = 100;
    for (int32_t id = 1; id <= 2; ++id) {
        Hero h;
        h.id = id;
        h.pos = {id * 1000, -id * 500};
        s.heroes.push_back(h);
    }
    Site lair;
    lair.id = 1;
    lair.pos = {20000, 3000};
    s.sites.push_back(lair);
    feed(client, net::encode_snapshot(s));
    net::LogMessage log;
    log.entries = {{0, "a"}, {1, "b"}, {2, "c"}};
    feed(client, net::encode_log(log));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    for (const bool smoothing : {false, true}) {
        std::int64_t now = 1'000'000'000;
        vh::net::Client client([&] { return now; });
        client.set_smoothing(smoothing);
        start_game(client);
        for (int pass = 0; pass < 2; ++pass) {
            now += 30'000'000;
            const std::size_t before = client.world().log.size();
            client.handle_packet(data, size);
            // Each chronicle line takes at least 12 bytes of the packet.
            if (client.world().log.size() > before + size / 12) std::abort();
            for (int step = 0; step < 3; ++step) {
                now += 20'000'000;
                client.interpolate();
            }
        }
    }
    return 0;
}
