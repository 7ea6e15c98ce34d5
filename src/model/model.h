#pragma once

// A glTF model loaded into the mesh renderer's format: all triangles merged
// into one mesh, base-colour textures as mip chains, and for a skinned and
// animated file its skeleton with clips.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "model/skeleton.h"
#include "render/mesh_data.h"

namespace vh::model {

// Texture sides above this are refused before decoding.
inline constexpr int MaxImageSide = 8192;

// Budgets of one file that grow with its input (the file with the buffers
// and images it names), checked before anything is built, so that a small
// file cannot ask for much more than a few times its own size. Past one the
// file is refused as not valid.
// Vertices and indices of all walked meshes: a base, plus one vertex per 16
// and one index per 4 bytes of input (real meshes carry 24 or more bytes a
// vertex), and never more than the caps. Nodes sharing a mesh multiply it.
inline constexpr size_t MaxModelVertices = size_t{1} << 20;
inline constexpr size_t MaxModelIndices = size_t{1} << 22;
inline constexpr size_t MaxModelVerticesBase = size_t{1} << 16;
inline constexpr size_t InputBytesPerVertex = 16;
inline constexpr size_t MaxModelIndicesBase = size_t{1} << 18;
inline constexpr size_t InputBytesPerIndex = 4;
// Animation keys over all channels: a base, plus one per 4 bytes of input
// (a real key takes at least 4 bytes of time and 12 of value).
inline constexpr size_t MaxAnimationKeysBase = size_t{1} << 18;
inline constexpr size_t InputBytesPerAnimationKey = 4;
// Distinct base-colour images decoded; past this many, the further ones are
// left out and their parts drawn untextured.
inline constexpr size_t MaxModelTextures = 64;
// Decoding, read from each image's header before it is decoded. One image
// may hold at once (the decoder's own buffers at their real sizes: bytes per
// pixel, 16-bit samples, interlaced passes, progressive coefficients, and the
// first mip level) a base plus 16 per byte of input. All images together
// decode a base of one 1024 x 1024 texture plus 32 pixels per byte of input
// (real textures carry 1 to 40 pixels a byte), each pixel counted at its real
// cost: a plain 8-bit one once, 16-bit samples, interlaced passes and every
// further JPEG scan more. An image past either is left out, and its parts
// are drawn untextured; the model still loads.
inline constexpr uint64_t MaxDecodeBytesBase = uint64_t{32} << 20;
inline constexpr uint64_t DecodeBytesPerInputByte = 16;
inline constexpr uint64_t MaxDecodedPixelsBase = uint64_t{1} << 20;
inline constexpr uint64_t DecodedPixelsPerInputByte = 32;
// A rigged model is posed every frame for every actor drawn with it: its
// joints, the nodes it poses (the joints and the nodes above them; others
// are left out of the skeleton) and the channels of each clip are bounded
// far above real rigs (4 to 69 joints, a few nodes more, some 200 channels a
// clip). Past any, it is refused.
inline constexpr size_t MaxSkeletonJoints = 1024;
inline constexpr size_t MaxSkeletonNodes = 2048;
inline constexpr size_t MaxClipChannels = 4096;
// Work of one load: bytes that the checks read (indices, sparse indices,
// images compared by their bytes) and visits (nodes, primitives of each
// used mesh, node x primitive pairs, joints). What the checks learn is kept
// per data range, so real files read their data about once.
inline constexpr uint64_t MaxLoadWorkBase = uint64_t{1} << 22;
inline constexpr uint64_t LoadWorkPerInputByte = 8;

// What one load read and visited, counted as it goes.
struct LoadWork {
    uint64_t input_bytes = 0; // the file, the buffers and the image files it names
    uint64_t bytes_read = 0;
    uint64_t visits = 0;
    uint64_t decoded_pixels = 0; // at their real cost, against a limit of their own
    uint64_t inflated_bytes = 0;  // of PNG data, inflated only to count it (charged in decoded_pixels)
    uint64_t total() const { return bytes_read + visits; }
    uint64_t limit() const { return MaxLoadWorkBase + LoadWorkPerInputByte * input_bytes; }
    uint64_t pixel_limit() const { return MaxDecodedPixelsBase + DecodedPixelsPerInputByte * input_bytes; }
    uint64_t decode_bytes_limit() const { return MaxDecodeBytesBase + DecodeBytesPerInputByte * input_bytes; }
};

struct Model {
    render::MeshData mesh;
    glm::vec3 bounds_min{0.0f};
    glm::vec3 bounds_max{0.0f};
    std::vector<std::string> clip_names; // file order, "" for an unnamed one
    std::string idle_clip;               // full name, empty when none
    std::optional<Skeleton> skeleton;    // only for a skinned and animated file
    // What the load left out of a model that loaded (textures past the
    // budgets), one line each.
    std::vector<std::string> notes;
    bool ok = false;                     // everything above is meaningful only then
    std::string error;                   // the failure, then ": " and its reason
};

// Loads a .glb or .gltf file. A bad file gives ok false and a message; it
// never throws for one.
Model load_model_file(const std::filesystem::path& path);
// The same for a caller that can still spend `bytes_left` on the model (as
// model_bytes counts it): textures that would take it past are left out,
// with a note, before they are decoded. `work` tells what the load cost.
Model load_model_file(const std::filesystem::path& path, uint64_t bytes_left);
Model load_model_file(const std::filesystem::path& path, LoadWork& work, uint64_t bytes_left = UINT64_MAX);

// Bytes the model's mesh, textures and skeleton hold.
size_t model_bytes(const Model& model);
// Bytes one actor drawn with the skeleton holds each frame: its pose, its
// nodes' matrices and its joint palette.
size_t frame_bytes(const Skeleton& skeleton);

// Linear 0..1 to the sRGB curve (clamped first).
float linear_to_srgb(float x);

} // namespace vh::model
