/*
 * A snapshot the decoder accepts must encode to the input's length, then to identical bytes after
 * another decode.
 */
#include "fuzz/round_trip.h"
#include "net/snapshot.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vh::net;
    fuzz::check_round_trip(
        data, size,
        [](ByteReader& r) { return decode_snapshot(r); },
        [](const auto& v) { return encode_snapshot(v); });
    return 0;
}
