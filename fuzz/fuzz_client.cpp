// The network client's mirror fed with any sequence of server packets, smoothing
// on or off: handling them and moving the displayed positions never crashes, and
// the chronicle never grows by more than the lines that arrived.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "net/client.h"

// Input: one flag byte (bit 0: smoothing), then packets framed as a 16-bit
// little-endian length, a clock step in milliseconds, and the packet's bytes.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    std::int64_t now = 1'000'000'000;
    vh::net::Client client([&] { return now; });
    client.set_smoothing((data[0] & 1) != 0);
    std::size_t at = 1;
    while (at + 3 <= size) {
        const std::size_t length = data[at] | (std::size_t{data[at + 1]} << 8);
        now += std::int64_t{data[at + 2]} * 1'000'000;
        at += 3;
        const std::size_t n = std::min(length, size - at);
        const std::size_t before = client.world().log.size();
        client.handle_packet(data + at, n);
        client.interpolate();
        const std::size_t after = client.world().log.size();
        // Every chronicle line takes at least 12 bytes of its packet.
        if (after > before && after - before > n / 12) std::abort();
        at += n;
    }
    return 0;
}
