#pragma once

// tinygltf parses without checking that indices and ranges hold together.
// This pass checks everything the loader later relies on, so that reading a
// parsed file never goes out of range.

#include <cstdint>
#include <string>

#include <tiny_gltf.h>

#include "model/model.h"

namespace vh::model {

// The reason given for a load past its work limit.
inline constexpr const char* TooMuchWork = "the file takes too much work to check";

// Adds to a load's work; false once the load is past its limit.
inline bool count_read(LoadWork& work, uint64_t bytes) {
    work.bytes_read += bytes;
    return work.total() <= work.limit();
}
inline bool count_visits(LoadWork& work, uint64_t visits) {
    work.visits += visits;
    return work.total() <= work.limit();
}

// Empty when the file is usable, else what is wrong first. What it reads is
// counted in `work`; past the work's limit the file is not usable either.
std::string validate_gltf(const tinygltf::Model& model, LoadWork& work);

// Empty when what the file asks for fits the budgets of model.h that grow
// with `input_bytes` (textures are checked by the loader, which reads them).
std::string check_budget(const tinygltf::Model& model, uint64_t input_bytes);

} // namespace vh::model
