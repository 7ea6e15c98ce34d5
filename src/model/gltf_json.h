#pragma once

// The JSON part of a model file, looked at before tinygltf parses it.
// tinygltf walks "extras" and "extensions" recursively, so a deeply nested
// document would exhaust the stack; and it decodes every data: image while
// parsing and fails the whole file on one it cannot decode, although the
// loader never uses such images.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vh::model {

// Deeper documents are refused unparsed; real models nest a dozen levels.
inline constexpr size_t MaxJsonDepth = 256;
// tinygltf holds the whole document twice (its JSON tree and its own
// records: a few hundred bytes per object, and per element of "extras"), so
// the number of objects and of elements is bounded before it is handed
// over, and so is a binary file's JSON chunk (a text file's bulk is its
// data: buffers). Like the other budgets the bounds grow with the file:
// buildings have a few thousand objects and some ten thousand elements, a
// character with hundreds of clips some 90,000 objects in 9.5 MB.
inline constexpr size_t MaxJsonBytes = size_t{16} << 20;
inline constexpr size_t MaxJsonObjectsBase = size_t{1} << 16;
inline constexpr size_t FileBytesPerJsonObject = 128;
inline constexpr size_t MaxJsonElementsBase = size_t{1} << 18;
inline constexpr size_t FileBytesPerJsonElement = 32;

struct JsonShape {
    size_t depth = 0;    // deepest nesting of arrays and objects
    size_t objects = 0;  // objects
    size_t elements = 0; // arrays and objects, plus one per comma
};

// Counted outside strings; the text need not be valid JSON.
JsonShape json_shape(std::string_view text);
size_t json_depth(std::string_view text);
// Why the document of a file of `file_bytes` is past one of the bounds
// above, or empty when it is within them.
std::string json_past_bounds(std::string_view text, size_t file_bytes);

// The document with every image's data: URI cut to the bare "data:", or
// nothing when no image has one (or the text does not parse: tinygltf then
// reports that itself).
std::optional<std::string> without_embedded_images(std::string_view text);

// False for a .glb whose JSON lets a buffer other than the first stand for
// the binary chunk (a buffer without a uri): glTF allows only the first, and
// tinygltf would copy the whole chunk once for each such buffer.
bool binary_chunk_named_once(const std::vector<unsigned char>& file);

// The document with every buffer that names the same file as an earlier
// one (as tinygltf and the loader resolve names in `folder`) turned into a
// one-byte stand-in and its buffer views moved to the earlier buffer, so
// that the file is read and held once; nothing when no two buffers share a
// file. glTF lets buffers share one, and tinygltf would hold it per buffer.
std::optional<std::string> with_shared_buffer_files(std::string_view text, const std::filesystem::path& folder);

// The extensions the document requires that the loader does not read.
std::vector<std::string> unread_required_extensions(const std::vector<unsigned char>& file);

// The model file's bytes prepared for tinygltf: nothing (and why in `why`)
// when its JSON is past the bounds above, else the file with embedded
// images cut and shared buffer files named once, as above (a .glb keeps its
// binary chunk, with the header's lengths adjusted).
std::optional<std::vector<unsigned char>> prepared_for_parsing(std::vector<unsigned char> file,
                                                               const std::filesystem::path& folder, std::string& why);

} // namespace vh::model
