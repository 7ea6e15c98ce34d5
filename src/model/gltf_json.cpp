/*
 * Checks and rewrites the JSON of a .gltf or .glb before tinygltf parses it. prepared_for_parsing
 * locates the text, bounds its nesting and counts with a plain character scan, and only then lets
 * the rewriting steps build a document: embedded images are cut, and buffers that name the same
 * file are merged into the first. A .glb is then repacked around the new text. Two further checks
 * read the file's JSON on their own, parsing just the one list they need where a scan can find it.
 * Text that does not parse is mostly passed on for tinygltf to report.
 */
#include <algorithm>
#include <cstdint>
#include <limits>

#include <map>

#include <nlohmann/json.hpp>

#include "model/gltf_files.h"
#include "model/gltf_json.h"

namespace vh::model {

// Measures the text without building anything from it. Elements are opening brackets plus commas,
// so the number of values in a valid document is at most one more. For {"a":[1,2]} the depth is 2,
// with 1 object and 3 elements. Brackets and commas inside strings do not count.
JsonShape json_shape(std::string_view text) {
    JsonShape shape;
    size_t depth = 0;
    bool in_string = false, escaped = false;
    for (char c : text) {
        if (in_string) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                in_string = false;
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            shape.depth = std::max(shape.depth, ++depth);
            ++shape.elements;
            if (c == '{') ++shape.objects;
        } else if ((c == ']' || c == '}') && depth > 0) {
            // The depth is unsigned; the test above keeps a stray closing bracket from wrapping it
            // to a huge value.
            --depth;
        } else if (c == ',') {
            ++shape.elements;
        }
    }
    return shape;
}

size_t json_depth(std::string_view text) { return json_shape(text).depth; }

// Returns an empty string when the text is within bounds, otherwise the reason to show.
std::string json_past_bounds(std::string_view text, size_t file_bytes) {
    const JsonShape shape = json_shape(text);
    if (shape.depth > MaxJsonDepth)
        return "its document nests " + std::to_string(shape.depth) + " levels deep, more than " +
               std::to_string(MaxJsonDepth);
    // The allowance grows with the size of the whole file, which for a .glb includes its binary
    // data, on top of a fixed base that small files get.
    const size_t objects = MaxJsonObjectsBase + file_bytes / FileBytesPerJsonObject;
    if (shape.objects > objects)
        return "its document has " + std::to_string(shape.objects) + " objects, more than the " +
               std::to_string(objects) + " its size allows";
    const size_t elements = MaxJsonElementsBase + file_bytes / FileBytesPerJsonElement;
    if (shape.elements > elements)
        return "its document has " + std::to_string(shape.elements) + " elements, more than the " +
               std::to_string(elements) + " its size allows";
    return {};
}

// Returns nothing when there is nothing to cut, so that the caller can keep the original bytes.
std::optional<std::string> without_embedded_images(std::string_view text) {
    // Two substring searches spare most of the work for a document without embedded images, which
    // would otherwise be parsed here in full.
    if (text.find("data:") == std::string_view::npos || text.find("\"images\"") == std::string_view::npos)
        return std::nullopt;
    // The last argument turns exceptions off: bad text gives a discarded value instead.
    nlohmann::json doc = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) return std::nullopt;
    auto images = doc.find("images");
    if (images == doc.end() || !images->is_array()) return std::nullopt;
    bool changed = false;
    for (nlohmann::json& image : *images) {
        if (!image.is_object()) continue;
        auto uri = image.find("uri");
        if (uri == image.end() || !uri->is_string()) continue;
        const std::string& s = uri->get_ref<const std::string&>();
        // A bare "data:" is what the cut leaves behind, so it does not count as a change. The
        // image entry itself stays, which keeps the indices of the other images valid.
        if (s.rfind("data:", 0) == 0 && s != "data:") {
            *uri = "data:";
            changed = true;
        }
    }
    if (!changed) return std::nullopt;
    return doc.dump();
}

