#pragma once

// tinygltf parses without checking that indices and ranges hold together.
// This pass checks everything the loader later relies on, so that reading a
// parsed file never goes out of range.

#include <cstdint>
#include <string>

#include <tiny_gltf.h>

namespace vh::model {

// Empty when the file is usable, else what is wrong first.
std::string validate_gltf(const tinygltf::Model& model);

// Empty when what the file asks for fits the budgets of model.h that grow
// with `input_bytes` (textures are checked by the loader, which reads them).
std::string check_budget(const tinygltf::Model& model, uint64_t input_bytes);

} // namespace vh::model
