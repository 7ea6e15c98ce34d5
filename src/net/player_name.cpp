// Player names as the server keeps them: every console and every client shows them.

#include <string_view>

#include "net/server.h"

namespace vh::net {

namespace {

struct Utf8Char {
    size_t length;  // bytes taken: the character, or the bytes to drop when malformed
    bool valid;
    char32_t code;
};

// The character at the start of `text` (not empty). A malformed one (a stray continuation
// byte, an overlong form, a surrogate, a code point above U+10FFFF, a character cut short)
// takes its lead byte and the continuation bytes that fitted, so what follows is read again.
Utf8Char next_char(std::string_view text) {
    const auto lead = static_cast<uint8_t>(text[0]);
    if (lead < 0x80) return {1, true, lead};
    size_t more = 0;
    char32_t code = 0;
    uint8_t low = 0x80, high = 0xBF;  // the range of the second byte; later ones are 80..BF
    if (lead >= 0xC2 && lead <= 0xDF) {
        more = 1;
        code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        more = 2;
        code = lead & 0x0F;
        if (lead == 0xE0) low = 0xA0;   // overlong below U+0800
        if (lead == 0xED) high = 0x9F;  // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        more = 3;
        code = lead & 0x07;
        if (lead == 0xF0) low = 0x90;   // overlong below U+10000
        if (lead == 0xF4) high = 0x8F;  // above U+10FFFF
    } else {
        return {1, false, 0};
    }
    for (size_t i = 1; i <= more; ++i) {
        if (i >= text.size()) return {i, false, 0};
        const auto byte = static_cast<uint8_t>(text[i]);
        if (byte < low || byte > high) return {i, false, 0};
        low = 0x80;
        high = 0xBF;
        code = code << 6 | (byte & 0x3F);
    }
    return {more + 1, true, code};
}

// Characters that steer a terminal or the direction of the text around them: C0 and C1
// controls, DEL, and the bidirectional marks, embeddings, overrides and isolates.
bool steers(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x061C || c == 0x200E || c == 0x200F ||
           (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

}  // namespace

std::string player_name(const std::string& asked, Role role) {
    const std::string_view text = asked;
    std::string name;
    for (size_t at = 0; at < text.size();) {
        const Utf8Char c = next_char(text.substr(at));
        const std::string_view bytes = text.substr(at, c.length);
        at += c.length;
        if (!c.valid || steers(c.code)) continue;
        if (name.size() + bytes.size() > MaxNameBytes) break;  // whole characters only
        name.append(bytes);
    }
    if (name.empty()) return role == Role::ruler ? "The Crown" : "Hero";
    return name;
}

}  // namespace vh::net