namespace {

// Reads the lowest byte first, whatever the host's byte order or the alignment of `at`. The caller
// makes sure that four bytes are there.
uint32_t get_u32(const std::vector<unsigned char>& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

void put_u32(std::vector<unsigned char>& b, size_t at, uint32_t v) {
    for (size_t i = 0; i < 4; ++i) b[at + i] = static_cast<unsigned char>(v >> (8 * i));
}

bool is_glb(const std::vector<unsigned char>& b) {
    return b.size() >= 4 && b[0] == 'g' && b[1] == 'l' && b[2] == 'T' && b[3] == 'F';
}

// The JSON chunk of a .glb. Header: magic, version, total length; then the
// JSON chunk's length and type. Nothing for a container that does not hold
// together: it goes to tinygltf as it is.
std::optional<std::string_view> glb_json(const std::vector<unsigned char>& file) {
    constexpr uint32_t JsonChunk = 0x4E4F534A;
    if (!is_glb(file) || file.size() < 20 || get_u32(file, 16) != JsonChunk) return std::nullopt;
    // Held in 64 bits so that adding 20 to a length near the 32-bit limit cannot wrap and pass the
    // test below.
    const uint64_t length = get_u32(file, 8);
    const uint64_t json_length = get_u32(file, 12);
    // The chunk must fit in the declared length and that length in the file. Bytes after the
    // declared length are tolerated.
    if (20 + json_length > length || length > file.size()) return std::nullopt;
    return std::string_view(reinterpret_cast<const char*>(file.data()) + 20, static_cast<size_t>(json_length));
}

} // namespace

namespace {

// Whether every buffer after the first names a uri of its own.
bool later_buffers_have_uris(const nlohmann::json& buffers) {
    if (!buffers.is_array()) return true; // tinygltf reports it
    // Starts at 1 because the first buffer may go without a uri and take the .glb's binary chunk.
    for (size_t i = 1; i < buffers.size(); ++i) {
        const nlohmann::json& buffer = buffers[i];
        if (!buffer.is_object()) continue;
        auto uri = buffer.find("uri");
        if (uri == buffer.end() || !uri->is_string() || uri->get_ref<const std::string&>().empty()) return false;
    }
    return true;
}

// The text of every value of the top-level key `key`, found without
// parsing the whole document (real ones are tens of kilobytes; the buffer
// list is a line); nothing when a top-level key is escaped, which only a
// parse can read.
std::optional<std::vector<std::string_view>> top_level_values(std::string_view text, std::string_view key) {
    std::vector<std::string_view> values;
    size_t depth = 0, string_start = 0, value_start = std::string_view::npos;
    bool in_string = false, escaped = false, has_escape = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (in_string) {
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = has_escape = true;
            } else if (c == '"') {
                in_string = false;
                // A key can only be a string directly inside the outer object while no wanted
                // value is open.
                if (depth != 1 || value_start != std::string_view::npos) continue;
                size_t next = text.find_first_not_of(" \t\r\n", i + 1);
                if (next == std::string_view::npos || text[next] != ':') continue; // a value, not a key
                // An escaped key could spell the wanted one in another way, so the scan gives up
                // on the first it meets at this level.
                if (has_escape) return std::nullopt;
                // The value starts right after the colon and may include white space.
                if (text.substr(string_start, i - string_start) == key) value_start = next + 1;
            }
        } else if (c == '"') {
            in_string = true;
            has_escape = false;
            string_start = i + 1;
        } else if (c == '[' || c == '{') {
            ++depth;
        } else if (c == ']' || c == '}' || c == ',') {
            // Inside a nested value the depth is 2 or more, so its commas and brackets do not end
            // it. In {"buffers":[{"a":1}],"x":2} the comma before "x" is the first at depth 1, and
            // the value is [{"a":1}].
            if (depth == 1 && value_start != std::string_view::npos) {
                values.push_back(text.substr(value_start, i - value_start));
                value_start = std::string_view::npos;
            }
            if (c != ',' && depth > 0) --depth;
        }
    }
    return values;
}

} // namespace

// False when a later buffer has no uri and so would stand for the binary chunk again. A file that
// is not a well-formed .glb passes.
bool binary_chunk_named_once(const std::vector<unsigned char>& file) {
    std::optional<std::string_view> text = glb_json(file);
    if (!text) return true;
    if (std::optional<std::vector<std::string_view>> lists = top_level_values(*text, "buffers")) {
        // Every list, should the key come twice.
        for (std::string_view list : *lists) {
            nlohmann::json buffers = nlohmann::json::parse(list.begin(), list.end(), nullptr, false);
            if (!later_buffers_have_uris(buffers)) return false;
        }
        return true;
    }
    // Reached when an escaped top-level key stopped the scan; the whole document is parsed
    // instead.
    nlohmann::json doc = nlohmann::json::parse(text->begin(), text->end(), nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) return true; // tinygltf reports it
    auto buffers = doc.find("buffers");
    return buffers == doc.end() || later_buffers_have_uris(*buffers);
}

