/*
 * Turns a tinygltf accessor into a small record of pointers, strides and sizes, then reads single
 * elements through that record as floats or integers. accessor_data resolves and range-checks the
 * views once; each later read finds its element's start, looking among the sparse values before
 * the base data, and converts component by component. The record points into the model's buffers
 * and owns nothing, so the model must outlive it unchanged. A read that finds no bytes yields
 * zeros rather than an error, so callers who must tell the two apart check counts first.
 */
#include <algorithm>
#include <cstring>

#include "model/gltf_read.h"

namespace vh::model {

// 0 marks a type that is not handled, such as tinygltf's double; element_size passes that 0 on and
// accessor_data refuses the accessor.
size_t component_size(int component_type) {
    switch (component_type) {
    case TINYGLTF_COMPONENT_TYPE_BYTE:
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE: return 1;
    case TINYGLTF_COMPONENT_TYPE_SHORT:
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: return 2;
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT:
    case TINYGLTF_COMPONENT_TYPE_FLOAT: return 4;
    default: return 0;
    }
}

int component_count(int type) {
    switch (type) {
    case TINYGLTF_TYPE_SCALAR: return 1;
    case TINYGLTF_TYPE_VEC2: return 2;
    case TINYGLTF_TYPE_VEC3: return 3;
    case TINYGLTF_TYPE_VEC4: return 4;
    case TINYGLTF_TYPE_MAT2: return 4;
    case TINYGLTF_TYPE_MAT3: return 9;
    case TINYGLTF_TYPE_MAT4: return 16;
    default: return 0;
    }
}

// The three special cases pad each column to 4 bytes: a byte MAT2 takes 2 * 4 = 8, a byte MAT3 3 *
// 4 = 12, and a short MAT3, with 6-byte columns, 3 * 8 = 24. Other layouts need no padding.
size_t element_size(int component_type, int type) {
    size_t c = component_size(component_type);
    int n = component_count(type);
    if (c == 0 || n == 0) return 0;
    if (type == TINYGLTF_TYPE_MAT2 && c == 1) return 8;
    if (type == TINYGLTF_TYPE_MAT3 && c == 1) return 12;
    if (type == TINYGLTF_TYPE_MAT3 && c == 2) return 24;
    return c * static_cast<size_t>(n);
}

namespace {

// The bytes [offset, offset + length) of a buffer view, or null.
const unsigned char* view_bytes(const tinygltf::Model& model, int view_index, size_t start, size_t length) {
    if (view_index < 0 || static_cast<size_t>(view_index) >= model.bufferViews.size()) return nullptr;
    const tinygltf::BufferView& view = model.bufferViews[static_cast<size_t>(view_index)];
    if (view.buffer < 0 || static_cast<size_t>(view.buffer) >= model.buffers.size()) return nullptr;
    const std::vector<unsigned char>& bytes = model.buffers[static_cast<size_t>(view.buffer)].data;
    // Lengths are compared with the room left instead of adding offset and length, since a sum of
    // values from the file could wrap around. In a 100-byte view, start 96 with length 8 fails
    // because 8 > 100 - 96.
    if (view.byteOffset > bytes.size() || view.byteLength > bytes.size() - view.byteOffset) return nullptr;
    if (start > view.byteLength || length > view.byteLength - start) return nullptr;
    return bytes.data() + view.byteOffset + start;
}

// Checks that both sparse ranges lie inside their views, but not that the indices rise or stay
// below the count; check_accessors in the validation does that. a.element_bytes must be set before
// the call, as it sizes the values range.
bool attach_sparse(const tinygltf::Model& model, const tinygltf::Accessor& acc, AccessorData& a) {
    const auto& sparse = acc.sparse;
    if (sparse.count < 0 || static_cast<size_t>(sparse.count) > acc.count) return false;
    const int type = sparse.indices.componentType;
    if (type != TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE && type != TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT &&
        type != TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT)
        return false;
    if (sparse.indices.byteOffset < 0 || sparse.values.byteOffset < 0) return false;
    const size_t count = static_cast<size_t>(sparse.count);
    a.sparse_count = count;
    a.sparse_index_size = component_size(type);
    if (count == 0) return true;
    a.sparse_indices = view_bytes(model, sparse.indices.bufferView, static_cast<size_t>(sparse.indices.byteOffset), count * a.sparse_index_size);
    a.sparse_values = view_bytes(model, sparse.values.bufferView, static_cast<size_t>(sparse.values.byteOffset), count * a.element_bytes);
    return a.sparse_indices != nullptr && a.sparse_values != nullptr;
}

} // namespace

std::optional<AccessorData> accessor_data(const tinygltf::Model& model, int index) {
    if (index < 0 || static_cast<size_t>(index) >= model.accessors.size()) return std::nullopt;
    const tinygltf::Accessor& acc = model.accessors[static_cast<size_t>(index)];
    size_t elem = element_size(acc.componentType, acc.type);
    if (elem == 0) return std::nullopt;
    AccessorData a;
    a.count = acc.count;
    a.component_type = acc.componentType;
    a.components = component_count(acc.type);
    a.normalized = acc.normalized;
    a.element_bytes = elem;
    // Done before the test for a missing view, so that an accessor with only sparse values keeps
    // them.
    if (acc.sparse.isSparse && !attach_sparse(model, acc, a)) return std::nullopt;
    if (acc.bufferView < 0) return a; // no data: zeros (or only the sparse values)
    // Length 0 tests only that the start lies in the view. Whether an element fits is decided on
    // each read by element().
    a.data = view_bytes(model, acc.bufferView, acc.byteOffset, 0);
    if (a.data == nullptr) return std::nullopt;
    const tinygltf::BufferView& view = model.bufferViews[static_cast<size_t>(acc.bufferView)];
    a.stride = view.byteStride != 0 ? view.byteStride : elem;
    if (a.stride < elem) return std::nullopt;
    a.size = view.byteLength - acc.byteOffset;
    return a;
}

// With 1000 elements, no view and 10 sparse values the result is 0: a partial fill does not count.
size_t carried_count(const AccessorData& a) {
    // Sparse indices are strictly increasing and below the count, so as many
    // of them as elements name every element.
    return a.data != nullptr || a.sparse_count == a.count ? a.count : 0;
}

namespace {

// Copied with memcpy because a file's offsets need not be aligned for T.
template <typename T> T load(const unsigned char* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

uint32_t sparse_entry(const AccessorData& a, size_t i) {
    const unsigned char* p = a.sparse_indices + i * a.sparse_index_size;
    switch (a.sparse_index_size) {
    case 1: return *p;
    case 2: return load<uint16_t>(p);
    default: return load<uint32_t>(p);
    }
}

// Start of element k with `bytes` readable, or null.
const unsigned char* element(const AccessorData& a, size_t k, size_t bytes) {
    if (k >= a.count) return nullptr;
    // A sparse value replaces the base one, so it is looked up first. The loop finds the first
    // entry not below k: for indices 2, 5, 9 and k = 5, lo ends at 1 and the second packed value
    // is returned.
    if (a.sparse_count > 0 && bytes <= a.element_bytes) {
        size_t lo = 0, hi = a.sparse_count;
        while (lo < hi) {
            size_t mid = lo + (hi - lo) / 2;
            if (sparse_entry(a, mid) < k)
                lo = mid + 1;
            else
                hi = mid;
        }
        if (lo < a.sparse_count && sparse_entry(a, lo) == k) return a.sparse_values + lo * a.element_bytes;
    }
    if (a.data == nullptr) return nullptr;
    // Refuses a far k before the multiplication below can wrap. With size 40 and stride 12, k = 5
    // stops here, while k = 3 gives offset 36 and fails next if 12 bytes are wanted.
    if (k > (a.size / a.stride) + 1) return nullptr;
    size_t offset = k * a.stride;
    if (offset > a.size || bytes > a.size - offset) return nullptr;
    return a.data + offset;
}

float component_float(const unsigned char* p, int type, bool normalized) {
    switch (type) {
    case TINYGLTF_COMPONENT_TYPE_FLOAT: return load<float>(p);
    case TINYGLTF_COMPONENT_TYPE_BYTE: {
        float v = load<int8_t>(p);
        // The signed range has one more negative value: -128 / 127 is about -1.008, hence the
        // clamp to -1.
        return normalized ? std::max(v / 127.0f, -1.0f) : v;
    }
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE: {
        float v = load<uint8_t>(p);
        return normalized ? v / 255.0f : v;
    }
    case TINYGLTF_COMPONENT_TYPE_SHORT: {
        float v = load<int16_t>(p);
        return normalized ? std::max(v / 32767.0f, -1.0f) : v;
    }
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: {
        float v = load<uint16_t>(p);
        return normalized ? v / 65535.0f : v;
    }
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT: {
        float v = static_cast<float>(load<uint32_t>(p));
        return normalized ? v / 4294967295.0f : v;
    }
    default: return 0.0f;
    }
}

uint32_t component_uint(const unsigned char* p, int type) {
    switch (type) {
    case TINYGLTF_COMPONENT_TYPE_BYTE: return static_cast<uint32_t>(load<int8_t>(p));
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE: return load<uint8_t>(p);
    case TINYGLTF_COMPONENT_TYPE_SHORT: return static_cast<uint32_t>(load<int16_t>(p));
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: return load<uint16_t>(p);
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT: return load<uint32_t>(p);
    default: return 0; // float data has no integer reading
    }
}

} // namespace

// Zeros are written first, so a failed read and the components past the element's own need no
// further handling: a VEC3 read with n = 4 leaves out[3] at 0.
void read_floats(const AccessorData& a, size_t k, float* out, int n) {
    std::fill(out, out + n, 0.0f);
    size_t c = component_size(a.component_type);
    int m = std::min(n, a.components);
    const unsigned char* p = element(a, k, c * static_cast<size_t>(m));
    if (p == nullptr) return;
    for (int i = 0; i < m; ++i) out[i] = component_float(p + c * static_cast<size_t>(i), a.component_type, a.normalized);
}

void read_uints(const AccessorData& a, size_t k, uint32_t* out, int n) {
    std::fill(out, out + n, 0u);
    size_t c = component_size(a.component_type);
    int m = std::min(n, a.components);
    const unsigned char* p = element(a, k, c * static_cast<size_t>(m));
    if (p == nullptr) return;
    for (int i = 0; i < m; ++i) out[i] = component_uint(p + c * static_cast<size_t>(i), a.component_type);
}

// Gives 0 for an unreadable element as well as for a real index 0.
uint32_t read_index(const AccessorData& a, size_t k) {
    uint32_t v = 0;
    read_uints(a, k, &v, 1);
    return v;
}

uint32_t sparse_index(const AccessorData& a, size_t i) { return i < a.sparse_count ? sparse_entry(a, i) : 0; }

} // namespace vh::model
