/*
 * Puts strings out as a 32-bit length and raw bytes, and checks incoming lengths, list counts and
 * message ids before the caller relies on them.
 */
#include "net/byte_io.h"

namespace vh::net {

void ByteWriter::put_bytes(const void* data, std::size_t count) {
    if (count == 0) return;
    const auto* p = static_cast<const std::uint8_t*>(data);
    bytes.insert(bytes.end(), p, p + count);
}

void ByteWriter::put_string(const std::string& s) {
    put_u32(static_cast<std::uint32_t>(s.size()));
    put_bytes(s.data(), s.size());
}

void ByteReader::read_string(std::string& s) {
    if (!ok) return;
    std::uint32_t n = 0;
    read_u32(n);
    if (!ok) return;
    // Tested before the assign, so a false length neither reads past the packet nor changes s.
    if (n > left()) {
        ok = false;
        return;
    }
    s.assign(reinterpret_cast<const char*>(data + pos), n);
    pos += n;
}

std::uint32_t ByteReader::read_count(std::size_t min_element_bytes) {
    if (!ok) return 0;
    std::uint32_t n = 0;
    read_u32(n);
    if (!ok) return 0;
    if (min_element_bytes == 0) min_element_bytes = 1;
    // Dividing avoids the overflow a product could have: with 10 bytes left and 4 per element, 10
    // / 4 = 2, so a count of 3 fails.
    if (n > left() / min_element_bytes) {
        ok = false;
        return 0;
    }
    return n;
}

std::optional<MsgId> read_client_id(ByteReader& r) {
    std::uint8_t id = 0;
    r.read_u8(id);
    // After a failed read id is still 0, not a byte from the packet.
    if (!r.ok || !is_client_message(id)) return std::nullopt;
    return static_cast<MsgId>(id);
}

std::optional<MsgId> read_server_id(ByteReader& r) {
    std::uint8_t id = 0;
    r.read_u8(id);
    if (!r.ok || !is_server_message(id)) return std::nullopt;
    return static_cast<MsgId>(id);
}

}  // namespace vh::net
