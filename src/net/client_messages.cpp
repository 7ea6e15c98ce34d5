/*
 * Packs client messages into packets and reads them back; encoders write the id byte first, while
 * decoders expect a reader already past it, as Server::on_receive leaves it.
 */
#include "net/client_messages.h"

#include "net/wire_fields.h"

namespace vh::net {

void write_hello(ByteWriter& w, const Hello& m) { WireWriter{w}(m); }

void ByteReader::read_hello(Hello& m) { WireReader{*this}(m); }
void ByteReader::read_post_bounty(PostBounty& m) { WireReader{*this}(m); }

std::vector<std::uint8_t> encode_hello(const Hello& m) { return encode_message(MsgId::Hello, m); }
std::vector<std::uint8_t> encode_input(const HeroInput& input) { return encode_message(MsgId::Input, input); }
std::vector<std::uint8_t> encode_post_bounty(MsgId id, const PostBounty& m) { return encode_message(id, m); }
std::vector<std::uint8_t> encode_argument(MsgId id, std::int32_t argument) { return encode_message(id, argument); }

std::vector<std::uint8_t> encode_bare(MsgId id) {
    ByteWriter w;
    w.put_u8(static_cast<std::uint8_t>(id));
    // bytes is a member of w, so a plain return would copy the vector; the move hands over its
    // buffer.
    return std::move(w.bytes);
}

std::optional<Hello> decode_hello(ByteReader& r) { return decode_body(r, Hello{}); }
std::optional<HeroInput> decode_input(ByteReader& r) { return decode_body(r, HeroInput{}); }
std::optional<PostBounty> decode_post_bounty(ByteReader& r) { return decode_body(r, PostBounty{}); }
std::optional<std::int32_t> decode_argument(ByteReader& r) { return decode_body(r, std::int32_t{0}); }
// With no body to read, this check is the whole decode: a Concede with a byte after its id gives
// false.
bool decode_bare(ByteReader& r) { return r.complete(); }

}  // namespace vh::net
