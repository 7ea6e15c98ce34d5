#pragma once

// The context of one load_model_file call, and the skeleton builder that
// fills its joint tables. Internal to the model library: it speaks tinygltf.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <glm/glm.hpp>
#include <tiny_gltf.h>

#include "model/gltf_read.h"
#include "model/image_header.h"
#include "model/model.h"
#include "model/skeleton.h"

namespace vh::model {

// Thrown while building when the file turns out not to be valid glTF, or
// past a bound that only building tells.
struct NotValid {
    std::string reason;
};

// A usable primitive of a mesh (a triangle list whose positions, and
// indices if it has any, carry data), resolved once however many nodes use it.
struct PrimitivePlan {
    const tinygltf::Primitive* primitive = nullptr;
    AccessorData positions;
    std::optional<AccessorData> normals, uvs, colours, joints, weights, indices;
    size_t index_count = 0; // whole triangles only
};

struct MeshPlan {
    std::vector<PrimitivePlan> primitives;
    size_t vertices = 0;
    size_t indices = 0;
};

class ModelLoader {
public:
    std::map<int, int32_t> skin_joint_base; // glTF skin -> its first joint in the skeleton
    std::map<int, int32_t> node_joint;      // rigid mesh node -> its own joint
    bool skinned = false;
    std::filesystem::path directory;        // external images are looked up here only
    std::map<int, int32_t> texture_cache;   // glTF image -> texture number, -1 = failed
    uint64_t texture_bytes_left = UINT64_MAX;  // what the caller can still spend on textures

    explicit ModelLoader(std::filesystem::path directory);

    // The nodes with a mesh under `roots`, depth first and each node once:
    // the order in which add_node adds their meshes.
    std::vector<int> mesh_nodes(const tinygltf::Model& gltf, const std::vector<int>& roots, LoadWork& work);
    const MeshPlan& mesh_plan(const tinygltf::Model& gltf, int mesh, LoadWork& work);
    // Adds the node's mesh, placed by its world matrix or by its skin.
    void add_node(const tinygltf::Model& gltf, int node, Model& out);
    // Appends every usable primitive of `mesh` placed by `world`. Throws
    // NotValid on a position that is not finite.
    void add_primitive(const tinygltf::Model& gltf, int mesh, int node, const glm::mat4& world,
                       const tinygltf::Skin* skin, Model& out);
    // Texture number of the image within `mesh.textures`, -1 when unusable
    // or left out (with a note) for the budgets or a fault of its header.
    int32_t load_texture(const tinygltf::Model& gltf, int image, render::MeshData& mesh);
    // Finds the images that materials name, one entry per distinct image
    // bytes, and reads their headers; the reason when that takes too much
    // work, else empty. Decoding is charged to `work`, which must outlive
    // the loader's use of the images.
    std::string prepare_images(const tinygltf::Model& gltf, LoadWork& work);

    // What the load left out, for the model's notes; past MaxNotes only counted.
    static constexpr size_t MaxNotes = 8;
    std::vector<std::string> notes;
    size_t notes_untold = 0;

private:
    // One distinct image: its bytes, as far as the image itself runs.
    struct ImageContent {
        const unsigned char* data = nullptr; // in a buffer, or in `file`
        size_t size = 0;
        std::vector<unsigned char> file;
        ImageHeader header;
        int32_t texture = -2; // -2 not decoded yet, -1 failed
    };
    // An image's content past the texture count.
    static constexpr int32_t PastTextureCount = -2;

    std::vector<glm::mat4> world_;                 // per node
    std::vector<std::optional<MeshPlan>> plans_;   // per mesh, once used
    std::vector<int32_t> image_content_;           // per image: index in contents_, -1 unusable, or PastTextureCount
    std::vector<ImageContent> contents_;
    LoadWork* work_ = nullptr;

    void note(std::string text);

    void compute_world(const tinygltf::Model& gltf);
};

// The file's joints, the nodes from them up to their roots, and the clips'
// channels of those nodes; fills the loader's skin_joint_base and
// node_joint. The file must have been validated. Throws NotValid for an
// animated rig past MaxSkeletonJoints or MaxSkeletonNodes, the joints
// counted before they are built.
Skeleton build_skeleton(const tinygltf::Model& gltf, ModelLoader& loader);
// False when a rest transform, an inverse bind or a key is not finite.
bool all_finite(const Skeleton& skeleton);

Trs node_trs(const tinygltf::Node& node);
int32_t node_index(const tinygltf::Model& gltf, const tinygltf::Node& node);

// Every node's parent (-1 for a root); the file must have been validated.
std::vector<int32_t> node_parents(const tinygltf::Model& gltf);
// Roots first, then children in breadth-first order.
std::vector<int32_t> parents_first_order(const tinygltf::Model& gltf, const std::vector<int32_t>& parents);

} // namespace vh::model
