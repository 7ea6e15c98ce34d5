#pragma once
// Shared body of the reader fuzz targets: a packet is read like a receiver
// reads it (id byte, then the body), and an accepted one must survive
// encode -> decode -> encode unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "net/byte_io.h"

namespace vh::net::fuzz {

template <class Decode, class Encode>
void check_round_trip(const std::uint8_t* data, std::size_t size, Decode decode, Encode encode) {
    ByteReader r{data, size};
    std::uint8_t id = 0;
    r.read_u8(id);
    const auto first = decode(r);
    if (!first) return;
    // Flags and narrow enumerations are normalised, but no field changes width.
    const std::vector<std::uint8_t> once = encode(*first);
    if (once.size() != size) std::abort();
    ByteReader again = ByteReader::over(once);
    again.read_u8(id);
    const auto second = decode(again);
    if (!second) std::abort();
    if (encode(*second) != once) std::abort();
}

}  // namespace vh::net::fuzz