namespace {

// A buffer's uri as tinygltf decodes it before naming the file: '+' is a
// space, %XX a byte.
std::string url_decoded(const std::string& uri) {
    // A character that is not a hex digit counts as 0, so malformed escapes still give a byte.
    auto hex = [](unsigned char c) -> unsigned char {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return 0;
    };
    std::string out;
    for (size_t i = 0; i < uri.size(); ++i) {
        if (uri[i] == '+') {
            out += ' ';
        } else if (uri[i] == '%' && uri.size() > i + 2) {
            // "%20" gives 2 << 4 | 0, which is 32, a space. A '%' with fewer than two characters
            // after it is copied as it stands.
            out += char(hex(static_cast<unsigned char>(uri[i + 1])) << 4 | hex(static_cast<unsigned char>(uri[i + 2])));
            i += 2;
        } else {
            out += uri[i];
        }
    }
    return out;
}

// Each buffer naming the file of an earlier buffer of the same length,
// mapped to the first such buffer.
std::map<size_t, size_t> buffers_sharing_files(const nlohmann::json& buffers, const std::filesystem::path& folder) {
    std::map<size_t, size_t> shared;
    if (!buffers.is_array()) return shared;
    std::map<std::string, std::optional<std::filesystem::path>> resolved; // by uri: a name may come many times
    std::map<std::filesystem::path, size_t> first;
    for (size_t i = 0; i < buffers.size(); ++i) {
        const nlohmann::json& buffer = buffers[i];
        if (!buffer.is_object()) continue;
        auto uri = buffer.find("uri");
        auto length = buffer.find("byteLength");
        // Without a proper length two buffers cannot be compared, so the entry is left alone.
        if (uri == buffer.end() || !uri->is_string() || length == buffer.end() || !length->is_number_unsigned()) continue;
        const std::string& name = uri->get_ref<const std::string&>();
        if (name.empty() || name.rfind("data:", 0) == 0) continue;
        auto known = resolved.find(name);
        // The name is decoded before it is resolved, so "a%20b.bin" and "a+b.bin" lead to the same
        // file. Refused names are kept too and skipped below.
        if (known == resolved.end()) known = resolved.emplace(name, confined_path(folder, url_decoded(name))).first;
        if (!known->second) continue;
        // emplace does not replace an existing entry, so the index stays that of the first buffer
        // naming the file. Buffers 0 and 2 naming one file with equal lengths give {2: 0}. A
        // target is thus never itself a key, and one lookup is enough to redirect a view.
        auto [earlier, added] = first.emplace(*known->second, i);
        if (!added && buffers[earlier->second]["byteLength"] == *length) shared.emplace(i, earlier->second);
    }
    return shared;
}

// The document's JSON text: the whole of a text file, a .glb's JSON chunk.
std::optional<std::string_view> document_text(const std::vector<unsigned char>& file) {
    if (is_glb(file)) return glb_json(file);
    return std::string_view(reinterpret_cast<const char*>(file.data()), file.size());
}

} // namespace

std::optional<std::string> with_shared_buffer_files(std::string_view text, const std::filesystem::path& folder) {
    // `doc` stays null while only the buffer list has been parsed; the test further down uses that
    // to tell whether the full parse is still to be done.
    nlohmann::json doc, buffers;
    if (std::optional<std::vector<std::string_view>> lists = top_level_values(text, "buffers")) {
        // Without buffers there is nothing to share; a list given twice is
        // left to tinygltf.
        if (lists->size() != 1) return std::nullopt;
        buffers = nlohmann::json::parse((*lists)[0].begin(), (*lists)[0].end(), nullptr, false);
    } else {
        doc = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
        if (!doc.is_object() || !doc.contains("buffers")) return std::nullopt;
        buffers = doc["buffers"];
    }
    const std::map<size_t, size_t> shared = buffers_sharing_files(buffers, folder);
    // Most of the cost is avoided here: the whole document is parsed only when some buffer is
    // shared.
    if (shared.empty()) return std::nullopt;
    if (doc.is_null()) doc = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
    if (!doc.is_object()) return std::nullopt;
    for (const auto& [later, earlier] : shared)
        doc["buffers"][later] = {{"byteLength", 1}, {"uri", "data:application/octet-stream;base64,AA=="}};
    auto views = doc.find("bufferViews");
    if (views != doc.end() && views->is_array())
        for (nlohmann::json& view : *views) {
            if (!view.is_object()) continue;
            auto buffer = view.find("buffer");
            if (buffer == view.end() || !buffer->is_number_unsigned()) continue;
            // Only the index changes. The view's offset still fits, as both buffers name the same
            // file with the same length.
            auto moved = shared.find(buffer->get<size_t>());
            if (moved != shared.end()) *buffer = moved->second;
        }
    return doc.dump();
}

