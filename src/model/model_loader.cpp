#include <algorithm>
#include <climits>
#include <cmath>
#include <exception>

#include <glm/gtc/matrix_inverse.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <stb/stb_image.h>

#include "model/gltf_files.h"
#include "model/gltf_json.h"
#include "model/gltf_read.h"
#include "model/gltf_validation.h"
#include "model/model_loader.h"
#include "model/normalize.h"
#include "render/mip_chain.h"

namespace vh::model {

namespace fs = std::filesystem;

float linear_to_srgb(float x) {
    x = std::clamp(x, 0.0f, 1.0f);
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

// tinygltf reports a buffer it could not load with one of these.
bool is_buffer_failure(const std::string& err) {
    for (const char* marker : {"File not found", "File read error", "File is empty", "File size mismatch", "in Buffer",
                               "`Buffer'", "binary size"})
        if (err.find(marker) != std::string::npos) return true;
    return false;
}

// Thrown by add_primitive when the model outgrows its budget.
struct ModelTooLarge {};

Model failed(std::string error) {
    Model m;
    m.error = std::move(error);
    return m;
}

Model load(const fs::path& path) {
    const std::string s = path.string();
    std::vector<unsigned char> bytes;
    if (!read_file(path, bytes) || bytes.empty()) return failed("can't read or parse " + s);
    uint64_t input_bytes = bytes.size();
    std::optional<std::vector<unsigned char>> prepared = prepared_for_parsing(std::move(bytes));
    if (!prepared) return failed("can't read or parse " + s);
    bytes = std::move(*prepared);
    size_t size = bytes.size();
    // Slack after the file's end: the binary-chunk reader may look a few
    // bytes past a chunk whose declared length ends at the file's end.
    bytes.resize(size + 16, 0);

    ConfinedFolder folder(path.parent_path());
    tinygltf::TinyGLTF parser;
    parser.SetImageLoader(&keep_image_undecoded, nullptr);
    parser.SetFsCallbacks(confined_callbacks(folder));
    tinygltf::Model gltf;
    std::string err, warn;
    bool glb = size >= 4 && bytes[0] == 'g' && bytes[1] == 'l' && bytes[2] == 'T' && bytes[3] == 'F';
    bool parsed = glb ? parser.LoadBinaryFromMemory(&gltf, &err, &warn, bytes.data(), static_cast<unsigned>(size),
                                                    folder.base)
                      : parser.LoadASCIIFromString(&gltf, &err, &warn, reinterpret_cast<const char*>(bytes.data()),
                                                   static_cast<unsigned>(size), folder.base);
    bytes = {};
    if (!parsed) return failed(is_buffer_failure(err) ? "can't load the buffers of " + s : "can't read or parse " + s);
    if (!validate_gltf(gltf).empty()) return failed(s + " is not valid glTF");
    for (const tinygltf::Buffer& buffer : gltf.buffers)
        if (!buffer.uri.empty() && buffer.uri.rfind("data:", 0) != 0) input_bytes += buffer.data.size();

    Model model;
    ModelLoader loader(path.parent_path());
    if (!check_budget(gltf, input_bytes).empty() || !loader.textures_within_budget(gltf, input_bytes))
        return failed(s + " is not valid glTF");
    if (!gltf.skins.empty() && !gltf.animations.empty()) {
        loader.skinned = true;
        model.skeleton = build_skeleton(gltf, loader);
    }

    std::vector<int> roots;
    if (gltf.defaultScene >= 0)
        roots = gltf.scenes[static_cast<size_t>(gltf.defaultScene)].nodes;
    else if (!gltf.scenes.empty())
        roots = gltf.scenes.front().nodes;
    else {
        std::vector<int32_t> parents = node_parents(gltf);
        for (size_t i = 0; i < parents.size(); ++i)
            if (parents[i] < 0) roots.push_back(static_cast<int>(i));
    }
    try {
        for (int root : roots) loader.add_node(gltf, root, model);
    } catch (const ModelTooLarge&) {
        return failed(s + " is not valid glTF");
    }

    for (const tinygltf::Animation& anim : gltf.animations) model.clip_names.push_back(anim.name);

    if (model.mesh.vertices.empty()) return failed(s + " contains no triangle meshes");

    if (model.skeleton) {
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
            model.bounds_min = i == 0 ? p : glm::min(model.bounds_min, p);
            model.bounds_max = i == 0 ? p : glm::max(model.bounds_max, p);
        }
    }
    model.ok = true;
    return model;
}

} // namespace

