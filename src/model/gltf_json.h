#pragma once

// The JSON part of a model file, looked at before tinygltf parses it.
// tinygltf walks "extras" and "extensions" recursively, so a deeply nested
// document would exhaust the stack; and it decodes every data: image while
// parsing and fails the whole file on one it cannot decode, although the
// loader never uses such images.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vh::model {

// Deeper documents are refused unparsed; real models nest a dozen levels.
inline constexpr size_t MaxJsonDepth = 256;

// Deepest nesting of arrays and objects, brackets inside strings not counted.
size_t json_depth(std::string_view text);

// The document with every image's data: URI cut to the bare "data:", or
// nothing when no image has one (or the text does not parse: tinygltf then
// reports that itself).
std::optional<std::string> without_embedded_images(std::string_view text);

// The model file's bytes prepared for tinygltf: nothing when its JSON nests
// too deeply, else the file with embedded images cut as above (a .glb keeps
// its binary chunk, with the header's lengths adjusted).
std::optional<std::vector<unsigned char>> prepared_for_parsing(std::vector<unsigned char> file);

} // namespace vh::model
