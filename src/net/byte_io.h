#pragma once
// Byte-level writer and reader of protocol messages: little-endian integers of
// fixed width, one-byte flags, strings and lists prefixed by a 32-bit count.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "net/protocol.h"

namespace vh {
struct Rules;
struct Kingdom;
struct Traits;
struct Hero;
struct Site;
struct Participant;
struct Bounty;
struct BountyBoard;
}  // namespace vh

namespace vh::net {

struct Hello;
struct PostBounty;
struct Welcome;
struct LogMessage;
struct Snapshot;

// One message is built in a fresh writer: the id byte, then the body.
struct ByteWriter {
    std::vector<std::uint8_t> bytes;

    void put_u8(std::uint8_t v) { bytes.push_back(v); }
    void put_bool(bool v) { put_u8(v ? 1 : 0); }
    void put_u32(std::uint32_t v) { put_le(v, 4); }
    void put_u64(std::uint64_t v) { put_le(v, 8); }
    void put_bytes(const void* data, std::size_t count);
    void put_string(const std::string& s);

private:
    void put_le(std::uint64_t v, std::size_t width) {
        const std::size_t at = bytes.size();
        bytes.resize(at + width);
        std::uint8_t* p = bytes.data() + at;
        for (std::size_t i = 0; i < width; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
    }
};

// Reads a received packet in place. Every read checks the bytes left; the first
// failure clears `ok` for good and later reads do nothing.
struct ByteReader {
    const std::uint8_t* data = nullptr;  // not owned
    std::size_t size = 0;
    std::size_t pos = 0;
    bool ok = true;

    static ByteReader over(const std::vector<std::uint8_t>& packet) { return {packet.data(), packet.size()}; }
    static ByteReader over(std::vector<std::uint8_t>&&) = delete;  // would point into a dead vector

    std::size_t left() const { return size - pos; }
    // The message is taken only when nothing failed and every byte was used.
    bool complete() const { return ok && pos == size; }

    void read_u8(std::uint8_t& v) {
        if (ok) v = static_cast<std::uint8_t>(take_le(1));
    }
    void read_bool(bool& v) {
        if (ok) v = take_le(1) != 0;
    }
    void read_u32(std::uint32_t& v) {
        if (ok) v = static_cast<std::uint32_t>(take_le(4));
    }
    void read_u32(std::int32_t& v) {
        if (ok) v = static_cast<std::int32_t>(static_cast<std::uint32_t>(take_le(4)));
    }
    void read_u64(std::uint64_t& v) {
        if (ok) v = take_le(8);
    }
    void read_u64(std::int64_t& v) {
        if (ok) v = static_cast<std::int64_t>(take_le(8));
    }
    void read_string(std::string& s);
    // A list's count. Fails when the list could not fit in the bytes left, given
    // that each element needs at least `min_element_bytes`; that bounds what a
    // packet can make us allocate by a small multiple of its own length.
    std::uint32_t read_count(std::size_t min_element_bytes = 1);

    void read_hello(Hello& m);
    void read_post_bounty(PostBounty& m);
    void read_welcome(Welcome& m);
    void read_rules(Rules& r);
    void read_log(LogMessage& m);
    void read_snapshot(Snapshot& s);
    void read_kingdom(Kingdom& k);
    void read_traits(Traits& t);
    void read_hero(Hero& h);
    void read_site(Site& s);
    void read_bounty_board(BountyBoard& b);
    void read_bounties(std::vector<Bounty>& list);
    void read_bounty(Bounty& b);
    void read_participant(Participant& p);

private:
    // The next `width` bytes, least significant first; 0 and a failed reader when fewer are left.
    std::uint64_t take_le(std::size_t width) {
        if (size - pos < width) {
            ok = false;
            return 0;
        }
        std::uint64_t x = 0;
        for (std::size_t i = 0; i < width; ++i) x |= static_cast<std::uint64_t>(data[pos + i]) << (8 * i);
        pos += width;
        return x;
    }
};

// Reads a packet's id byte. Empty for an empty packet, an unknown id or an id of
// the other direction: the receiver ignores those without an answer.
std::optional<MsgId> read_client_id(ByteReader& r);
std::optional<MsgId> read_server_id(ByteReader& r);

}  // namespace vh::net