Model load_model_file(const fs::path& path) {
    try {
        return load(path);
    } catch (const std::exception&) {
        // Out of memory on a hostile file, or a throw inside the parser.
        return failed("can't read or parse " + path.string());
    }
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

void ModelLoader::add_node(const tinygltf::Model& gltf, int node, Model& out) {
    if (world_.size() != gltf.nodes.size()) {
        compute_world(gltf);
        walked_.assign(gltf.nodes.size(), false);
    }
    // Depth first with an explicit stack: a deep hierarchy must not exhaust
    // the call stack. A node listed again (a root named twice by its scene)
    // is walked once, so the walk stays linear.
    std::vector<int> stack{node};
    while (!stack.empty()) {
        int n = stack.back();
        stack.pop_back();
        if (walked_[static_cast<size_t>(n)]) continue;
        walked_[static_cast<size_t>(n)] = true;
        const tinygltf::Node& nd = gltf.nodes[static_cast<size_t>(n)];
        if (nd.mesh >= 0) {
            const tinygltf::Skin* skin = nd.skin >= 0 ? &gltf.skins[static_cast<size_t>(nd.skin)] : nullptr;
            add_primitive(gltf, gltf.meshes[static_cast<size_t>(nd.mesh)], n, world_[static_cast<size_t>(n)], skin,
                          out);
        }
        for (auto it = nd.children.rbegin(); it != nd.children.rend(); ++it) stack.push_back(*it);
    }
}

void ModelLoader::add_primitive(const tinygltf::Model& gltf, const tinygltf::Mesh& mesh, int node,
                                const glm::mat4& world, const tinygltf::Skin* skin, Model& out) {
    enum class Binding { None, Skin, Rigid };
    Binding binding = !skinned ? Binding::None : skin != nullptr ? Binding::Skin : Binding::Rigid;
    uint32_t joint_base = 0;
    if (binding == Binding::Skin) {
        auto it = skin_joint_base.find(gltf.nodes[static_cast<size_t>(node)].skin);
        joint_base = it != skin_joint_base.end() ? static_cast<uint32_t>(it->second) : 0;
    }
    uint32_t rigid_joint = 0;
    if (binding == Binding::Rigid) {
        auto it = node_joint.find(node);
        rigid_joint = it != node_joint.end() ? static_cast<uint32_t>(it->second) : 0;
    }
    glm::mat4 m = binding == Binding::None ? world : glm::mat4(1.0f);
    glm::mat3 normal_matrix = glm::inverseTranspose(glm::mat3(m));
    render::MeshData& data = out.mesh;

    for (const tinygltf::Primitive& prim : mesh.primitives) {
        if (prim.mode != TINYGLTF_MODE_TRIANGLES) continue;
        std::optional<AccessorData> positions = attribute(gltf, prim, "POSITION");
        if (!positions) continue;
        std::optional<AccessorData> normals = attribute(gltf, prim, "NORMAL");
        std::optional<AccessorData> uvs = attribute(gltf, prim, "TEXCOORD_0");
        std::optional<AccessorData> colours = attribute(gltf, prim, "COLOR_0");
        std::optional<AccessorData> joints;
        std::optional<AccessorData> weights;
        if (binding == Binding::Skin) {
            joints = attribute(gltf, prim, "JOINTS_0");
            weights = attribute(gltf, prim, "WEIGHTS_0");
            if (!joints || !weights) joints.reset(), weights.reset();
        }

        glm::vec3 colour(1.0f);
        uint32_t texture_field = 0;
        if (prim.material >= 0) {
            const tinygltf::Material& mat = gltf.materials[static_cast<size_t>(prim.material)];
            const std::vector<double>& f = mat.pbrMetallicRoughness.baseColorFactor;
            for (int c = 0; c < 3; ++c)
                colour[c] = linear_to_srgb(static_cast<size_t>(c) < f.size() ? static_cast<float>(f[static_cast<size_t>(c)]) : 1.0f);
            int tex = mat.pbrMetallicRoughness.baseColorTexture.index;
            if (tex >= 0 && uvs) {
                int32_t t = load_texture(gltf, gltf.textures[static_cast<size_t>(tex)].source, data);
                if (t >= 0) {
                    texture_field = static_cast<uint32_t>(t) + 1;
                    // Any other mode text counts as opaque, the glTF default.
                    if (mat.alphaMode == "MASK" || mat.alphaMode == "BLEND") texture_field |= render::AlphaCutoutBit;
                }
            }
        }

        std::optional<AccessorData> indices;
        if (prim.indices >= 0) indices = accessor_data(gltf, prim.indices);
        size_t index_count = prim.indices >= 0 ? (indices ? indices->count : 0) : positions->count;
        // A partial last triangle would shift every later triangle of the
        // merged mesh: it is dropped.
        index_count -= index_count % 3;
        if (positions->count > MaxModelVertices - data.vertices.size() ||
            index_count > MaxModelIndices - data.indices.size())
            throw ModelTooLarge{};

        const uint32_t base = static_cast<uint32_t>(data.vertices.size());
        // Joint numbers past the skin's own joints would read past the
        // palette: such a slot gets weight 0 instead.
        const uint32_t skin_joints = skin != nullptr ? static_cast<uint32_t>(skin->joints.size()) : 0;
        for (size_t k = 0; k < positions->count; ++k) {
            render::MeshVertex v;
            if (binding == Binding::Skin) {
                uint32_t j[4] = {0, 0, 0, 0};
                float w[4] = {0, 0, 0, 0};
                if (joints) {
                    read_uints(*joints, k, j, 4);
                    read_floats(*weights, k, w, 4);
                }
                v.joints = glm::uvec4(joint_base);
                v.weights = glm::vec4(0.0f);
                float sum = 0.0f;
                for (int i = 0; i < 4; ++i) {
                    // Negative or NaN weights count as 0.
                    if (j[i] < skin_joints && w[i] > 0.0f) {
                        v.joints[i] = j[i] + joint_base;
                        v.weights[i] = w[i];
                        sum += w[i];
                    }
                }
                // The weights must sum to 1, or the fit in the skeleton's root
                // would apply as often as they add up; none at all binds the
                // vertex to its first joint.
                if (sum > 0.0f && std::isfinite(sum)) {
                    v.weights /= sum;
                } else {
                    v.joints = glm::uvec4(j[0] < skin_joints ? j[0] + joint_base : joint_base);
                    v.weights = glm::vec4(1.0f, 0.0f, 0.0f, 0.0f);
                }
            } else if (binding == Binding::Rigid) {
                v.joints = glm::uvec4(rigid_joint);
                v.weights = glm::vec4(1.0f, 0.0f, 0.0f, 0.0f);
            } else {
                v.joints = glm::uvec4(0u);
                v.weights = glm::vec4(0.0f);
            }
            glm::vec3 p(0.0f);
            read_floats(*positions, k, glm::value_ptr(p), 3);
            v.position = glm::vec3(m * glm::vec4(p, 1.0f));
            if (normals) {
                glm::vec3 nrm(0.0f);
                read_floats(*normals, k, glm::value_ptr(nrm), 3);
                v.normal = unit_or_up(normal_matrix * nrm);
            } else {
                v.normal = glm::vec3(0.0f);
            }
            v.colour = colour;
            if (colours) {
                glm::vec4 c(0.0f);
                read_floats(*colours, k, glm::value_ptr(c), 4);
                for (int i = 0; i < 3; ++i) v.colour[i] *= linear_to_srgb(c[i]);
            }
            v.uv = glm::vec2(0.0f);
            if (texture_field != 0) read_floats(*uvs, k, glm::value_ptr(v.uv), 2);
            v.texture = texture_field;
            if (data.vertices.empty()) {
                out.bounds_min = out.bounds_max = v.position;
            } else {
                out.bounds_min = glm::min(out.bounds_min, v.position);
                out.bounds_max = glm::max(out.bounds_max, v.position);
            }
            data.vertices.push_back(v);
        }

        const size_t first_index = data.indices.size();
        for (size_t k = 0; k < index_count; ++k)
            data.indices.push_back(base + (indices ? read_index(*indices, k) : static_cast<uint32_t>(k)));

        if (!normals) {
            for (size_t i = first_index; i + 2 < data.indices.size(); i += 3) {
                uint32_t a = data.indices[i], b = data.indices[i + 1], c = data.indices[i + 2];
                glm::vec3 pa = data.vertices[a].position, pb = data.vertices[b].position, pc = data.vertices[c].position;
                glm::vec3 face = glm::cross(pb - pa, pc - pa); // area-weighted
                data.vertices[a].normal += face;
                data.vertices[b].normal += face;
                data.vertices[c].normal += face;
            }
            for (size_t i = base; i < data.vertices.size(); ++i)
                data.vertices[i].normal = unit_or_up(data.vertices[i].normal);
        }
    }
}

namespace {

// Where an image's bytes are: a buffer range, or a file inside the model's
// folder. Entries with the same key name the same bytes.
struct ImageSource {
    std::string key;
    const unsigned char* data = nullptr; // the buffer range; null for a file
    size_t size = 0;
    fs::path file;
};

// The bytes of an image that the loader may decode: a PNG or a JPEG (the
// formats glTF allows) within the side limit, with its header's size.
struct ImageBytes {
    std::vector<unsigned char> file;
    const unsigned char* data = nullptr;
    int size = 0;
    int width = 0;
    int height = 0;
};

bool png_or_jpeg(const unsigned char* p, size_t size) {
    static const unsigned char png[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (size >= 8 && std::equal(png, png + 8, p)) return true;
    return size >= 3 && p[0] == 0xFF && p[1] == 0xD8 && p[2] == 0xFF;
}

std::optional<ImageSource> image_source(const tinygltf::Model& gltf, int image, const fs::path& directory) {
    if (image < 0 || static_cast<size_t>(image) >= gltf.images.size()) return std::nullopt;
    const tinygltf::Image& img = gltf.images[static_cast<size_t>(image)];
    ImageSource out;
    if (img.bufferView >= 0) {
        const tinygltf::BufferView& view = gltf.bufferViews[static_cast<size_t>(img.bufferView)];
        const std::vector<unsigned char>& buffer = gltf.buffers[static_cast<size_t>(view.buffer)].data;
        if (view.byteOffset > buffer.size() || view.byteLength > buffer.size() - view.byteOffset) return std::nullopt;
        out.data = buffer.data() + view.byteOffset;
        out.size = view.byteLength;
        out.key = "view " + std::to_string(view.buffer) + " " + std::to_string(view.byteOffset) + " " +
                  std::to_string(view.byteLength);
        return out;
    }
    if (img.uri.empty() || img.uri.rfind("data:", 0) == 0) return std::nullopt; // data: URIs are not decoded
    std::optional<fs::path> file_path = confined_path(directory, img.uri);
    if (!file_path) return std::nullopt;
    out.file = *file_path;
    out.key = "file " + file_path->string();
    return out;
}

std::optional<ImageBytes> image_bytes(const ImageSource& source) {
    ImageBytes out;
    size_t size = source.size;
    out.data = source.data;
    if (out.data == nullptr) {
        if (!read_file(source.file, out.file)) return std::nullopt;
        out.data = out.file.data();
        size = out.file.size();
    }
    if (out.data == nullptr || size == 0 || size > static_cast<size_t>(INT_MAX)) return std::nullopt;
    if (!png_or_jpeg(out.data, size)) return std::nullopt;
    out.size = static_cast<int>(size);
    int channels = 0;
    if (!stbi_info_from_memory(out.data, out.size, &out.width, &out.height, &channels)) return std::nullopt;
    if (out.width < 1 || out.height < 1 || out.width > MaxImageSide || out.height > MaxImageSide) return std::nullopt;
    return out;
}

} // namespace

bool ModelLoader::textures_within_budget(const tinygltf::Model& gltf, uint64_t input_bytes) {
    std::map<int, bool> seen_images;
    std::map<std::string, uint64_t> sources; // decoded pixels per distinct source
    for (const tinygltf::Material& mat : gltf.materials) {
        int tex = mat.pbrMetallicRoughness.baseColorTexture.index;
        if (tex < 0) continue;
        int image = gltf.textures[static_cast<size_t>(tex)].source;
        if (!seen_images.emplace(image, true).second) continue;
        std::optional<ImageSource> source = image_source(gltf, image, directory);
        if (!source || sources.count(source->key) != 0) continue;
        std::optional<ImageBytes> bytes = image_bytes(*source);
        if (!bytes) continue;
        input_bytes += bytes->file.size();
        sources.emplace(source->key, uint64_t(bytes->width) * uint64_t(bytes->height));
    }
    uint64_t pixels = 0;
    for (const auto& [key, count] : sources) pixels += count;
    return sources.size() <= MaxModelTextures &&
           pixels <= MaxDecodedPixelsBase + DecodedPixelsPerInputByte * input_bytes;
}

int32_t ModelLoader::load_texture(const tinygltf::Model& gltf, int image, render::MeshData& mesh) {
    if (image < 0 || static_cast<size_t>(image) >= gltf.images.size()) return -1;
    auto cached = texture_cache.find(image);
    if (cached != texture_cache.end()) return cached->second;
    texture_cache[image] = -1; // a failure is not retried

    std::optional<ImageSource> source = image_source(gltf, image, directory);
    if (!source) return -1;
    auto shared = source_texture_.find(source->key);
    if (shared != source_texture_.end()) return texture_cache[image] = shared->second;
    source_texture_[source->key] = -1; // nor is a failed source
    std::optional<ImageBytes> bytes = image_bytes(*source);
    if (!bytes) return -1;
    int w = 0, h = 0, channels = 0;
    unsigned char* pixels = stbi_load_from_memory(bytes->data, bytes->size, &w, &h, &channels, 4);
    if (pixels == nullptr) return -1;
    std::vector<render::MipLevel> chain;
    try {
        chain = render::make_mip_chain(w, h, pixels, 1024);
    } catch (...) {
        stbi_image_free(pixels);
        throw;
    }
    stbi_image_free(pixels);
    mesh.textures.push_back(std::move(chain));
    int32_t number = static_cast<int32_t>(mesh.textures.size()) - 1;
    texture_cache[image] = number;
    source_texture_[source->key] = number;
    return number;
}

} // namespace vh::model
