#pragma once

// A glTF model loaded into the mesh renderer's format: all triangles merged
// into one mesh, base-colour textures as mip chains, and for a skinned and
// animated file its skeleton with clips.

#include <cstddef>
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
// A file whose walked meshes would give more vertices or indices than these
// is refused as not valid: a few hundred bytes of glTF (a large accessor
// without data, one mesh on many nodes) could otherwise ask for gigabytes.
inline constexpr size_t MaxModelVertices = size_t{1} << 20;
inline constexpr size_t MaxModelIndices = size_t{1} << 22;

// Budgets of one file that grow with its input (the file with the buffers
// and images it names), checked before anything is built, so that a small
// file cannot ask for much more than a few times its own size. Past one the
// file is refused as not valid.
// Animation keys over all channels: a base, plus one per 4 bytes of input
// (a real key takes at least 4 bytes of time and 12 of value).
inline constexpr size_t MaxAnimationKeysBase = size_t{1} << 20;
inline constexpr size_t InputBytesPerAnimationKey = 4;
// Distinct base-colour images decoded, and their pixels in all (read from
// the headers before any is decoded): a base, plus 8 per byte of input.
inline constexpr size_t MaxModelTextures = 64;
inline constexpr uint64_t MaxDecodedPixelsBase = uint64_t{32} << 20;
inline constexpr uint64_t DecodedPixelsPerInputByte = 8;

struct Model {
    render::MeshData mesh;
    glm::vec3 bounds_min{0.0f};
    glm::vec3 bounds_max{0.0f};
    std::vector<std::string> clip_names; // file order, "" for an unnamed one
    std::string idle_clip;               // full name, empty when none
    std::optional<Skeleton> skeleton;    // only for a skinned and animated file
    bool ok = false;                     // everything above is meaningful only then
    std::string error;
};

// Loads a .glb or .gltf file. A bad file gives ok false and a message; it
// never throws for one.
Model load_model_file(const std::filesystem::path& path);

// Linear 0..1 to the sRGB curve (clamped first).
float linear_to_srgb(float x);

} // namespace vh::model