std::vector<std::string> unread_required_extensions(const std::vector<unsigned char>& file) {
    std::vector<std::string> unread;
    std::optional<std::string_view> text = document_text(file);
    if (!text) return unread;
    nlohmann::json required;
    if (std::optional<std::vector<std::string_view>> lists = top_level_values(*text, "extensionsRequired")) {
        if (lists->empty()) return unread;
        // When the key comes twice the last list counts, as it would in a parsed document.
        required = nlohmann::json::parse(lists->back().begin(), lists->back().end(), nullptr, false);
    } else {
        nlohmann::json doc = nlohmann::json::parse(text->begin(), text->end(), nullptr, false);
        if (doc.is_object() && doc.contains("extensionsRequired")) required = doc["extensionsRequired"];
    }
    // Also covers a missing key and text that did not parse: no names are reported.
    if (!required.is_array()) return unread;
    // Quantized attributes read like any other; nothing else required is read.
    for (const nlohmann::json& name : required)
        if (name.is_string() && name != "KHR_mesh_quantization") unread.push_back(name.get<std::string>());
    return unread;
}

// Returns the bytes to parse, either as given or rewritten. Nothing is returned when a bound is
// passed, and `why` then holds the reason.
std::optional<std::vector<unsigned char>> prepared_for_parsing(std::vector<unsigned char> file,
                                                               const std::filesystem::path& folder, std::string& why) {
    const size_t file_bytes = file.size();
    // Embedded images cut, then shared buffer files named once; nothing when neither changes the text.
    auto rewritten = [&](std::string_view text) {
        std::optional<std::string> cut = without_embedded_images(text);
        // Works on the text already cut, so a result from this step contains both changes and is
        // preferred below.
        std::optional<std::string> shared = with_shared_buffer_files(cut ? std::string_view(*cut) : text, folder);
        return shared ? shared : cut;
    };
    if (!is_glb(file)) {
        std::string_view text(reinterpret_cast<const char*>(file.data()), file.size());
        // Must come before the rewriting, which parses the text into a document whose memory grows
        // with these counts.
        why = json_past_bounds(text, file_bytes);
        if (!why.empty()) return std::nullopt;
        std::optional<std::string> changed = rewritten(text);
        // `text` views the bytes of `file`, but `changed` owns its characters, so overwriting
        // `file` here is sound.
        if (changed) file.assign(changed->begin(), changed->end());
        return file;
    }
    std::optional<std::string_view> json = glb_json(file);
    if (!json) return file;
    const uint64_t length = get_u32(file, 8);
    const uint64_t json_length = json->size();
    if (json_length > MaxJsonBytes) {
        why = "its JSON chunk holds " + std::to_string(json_length) + " bytes, more than " + std::to_string(MaxJsonBytes);
        return std::nullopt;
    }
    std::string_view text = *json;
    why = json_past_bounds(text, file_bytes);
    if (!why.empty()) return std::nullopt;
    std::optional<std::string> cut = rewritten(text);
    if (!cut) return file;
    while (cut->size() % 4 != 0) *cut += ' ';
    // The text was padded with spaces because .glb chunks are aligned to four bytes. With a length
    // of 1000 and JSON cut from 400 to 120 bytes, the new length is 720.
    const uint64_t new_length = length - json_length + cut->size();
    // The header stores the length in 32 bits; if the new one does not fit, the original file goes
    // on unchanged.
    if (new_length > std::numeric_limits<uint32_t>::max()) return file;
    // The first 20 bytes are the header and the JSON chunk's length and type. They are copied with
    // the old lengths, which are overwritten at offsets 8 and 12 once the new text and the
    // untouched remainder have been appended.
    std::vector<unsigned char> out(file.begin(), file.begin() + 20);
    out.insert(out.end(), cut->begin(), cut->end());
    out.insert(out.end(), file.begin() + static_cast<std::ptrdiff_t>(20 + json_length), file.end());
    put_u32(out, 8, static_cast<uint32_t>(new_length));
    put_u32(out, 12, static_cast<uint32_t>(cut->size()));
    return out;
}

} // namespace vh::model
