/*
 * Fits a model to a height and turns a rigged model into a plain mesh. The fit is derived from the
 * model's bounds alone, so those must be filled in first. With a skeleton the fit goes into its
 * root matrix, and baking later carries it into the vertices through the joint matrices; without
 * one the vertices are moved directly.
 */
#include <cmath>
#include <optional>

#include <glm/gtc/matrix_inverse.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include "model/normalize.h"

namespace vh::model {

namespace {

// The weighted sum of the vertex's joint matrices; identity for a vertex
// without weights (unskinned).
glm::mat4 skinning_matrix(const render::MeshVertex& vertex, const std::vector<glm::mat4>& palette) {
    const glm::vec4& w = vertex.weights;
    if (w.x == 0.0f && w.y == 0.0f && w.z == 0.0f && w.w == 0.0f) return glm::mat4(1.0f);
    glm::mat4 m(0.0f);
    for (int i = 0; i < 4; ++i)
        if (w[i] > 0.0f && vertex.joints[i] < palette.size()) m += w[i] * palette[vertex.joints[i]];
    return m;
}

// Moves the box onto y = 0, centred on x = z = 0, and scales it to a height.
struct Fit {
    glm::vec3 shift{0.0f};
    float k = 1.0f;
    glm::vec3 operator()(glm::vec3 p) const { return (p - shift) * k; }
};

// Nothing for a flat model, which is left alone.
std::optional<Fit> fit_of(const Model& model, float height) {
    float h = model.bounds_max.y - model.bounds_min.y;
    // Written negated so that a NaN height also counts as flat; this keeps the division below from
    // dividing by zero.
    if (!(h > 0.0f)) return std::nullopt;
    // Bounds from y = 2 to y = 6 at height 2 give shift.y = 2 and k = 0.5, so the top lands at (6
    // - 2) * 0.5 = 2.
    return Fit{{(model.bounds_min.x + model.bounds_max.x) / 2.0f, model.bounds_min.y,
                (model.bounds_min.z + model.bounds_max.z) / 2.0f},
               height / h};
}

bool finite(glm::vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

} // namespace

void normalize_model(Model& model, float height) {
    std::optional<Fit> fit = fit_of(model, height);
    if (!fit) return;
    if (model.skeleton) {
        glm::mat4 m = glm::scale(glm::mat4(1.0f), glm::vec3(fit->k));
        // glm::translate multiplies on the right, so the shift acts before the scale, matching
        // Fit's (p - shift) * k.
        m = glm::translate(m, -fit->shift);
        model.skeleton->root = m * model.skeleton->root;
    } else {
        for (render::MeshVertex& v : model.mesh.vertices) v.position = (*fit)(v.position);
    }
    model.bounds_min = (*fit)(model.bounds_min);
    model.bounds_max = (*fit)(model.bounds_max);
}

bool fits_finitely(const Model& model, float height) {
    std::optional<Fit> fit = fit_of(model, height);
    // The fit is monotonic on each axis: the box's corners bound every vertex.
    return !fit || (finite((*fit)(model.bounds_min)) && finite((*fit)(model.bounds_max)));
}

void bake_skeleton(Model& model) {
    if (!model.skeleton) return;
    const Skeleton& sk = *model.skeleton;
    Pose pose = sk.rest_pose;
    for (const Clip& clip : sk.clips)
        if (!model.idle_clip.empty() && clip.name == model.idle_clip) {
            // Sampling writes just the keyed channels, so the pose must already hold the rest pose
            // for the others.
            clip.sample(0.0f, false, pose);
            break;
        }
    std::vector<glm::mat4> palette;
    sk.joint_matrices(pose, palette);
    for (render::MeshVertex& v : model.mesh.vertices) {
        glm::mat4 m = skinning_matrix(v, palette);
        v.position = glm::vec3(m * glm::vec4(v.position, 1.0f));
        // The inverse transpose keeps normals perpendicular to the surface under uneven scale.
        glm::vec3 n = glm::inverseTranspose(glm::mat3(m)) * v.normal;
        float len = glm::length(n);
        // A singular matrix can give an infinite or NaN length; such normals point up instead.
        v.normal = len > 0.0f && std::isfinite(len) ? n / len : glm::vec3(0.0f, 1.0f, 0.0f);
        // With zero weights skinning_matrix returns identity, so the baked position is not
        // transformed again.
        v.joints = glm::uvec4(0u);
        v.weights = glm::vec4(0.0f);
    }
    // Must come last, as sk refers into the skeleton.
    model.skeleton.reset();
}

glm::vec3 skinned_position(const render::MeshVertex& vertex, const std::vector<glm::mat4>& palette) {
    return glm::vec3(skinning_matrix(vertex, palette) * glm::vec4(vertex.position, 1.0f));
}

} // namespace vh::model
