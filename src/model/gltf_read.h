#pragma once

// Element reads from glTF accessors. Each read checks its own range, so a
// read can never leave the buffer even where validation was skipped; a read
// that does not fit gives zeros.

#include <cstddef>
#include <cstdint>
#include <optional>

#include <tiny_gltf.h>

namespace vh::model {

// Bytes of one element (matrix columns of 1- and 2-byte components padded
// to 4 bytes), or 0 for an unknown component type or element type.
size_t element_size(int component_type, int type);
int component_count(int type);
size_t component_size(int component_type);

// Where an accessor's elements live, resolved once.
struct AccessorData {
    const unsigned char* data = nullptr; // null: every element reads as zeros
    size_t stride = 0;
    size_t count = 0;
    size_t size = 0;                     // bytes from data that may be read
    int component_type = 0;
    int components = 0;
    bool normalized = false;
    // Sparse substitution: strictly increasing element numbers and their
    // tightly packed values, searched on each read (nothing is expanded).
    const unsigned char* sparse_indices = nullptr;
    const unsigned char* sparse_values = nullptr;
    size_t sparse_count = 0;
    size_t sparse_index_size = 0;
    size_t element_bytes = 0;
};

// The accessor's data, or nothing when the index or its ranges (sparse ones
// included) are bad.
std::optional<AccessorData> accessor_data(const tinygltf::Model& model, int accessor);

// Elements the file really carries: all of them with a buffer view, or when
// sparse values fill every element; none for zeros the file only declares.
size_t carried_count(const AccessorData& a);

// Up to n components of element k as floats (normalised integers scaled to
// 0..1 or -1..1); components past the element's own stay 0.
void read_floats(const AccessorData& a, size_t k, float* out, int n);
// Up to n components of element k as unsigned integers; float data reads 0.
void read_uints(const AccessorData& a, size_t k, uint32_t* out, int n);
uint32_t read_index(const AccessorData& a, size_t k);
// Element number of the sparse entry i.
uint32_t sparse_index(const AccessorData& a, size_t i);

} // namespace vh::model
