#include <algorithm>
#include <cmath>
#include <exception>

#include <glm/gtc/matrix_inverse.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "model/gltf_files.h"
#include "model/gltf_json.h"
#include "model/gltf_read.h"
#include "model/gltf_validation.h"
#include "model/model_loader.h"
#include "model/normalize.h"

namespace vh::model {

namespace fs = std::filesystem;

float linear_to_srgb(float x) {
    // NaN lies outside [0, 1] too, but clamping would keep it.
    x = std::isnan(x) ? 0.0f : std::clamp(x, 0.0f, 1.0f);
    if (x <= 0.0031308f) return 12.92f * x;
    return 1.055f * std::pow(x, 1.0f / 2.4f) - 0.055f;
}

namespace {

glm::mat4 local_matrix(const tinygltf::Node& node) {
    if (node.matrix.size() == 16) {
        glm::mat4 m(1.0f);
        for (int i = 0; i < 16; ++i) glm::value_ptr(m)[i] = static_cast<float>(node.matrix[static_cast<size_t>(i)]);
        return m;
    }
    Trs trs = node_trs(node);
    return trs.matrix();
}

// tinygltf hands over every image it finds; the loader decodes only those a
// material uses, itself, from the buffer view or file the image names.
bool keep_image_undecoded(tinygltf::Image*, const int, std::string*, std::string*, int, int, const unsigned char*, int,
                          void*) {
    return true;
}

std::optional<AccessorData> attribute(const tinygltf::Model& gltf, const tinygltf::Primitive& prim, const char* name) {
    auto it = prim.attributes.find(name);
    if (it == prim.attributes.end()) return std::nullopt;
    return accessor_data(gltf, it->second);
}

glm::vec3 unit_or_up(glm::vec3 v) {
    float len = glm::length(v);
    if (!(len > 0.0f) || !std::isfinite(len)) return {0.0f, 1.0f, 0.0f};
    return v / len;
}

bool finite(glm::vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// tinygltf reports a buffer it could not load with one of these.
bool is_buffer_failure(const std::string& err) {
    for (const char* marker : {"File not found", "File read error", "File is empty", "File size mismatch", "in Buffer",
                               "`Buffer'", "binary size"})
        if (err.find(marker) != std::string::npos) return true;
    return false;
}

// The first line of tinygltf's report, made short and printable.
std::string first_line(const std::string& err) {
    std::string line = err.substr(0, err.find('\n'));
    while (!line.empty() && (line.back() == ' ' || line.back() == '\r')) line.pop_back();
    for (char& c : line)
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) == 0x7F) c = '?';
    if (line.size() > 200) line = line.substr(0, 200) + "...";
    return line.empty() ? "no reason given" : line;
}

Model failed(std::string error, const std::string& reason) {
    Model m;
    m.error = std::move(error) + ": " + reason;
    return m;
}

// What the file cannot be read without, said in place of a lesser reason.
std::string required_reason(const std::vector<unsigned char>& file, std::string reason) {
    std::vector<std::string> unread = unread_required_extensions(file);
    if (unread.empty()) return reason;
    std::string names;
    for (const std::string& name : unread) names += (names.empty() ? "" : ", ") + name;
    return "it requires " + names + ", which " + (unread.size() == 1 ? "is" : "are") + " not supported";
}

struct Parsed {
    std::optional<tinygltf::Model> gltf;
    std::string error; // when there is none: the failure and its reason
};

// The file's bytes as parsed, or why they cannot be.
Parsed parse(const fs::path& path, LoadWork& work) {
    const std::string s = path.string();
    const std::string unparsed = "can't read or parse " + s;
    const std::string no_buffers = "can't load the buffers of " + s;
    Parsed out;
    std::vector<unsigned char> bytes;
    if (!read_file(path, bytes)) {
        out.error = unparsed + ": it can't be read, or is not a file of at most " + std::to_string(MaxFileBytes) + " bytes";
        return out;
    }
    if (bytes.empty()) {
        out.error = unparsed + ": it is empty";
        return out;
    }
    work.input_bytes = bytes.size();
    std::string why;
    std::optional<std::vector<unsigned char>> prepared = prepared_for_parsing(std::move(bytes), path.parent_path(), why);
    if (!prepared) {
        out.error = unparsed + ": " + why;
        return out;
    }
    if (!binary_chunk_named_once(*prepared)) {
        out.error = no_buffers + ": " + required_reason(*prepared, "a buffer after the first stands for the binary chunk");
        return out;
    }
    std::vector<unsigned char>& text = *prepared;
    const size_t size = text.size();
    // Slack after the file's end: the binary-chunk reader may look a few
    // bytes past a chunk whose declared length ends at the file's end.
    text.resize(size + 16, 0);

    ConfinedFolder folder(path.parent_path());
    tinygltf::TinyGLTF parser;
    parser.SetImageLoader(&keep_image_undecoded, nullptr);
    parser.SetFsCallbacks(confined_callbacks(folder));
    tinygltf::Model gltf;
    std::string err, warn;
    bool glb = size >= 4 && text[0] == 'g' && text[1] == 'l' && text[2] == 'T' && text[3] == 'F';
    bool parsed = glb ? parser.LoadBinaryFromMemory(&gltf, &err, &warn, text.data(), static_cast<unsigned>(size),
                                                    folder.base)
                      : parser.LoadASCIIFromString(&gltf, &err, &warn, reinterpret_cast<const char*>(text.data()),
                                                   static_cast<unsigned>(size), folder.base);
    if (!parsed) {
        text.resize(size);
        out.error = (is_buffer_failure(err) ? no_buffers : unparsed) + ": " + required_reason(text, first_line(err));
        return out;
    }
    for (const tinygltf::Buffer& buffer : gltf.buffers)
        if (!buffer.uri.empty() && buffer.uri.rfind("data:", 0) != 0) work.input_bytes += buffer.data.size();
    out.gltf = std::move(gltf);
    return out;
}

// The root nodes walked: those of the default scene, else of the first
// scene, else every node without a parent.
std::vector<int> root_nodes(const tinygltf::Model& gltf) {
    if (gltf.defaultScene >= 0) return gltf.scenes[static_cast<size_t>(gltf.defaultScene)].nodes;
    if (!gltf.scenes.empty()) return gltf.scenes.front().nodes;
    std::vector<int> roots;
    std::vector<int32_t> parents = node_parents(gltf);
    for (size_t i = 0; i < parents.size(); ++i)
        if (parents[i] < 0) roots.push_back(static_cast<int>(i));
    return roots;
}

// Measures a rigged model in the pose it is drawn in: the idle clip at time
// 0, else the rest pose. False when a vertex is not finite in that pose:
// finite joints can still multiply past the floats, and the bounds alone
// would not tell, as a NaN never widens them.
bool measure_rig(Model& model) {
    const Skeleton& sk = *model.skeleton;
    int32_t idle = find_clip(sk.clips, {"Idle", "Flying_Idle", "Idle_Neutral"});
    for (size_t i = 0; idle < 0 && i < sk.clips.size(); ++i)
        if (sk.clips[i].name.find("Idle") != std::string::npos) idle = static_cast<int32_t>(i);
    Pose pose = sk.rest_pose;
    if (idle >= 0) {
        const Clip& clip = sk.clips[static_cast<size_t>(idle)];
        clip.sample(0.0f, false, pose);
        model.idle_clip = clip.name;
    }
    std::vector<glm::mat4> palette;
    sk.joint_matrices(pose, palette);
    for (size_t i = 0; i < model.mesh.vertices.size(); ++i) {
        glm::vec3 p = skinned_position(model.mesh.vertices[i], palette);
        if (!finite(p)) return false;
        model.bounds_min = i == 0 ? p : glm::min(model.bounds_min, p);
        model.bounds_max = i == 0 ? p : glm::max(model.bounds_max, p);
    }
    return true;
}

// Why a rigged model that is posed every frame costs too much to pose, or
// empty (its joints and nodes are bounded while it is built).
std::string rig_past_bounds(const Skeleton& sk) {
    for (size_t i = 0; i < sk.clips.size(); ++i)
        if (sk.clips[i].channels.size() > MaxClipChannels)
            return "animation " + std::to_string(i) + " has " + std::to_string(sk.clips[i].channels.size()) +
                   " channels, more than " + std::to_string(MaxClipChannels);
    return {};
}

size_t mesh_bytes(size_t vertices, size_t indices) {
    return vertices * sizeof(render::MeshVertex) + indices * sizeof(uint32_t);
}

size_t skeleton_bytes(const Skeleton& sk) {
    size_t bytes = sk.parents.size() * (2 * sizeof(int32_t) + sizeof(Trs)) +
                   sk.joints.size() * (sizeof(int32_t) + sizeof(glm::mat4));
    for (const Clip& clip : sk.clips)
        for (const Channel& channel : clip.channels)
            bytes += channel.times.size() * sizeof(float) + channel.values.size() * sizeof(glm::vec4);
    return bytes;
}

Model load(const fs::path& path, LoadWork& work, uint64_t bytes_left) {
    const std::string s = path.string();
    const std::string not_valid = s + " is not valid glTF";
    Parsed parsed = parse(path, work);
    if (!parsed.gltf) {
        Model m;
        m.error = std::move(parsed.error);
        return m;
    }
    const tinygltf::Model& gltf = *parsed.gltf;
    std::string reason = validate_gltf(gltf, work);
    if (reason.empty()) reason = check_budget(gltf, work.input_bytes);
    if (!reason.empty()) return failed(not_valid, reason);

    Model model;
    ModelLoader loader(path.parent_path());
    reason = loader.prepare_images(gltf, work);
    if (!reason.empty()) return failed(not_valid, reason);
    // A skin places its meshes by its joints, animated or not: glTF ignores
    // a skinned mesh's own node transform.
    if (!gltf.skins.empty()) {
        loader.skinned = true;
        try {
            model.skeleton = build_skeleton(gltf, loader);
        } catch (const NotValid& fault) {
            return failed(not_valid, fault.reason);
        }
        if (!all_finite(*model.skeleton)) return failed(not_valid, "its skeleton or clips hold a value that is not finite");
        // Only an animated rig is posed every frame.
        if (!gltf.animations.empty()) reason = rig_past_bounds(*model.skeleton);
        if (!reason.empty()) return failed(not_valid, reason);
        for (const tinygltf::Skin& skin : gltf.skins) count_visits(work, skin.joints.size());
        if (!count_visits(work, gltf.nodes.size())) return failed(not_valid, TooMuchWork);
    }

    // The size of what the walk builds is known before anything is built.
    std::vector<int> nodes = loader.mesh_nodes(gltf, root_nodes(gltf), work);
    size_t vertices = 0, indices = 0;
    for (int n : nodes) {
        const MeshPlan& plan = loader.mesh_plan(gltf, gltf.nodes[static_cast<size_t>(n)].mesh, work);
        vertices += plan.vertices;
        indices += plan.indices;
        count_visits(work, plan.primitives.size());
    }
    const uint64_t input = work.input_bytes;
    const uint64_t vertex_budget = std::min<uint64_t>(MaxModelVertices, MaxModelVerticesBase + input / InputBytesPerVertex);
    const uint64_t index_budget = std::min<uint64_t>(MaxModelIndices, MaxModelIndicesBase + input / InputBytesPerIndex);
    if (work.total() > work.limit()) return failed(not_valid, TooMuchWork);
    if (vertices > vertex_budget)
        return failed(not_valid, "its meshes have " + std::to_string(vertices) + " vertices, more than the " +
                                     std::to_string(vertex_budget) + " its size allows");
    if (indices > index_budget)
        return failed(not_valid, "its meshes have " + std::to_string(indices) + " indices, more than the " +
                                     std::to_string(index_budget) + " its size allows");
    model.mesh.vertices.reserve(vertices);
    model.mesh.indices.reserve(indices);
    // What the caller can still spend, less what the model holds besides its textures.
    const uint64_t held = mesh_bytes(vertices, indices) + (model.skeleton ? skeleton_bytes(*model.skeleton) : 0);
    loader.texture_bytes_left = bytes_left - std::min(bytes_left, held);
    try {
        for (int n : nodes) loader.add_node(gltf, n, model);
    } catch (const NotValid& fault) {
        return failed(not_valid, fault.reason);
    }

    for (const tinygltf::Animation& anim : gltf.animations) model.clip_names.push_back(anim.name);

    if (model.mesh.vertices.empty()) {
        Model m;
        m.error = s + " contains no triangle meshes";
        std::vector<unsigned char> bytes;
        // A compressed mesh reads as none.
        if (read_file(path, bytes)) {
            std::string why = required_reason(bytes, "");
            if (!why.empty()) m.error += ": " + why;
        }
        return m;
    }

    if (model.skeleton) {
        if (!measure_rig(model)) return failed(not_valid, "a vertex is not finite in the pose it is measured in");
        // Without clips nothing ever moves the joints: the rest pose is
        // baked in and the model is drawn as a still one.
        if (gltf.animations.empty()) bake_skeleton(model);
    }
    if (!finite(model.bounds_min) || !finite(model.bounds_max) || !fits_finitely(model, MaxFitHeight))
        return failed(not_valid, "its size can't be fitted to a height without leaving the floats");
    model.notes = std::move(loader.notes);
    if (loader.notes_untold > 0)
        model.notes.push_back("and " + std::to_string(loader.notes_untold) + " more images left out");
    model.ok = true;
    return model;
}

} // namespace

