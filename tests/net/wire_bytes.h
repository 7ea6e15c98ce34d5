#pragma once
// Builds expected packets by hand, field by field, little-endian.
#include <cstdint>
#include <string>
#include <vector>

#include "net/byte_io.h"

namespace vh::net::test {

struct Bytes {
    std::vector<std::uint8_t> v;

    Bytes& u8(std::uint8_t b) {
        v.push_back(b);
        return *this;
    }
    Bytes& u32(std::uint32_t x) {
        for (int i = 0; i < 4; ++i) v.push_back(static_cast<std::uint8_t>(x >> (8 * i)));
        return *this;
    }
    Bytes& u64(std::uint64_t x) {
        for (int i = 0; i < 8; ++i) v.push_back(static_cast<std::uint8_t>(x >> (8 * i)));
        return *this;
    }
    Bytes& str(const std::string& s) {
        u32(static_cast<std::uint32_t>(s.size()));
        v.insert(v.end(), s.begin(), s.end());
        return *this;
    }
    Bytes& raw(std::initializer_list<std::uint8_t> bytes) {
        v.insert(v.end(), bytes);
        return *this;
    }
    operator std::vector<std::uint8_t>() const { return v; }
};

// Reads the id byte like a receiver's dispatch, then hands the body on.
inline ByteReader after_id(std::vector<std::uint8_t>&&) = delete;  // the reader points into the packet
inline ByteReader after_id(const std::vector<std::uint8_t>& p) {
    ByteReader r = ByteReader::over(p);
    std::uint8_t id = 0;
    r.read_u8(id);
    return r;
}

inline std::uint64_t le_at(const std::vector<std::uint8_t>& bytes, std::size_t offset, int width) {
    std::uint64_t x = 0;
    for (int i = 0; i < width; ++i) x |= std::uint64_t{bytes.at(offset + i)} << (8 * i);
    return x;
}

}  // namespace vh::net::test
