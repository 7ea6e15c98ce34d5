#pragma once

// tinygltf parses without checking that indices and ranges hold together.
// This pass checks everything the loader later relies on, so that reading a
// parsed file never goes out of range.

#include <string>

#include <tiny_gltf.h>

namespace vh::model {

// Empty when the file is usable, else what is wrong first.
std::string validate_gltf(const tinygltf::Model& model);

} // namespace vh::model