Model load_model_file(const fs::path& path, LoadWork& work, uint64_t bytes_left) {
    work = {};
    try {
        return load(path, work, bytes_left);
    } catch (const std::exception& e) {
        // Out of memory on a hostile file, or a throw inside the parser.
        return failed("can't read or parse " + path.string(), first_line(e.what()));
    }
}

Model load_model_file(const fs::path& path) {
    LoadWork work;
    return load_model_file(path, work);
}

Model load_model_file(const fs::path& path, uint64_t bytes_left) {
    LoadWork work;
    return load_model_file(path, work, bytes_left);
}

size_t frame_bytes(const Skeleton& sk) {
    return sk.parents.size() * (sizeof(Trs) + sizeof(glm::mat4)) + sk.joints.size() * sizeof(glm::mat4);
}

size_t model_bytes(const Model& model) {
    size_t bytes = mesh_bytes(model.mesh.vertices.size(), model.mesh.indices.size());
    for (const auto& chain : model.mesh.textures)
        for (const render::MipLevel& level : chain) bytes += level.rgba.size();
    return bytes + (model.skeleton ? skeleton_bytes(*model.skeleton) : 0);
}

ModelLoader::ModelLoader(fs::path dir) : directory(std::move(dir)) {}

void ModelLoader::compute_world(const tinygltf::Model& gltf) {
    std::vector<int32_t> parents = node_parents(gltf);
    world_.assign(gltf.nodes.size(), glm::mat4(1.0f));
    for (int32_t n : parents_first_order(gltf, parents)) {
        glm::mat4 local = local_matrix(gltf.nodes[static_cast<size_t>(n)]);
        int32_t p = parents[static_cast<size_t>(n)];
        world_[static_cast<size_t>(n)] = p < 0 ? local : world_[static_cast<size_t>(p)] * local;
    }
}

