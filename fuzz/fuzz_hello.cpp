/*
 * Aborts when a hello that decode_hello accepts re-encodes to another length or changes on a
 * second round trip.
 */
#include "fuzz/round_trip.h"
#include "net/client_messages.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vh::net;
    fuzz::check_round_trip(
        data, size,
        [](ByteReader& r) { return decode_hello(r); },
        [](const auto& v) { return encode_hello(v); });
    return 0;
}
