/*
 * Wraps the generic wire code for the server's reliable messages. Encoders return a finished
 * packet, and decoders go the other way from a reader, so a field's layout is not spelled out
 * here.
 */
#include "net/server_messages.h"

#include "net/wire_fields.h"

namespace vh::net {

void write_rules(ByteWriter& w, const Rules& rules) { WireWriter{w}(rules); }

void ByteReader::read_welcome(Welcome& m) { WireReader{*this}(m); }
void ByteReader::read_rules(Rules& r) { WireReader{*this}(r); }
void ByteReader::read_log(LogMessage& m) { WireReader{*this}(m); }

// The caller chooses the id here, while the two encoders below fix their own.
std::vector<std::uint8_t> encode_welcome(MsgId id, const Welcome& m) { return encode_message(id, m); }
std::vector<std::uint8_t> encode_refusal(const std::string& reason) { return encode_message(MsgId::Refusal, reason); }
std::vector<std::uint8_t> encode_log(const LogMessage& m) { return encode_message(MsgId::Log, m); }

std::optional<Welcome> decode_welcome(ByteReader& r) { return decode_body(r, Welcome{}); }
std::optional<std::string> decode_refusal(ByteReader& r) { return decode_body(r, std::string{}); }
std::optional<LogMessage> decode_log(ByteReader& r) { return decode_body(r, LogMessage{}); }

}  // namespace vh::net
