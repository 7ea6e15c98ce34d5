#include "net/byte_io.h"

namespace vh::net {

void ByteWriter::put_u32(std::uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

void ByteWriter::put_u64(std::uint64_t v) {
    for (int i = 0; i < 8; ++i) bytes.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

void ByteWriter::put_bytes(const void* data, std::size_t count) {
    if (count == 0) return;
    const auto* p = static_cast<const std::uint8_t*>(data);
    bytes.insert(bytes.end(), p, p + count);
}

void ByteWriter::put_string(const std::string& s) {
    put_u32(static_cast<std::uint32_t>(s.size()));
    put_bytes(s.data(), s.size());
}

bool ByteReader::take(std::size_t n) {
    if (size - pos < n) {
        ok = false;
        return false;
    }
    return true;
}

void ByteReader::read_u8(std::uint8_t& v) {
    if (!ok) return;
    if (!take(1)) {
        v = 0;
        return;
    }
    v = data[pos++];
}

void ByteReader::read_bool(bool& v) {
    if (!ok) return;
    if (!take(1)) {
        v = false;
        return;
    }
    v = data[pos++] != 0;
}

void ByteReader::read_u32(std::uint32_t& v) {
    if (!ok) return;
    if (!take(4)) {
        v = 0;
        return;
    }
    std::uint32_t x = 0;
    for (int i = 0; i < 4; ++i) x |= static_cast<std::uint32_t>(data[pos + i]) << (8 * i);
    pos += 4;
    v = x;
}

void ByteReader::read_u32(std::int32_t& v) {
    if (!ok) return;
    std::uint32_t x = 0;
    read_u32(x);
    v = static_cast<std::int32_t>(x);
}

void ByteReader::read_u64(std::uint64_t& v) {
    if (!ok) return;
    if (!take(8)) {
        v = 0;
        return;
    }
    std::uint64_t x = 0;
    for (int i = 0; i < 8; ++i) x |= static_cast<std::uint64_t>(data[pos + i]) << (8 * i);
    pos += 8;
    v = x;
}

void ByteReader::read_u64(std::int64_t& v) {
    if (!ok) return;
    std::uint64_t x = 0;
    read_u64(x);
    v = static_cast<std::int64_t>(x);
}

void ByteReader::read_string(std::string& s) {
    if (!ok) return;
    std::uint32_t n = 0;
    read_u32(n);
    if (!ok) return;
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
    if (n > left() / min_element_bytes) {
        ok = false;
        return 0;
    }
    return n;
}

std::optional<MsgId> read_client_id(ByteReader& r) {
    std::uint8_t id = 0;
    r.read_u8(id);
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