std::vector<int> ModelLoader::mesh_nodes(const tinygltf::Model& gltf, const std::vector<int>& roots, LoadWork& work) {
    if (world_.size() != gltf.nodes.size()) compute_world(gltf);
    // Depth first with an explicit stack: a deep hierarchy must not exhaust
    // the call stack. A node listed again (a root named twice by its scene)
    // is walked once, so the walk stays linear.
    std::vector<bool> walked(gltf.nodes.size(), false);
    std::vector<int> out;
    for (int root : roots) {
        std::vector<int> stack{root};
        while (!stack.empty()) {
            int n = stack.back();
            stack.pop_back();
            if (walked[static_cast<size_t>(n)]) continue;
            walked[static_cast<size_t>(n)] = true;
            count_visits(work, 1);
            const tinygltf::Node& nd = gltf.nodes[static_cast<size_t>(n)];
            if (nd.mesh >= 0) out.push_back(n);
            for (auto it = nd.children.rbegin(); it != nd.children.rend(); ++it) stack.push_back(*it);
        }
    }
    return out;
}

const MeshPlan& ModelLoader::mesh_plan(const tinygltf::Model& gltf, int mesh, LoadWork& work) {
    if (plans_.size() != gltf.meshes.size()) plans_.assign(gltf.meshes.size(), std::nullopt);
    std::optional<MeshPlan>& plan = plans_[static_cast<size_t>(mesh)];
    if (plan) return *plan;
    plan.emplace();
    const tinygltf::Mesh& m = gltf.meshes[static_cast<size_t>(mesh)];
    count_visits(work, m.primitives.size());
    for (const tinygltf::Primitive& prim : m.primitives) {
        if (prim.mode != TINYGLTF_MODE_TRIANGLES) continue;
        std::optional<AccessorData> positions = attribute(gltf, prim, "POSITION");
        // Elements a file only declares (no data, no sparse values filling
        // them) give nothing: a few bytes could otherwise ask for millions.
        if (!positions || carried_count(*positions) == 0) continue;
        PrimitivePlan p;
        p.primitive = &prim;
        p.positions = *positions;
        if (prim.indices >= 0) {
            p.indices = accessor_data(gltf, prim.indices);
            if (!p.indices || (p.indices->count > 0 && carried_count(*p.indices) == 0)) continue;
        }
        p.normals = attribute(gltf, prim, "NORMAL");
        p.uvs = attribute(gltf, prim, "TEXCOORD_0");
        p.colours = attribute(gltf, prim, "COLOR_0");
        p.joints = attribute(gltf, prim, "JOINTS_0");
        p.weights = attribute(gltf, prim, "WEIGHTS_0");
        if (!p.joints || !p.weights) p.joints.reset(), p.weights.reset();
        // A partial last triangle would shift every later triangle of the
        // merged mesh: it is dropped.
        p.index_count = p.indices ? p.indices->count : p.positions.count;
        p.index_count -= p.index_count % 3;
        plan->vertices += p.positions.count;
        plan->indices += p.index_count;
        plan->primitives.push_back(std::move(p));
    }
    return *plan;
}

