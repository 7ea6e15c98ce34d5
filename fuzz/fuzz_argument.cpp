/*
 * Puts arbitrary bytes through decode_argument; the input's id byte is never compared, so encoding
 * as SignOn suits any.
 */
#include "fuzz/round_trip.h"
#include "net/client_messages.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vh::net;
    fuzz::check_round_trip(
        data, size,
        [](ByteReader& r) { return decode_argument(r); },
        [](const auto& v) { return encode_argument(MsgId::SignOn, v); });
    return 0;
}
