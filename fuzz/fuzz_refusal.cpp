/*
 * Bytes that decode_refusal rejects end the run quietly, while an accepted refusal must re-encode
 * without drifting.
 */
#include "fuzz/round_trip.h"
#include "net/server_messages.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vh::net;
    fuzz::check_round_trip(
        data, size,
        [](ByteReader& r) { return decode_refusal(r); },
        [](const auto& v) { return encode_refusal(v); });
    return 0;
}