void ModelLoader::add_node(const tinygltf::Model& gltf, int node, Model& out) {
    const tinygltf::Node& nd = gltf.nodes[static_cast<size_t>(node)];
    const tinygltf::Skin* skin = nd.skin >= 0 ? &gltf.skins[static_cast<size_t>(nd.skin)] : nullptr;
    add_primitive(gltf, nd.mesh, node, world_[static_cast<size_t>(node)], skin, out);
}

namespace {

// How a node's vertices are placed and bound.
struct Placement {
    enum class Binding { None, Skin, Rigid } binding = Binding::None;
    glm::mat4 m{1.0f};
    glm::mat3 normal_matrix{1.0f};
    bool mirrored = false;       // m turns the faces inside out
    uint32_t joint_base = 0;     // of the skin
    uint32_t skin_joints = 0;
    uint32_t rigid_joint = 0;
};

Placement placement(const ModelLoader& loader, int node, const glm::mat4& world, const tinygltf::Skin* skin,
                    int skin_index) {
    Placement p;
    if (!loader.skinned) {
        p.m = world;
    } else if (skin != nullptr) {
        p.binding = Placement::Binding::Skin;
        auto it = loader.skin_joint_base.find(skin_index);
        p.joint_base = it != loader.skin_joint_base.end() ? static_cast<uint32_t>(it->second) : 0;
        p.skin_joints = static_cast<uint32_t>(skin->joints.size());
    } else {
        p.binding = Placement::Binding::Rigid;
        auto it = loader.node_joint.find(node);
        p.rigid_joint = it != loader.node_joint.end() ? static_cast<uint32_t>(it->second) : 0;
    }
    p.normal_matrix = glm::inverseTranspose(glm::mat3(p.m));
    p.mirrored = glm::determinant(glm::mat3(p.m)) < 0.0f;
    return p;
}

// The material's colour and texture field of a primitive.
struct Surface {
    glm::vec3 colour{1.0f};
    uint32_t texture_field = 0;
};

Surface surface_of(ModelLoader& loader, const tinygltf::Model& gltf, const PrimitivePlan& prim,
                   render::MeshData& data) {
    Surface surface;
    const int material = prim.primitive->material;
    if (material < 0) return surface;
    const tinygltf::Material& mat = gltf.materials[static_cast<size_t>(material)];
    const std::vector<double>& f = mat.pbrMetallicRoughness.baseColorFactor;
    for (size_t c = 0; c < 3; ++c)
        surface.colour[int(c)] = linear_to_srgb(c < f.size() ? static_cast<float>(f[c]) : 1.0f);
    const int tex = mat.pbrMetallicRoughness.baseColorTexture.index;
    if (tex < 0 || !prim.uvs) return surface;
    const int32_t t = loader.load_texture(gltf, gltf.textures[static_cast<size_t>(tex)].source, data);
    if (t < 0) return surface;
    surface.texture_field = static_cast<uint32_t>(t) + 1;
    // Any other mode text counts as opaque, the glTF default.
    if (mat.alphaMode == "MASK" || mat.alphaMode == "BLEND") surface.texture_field |= render::AlphaCutoutBit;
    return surface;
}

// Joints and weights of vertex k bound to a skin, its weights summing to 1.
void bind_to_skin(const PrimitivePlan& prim, const Placement& place, size_t k, render::MeshVertex& v) {
    uint32_t j[4] = {0, 0, 0, 0};
    float w[4] = {0, 0, 0, 0};
    if (prim.joints) {
        read_uints(*prim.joints, k, j, 4);
        read_floats(*prim.weights, k, w, 4);
    }
    v.joints = glm::uvec4(place.joint_base);
    v.weights = glm::vec4(0.0f);
    float sum = 0.0f;
    for (int i = 0; i < 4; ++i) {
        // Joint numbers past the skin's own joints would read past the
        // palette, and negative or NaN weights count as 0: such a slot gets
        // weight 0.
        if (j[i] < place.skin_joints && w[i] > 0.0f) {
            v.joints[i] = j[i] + place.joint_base;
            v.weights[i] = w[i];
            sum += w[i];
        }
    }
    // The weights must sum to 1, or the fit in the skeleton's root would
    // apply as often as they add up; none at all binds the vertex to its
    // first joint.
    if (sum > 0.0f && std::isfinite(sum)) {
        v.weights /= sum;
    } else {
        v.joints = glm::uvec4(j[0] < place.skin_joints ? j[0] + place.joint_base : place.joint_base);
        v.weights = glm::vec4(1.0f, 0.0f, 0.0f, 0.0f);
    }
}

// Appends the primitive's vertices and widens the bounds. Throws NotValid
// on a position that is not finite.
void add_vertices(const PrimitivePlan& prim, const Placement& place, const Surface& surface, Model& out) {
    std::vector<render::MeshVertex>& vertices = out.mesh.vertices;
    for (size_t k = 0; k < prim.positions.count; ++k) {
        render::MeshVertex v;
        switch (place.binding) {
        case Placement::Binding::Skin: bind_to_skin(prim, place, k, v); break;
        case Placement::Binding::Rigid:
            v.joints = glm::uvec4(place.rigid_joint);
            v.weights = glm::vec4(1.0f, 0.0f, 0.0f, 0.0f);
            break;
        case Placement::Binding::None:
            v.joints = glm::uvec4(0u);
            v.weights = glm::vec4(0.0f);
            break;
        }
        glm::vec3 p(0.0f);
        read_floats(prim.positions, k, glm::value_ptr(p), 3);
        v.position = glm::vec3(place.m * glm::vec4(p, 1.0f));
        if (!finite(v.position)) throw NotValid{"a vertex position is not finite"};
        v.normal = glm::vec3(0.0f);
        if (prim.normals) {
            glm::vec3 n(0.0f);
            read_floats(*prim.normals, k, glm::value_ptr(n), 3);
            v.normal = unit_or_up(place.normal_matrix * n);
        }
        v.colour = surface.colour;
        if (prim.colours) {
            glm::vec4 c(0.0f);
            read_floats(*prim.colours, k, glm::value_ptr(c), 4);
            for (int i = 0; i < 3; ++i) v.colour[i] *= linear_to_srgb(c[i]);
        }
        v.uv = glm::vec2(0.0f);
        if (surface.texture_field != 0) read_floats(*prim.uvs, k, glm::value_ptr(v.uv), 2);
        v.texture = surface.texture_field;
        out.bounds_min = vertices.empty() ? v.position : glm::min(out.bounds_min, v.position);
        out.bounds_max = vertices.empty() ? v.position : glm::max(out.bounds_max, v.position);
        vertices.push_back(v);
    }
}

// Appends the primitive's triangles after `base`. glTF winds a node's faces
// clockwise where its transform mirrors them; they are turned back, so that
// every face of the merged mesh winds counter-clockwise.
void add_indices(const PrimitivePlan& prim, const Placement& place, uint32_t base, render::MeshData& data) {
    auto index = [&](size_t k) { return base + (prim.indices ? read_index(*prim.indices, k) : static_cast<uint32_t>(k)); };
    for (size_t k = 0; k < prim.index_count; k += 3) {
        const uint32_t a = index(k), b = index(k + 1), c = index(k + 2);
        data.indices.insert(data.indices.end(), {a, place.mirrored ? c : b, place.mirrored ? b : c});
    }
}

// Smooth normals for vertices from `base` on, from the triangles from
// `first_index` on, each face weighing by its area.
void generate_normals(render::MeshData& data, size_t base, size_t first_index) {
    for (size_t i = first_index; i + 2 < data.indices.size(); i += 3) {
        uint32_t a = data.indices[i], b = data.indices[i + 1], c = data.indices[i + 2];
        glm::vec3 pa = data.vertices[a].position, pb = data.vertices[b].position, pc = data.vertices[c].position;
        glm::vec3 face = glm::cross(pb - pa, pc - pa);
        data.vertices[a].normal += face;
        data.vertices[b].normal += face;
        data.vertices[c].normal += face;
    }
    for (size_t i = base; i < data.vertices.size(); ++i) data.vertices[i].normal = unit_or_up(data.vertices[i].normal);
}

} // namespace

void ModelLoader::add_primitive(const tinygltf::Model& gltf, int mesh, int node, const glm::mat4& world,
                                const tinygltf::Skin* skin, Model& out) {
    const Placement place = placement(*this, node, world, skin, gltf.nodes[static_cast<size_t>(node)].skin);
    render::MeshData& data = out.mesh;
    for (const PrimitivePlan& prim : plans_[static_cast<size_t>(mesh)]->primitives) {
        const Surface surface = surface_of(*this, gltf, prim, data);
        const uint32_t base = static_cast<uint32_t>(data.vertices.size());
        const size_t first_index = data.indices.size();
        add_vertices(prim, place, surface, out);
        add_indices(prim, place, base, data);
        if (!prim.normals) generate_normals(data, base, first_index);
    }
}

} // namespace vh::model
