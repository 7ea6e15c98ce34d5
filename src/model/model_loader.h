#pragma once

// The context of one load_model_file call, and the skeleton builder that
// fills its joint tables. Internal to the model library: it speaks tinygltf.

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <glm/glm.hpp>
#include <tiny_gltf.h>

#include "model/model.h"
#include "model/skeleton.h"

namespace vh::model {

class ModelLoader {
public:
    std::map<int, int32_t> skin_joint_base; // glTF skin -> its first joint in the skeleton
    std::map<int, int32_t> node_joint;      // rigid mesh node -> its own joint
    bool skinned = false;
    std::filesystem::path directory;        // external images are looked up here only
    std::map<int, int32_t> texture_cache;   // glTF image -> texture number, -1 = failed

    explicit ModelLoader(std::filesystem::path directory);

    // Adds the node's mesh, then its children's, depth first.
    void add_node(const tinygltf::Model& gltf, int node, Model& out);
    // Appends every triangle-list primitive of `mesh` placed by `world`.
    void add_primitive(const tinygltf::Model& gltf, const tinygltf::Mesh& mesh, int node, const glm::mat4& world,
                       const tinygltf::Skin* skin, Model& out);
    // Texture number of the image within `mesh.textures`, -1 when unusable.
    int32_t load_texture(const tinygltf::Model& gltf, int image, render::MeshData& mesh);
    // False when the images that materials name would decode to more
    // textures or pixels than the budgets allow; read from their headers.
    bool textures_within_budget(const tinygltf::Model& gltf, uint64_t input_bytes);

private:
    std::vector<glm::mat4> world_; // per node, filled on the first add_node
    std::vector<bool> walked_;     // per node
    // Texture number per image source (a buffer range or a file): entries
    // naming the same bytes share one decoded texture.
    std::map<std::string, int32_t> source_texture_;
    void compute_world(const tinygltf::Model& gltf);
};

// The file's node hierarchy, joints and clips; fills the loader's
// skin_joint_base and node_joint. The file must have been validated.
Skeleton build_skeleton(const tinygltf::Model& gltf, ModelLoader& loader);

Trs node_trs(const tinygltf::Node& node);
int32_t node_index(const tinygltf::Model& gltf, const tinygltf::Node& node);

// Every node's parent (-1 for a root); the file must have been validated.
std::vector<int32_t> node_parents(const tinygltf::Model& gltf);
// Roots first, then children in breadth-first order.
std::vector<int32_t> parents_first_order(const tinygltf::Model& gltf, const std::vector<int32_t>& parents);

} // namespace vh::model
