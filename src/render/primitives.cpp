/*
 * Builds a box, a cone, a cylinder and a sphere from flat triangles, each added through
 * add_flat_triangle with three vertices of its own, so no normal is shared across an edge. The
 * round solids go round a full turn in equal sectors. Angles increase counter-clockwise seen from
 * above, and the corner orders below depend on that to make the normals point outwards.
 */
#include "render/primitives.h"

#include <cmath>
#include <numbers>

namespace vh::render {
namespace {

using std::numbers::pi_v;

// The end of one sector and the start of the next come from the same expression with the same k,
// so their corners match exactly and leave no crack.
float ring_angle(int32_t k, int32_t count) { return float(k) * (2 * pi_v<float>) / float(count); }

// Calls add(θ(k), θ(k + 1)) for each of the `count` sectors of a full turn.
template <typename Add>
void for_each_sector(int32_t count, Add add) {
    for (int32_t k = 0; k < count; ++k) add(ring_angle(k, count), ring_angle(k + 1, count));
}

// Rim of the round solids; increasing angle runs from +x towards -z.
glm::vec3 rim(float theta, float y) { return {0.5f * std::cos(theta), y, -0.5f * std::sin(theta)}; }

} // namespace

void add_flat_triangle(MeshData& mesh, glm::vec3 a, glm::vec3 b, glm::vec3 c) {
    glm::vec3 n = glm::cross(b - a, c - a);
    // The cross product is as long as twice the triangle's area, so it is zero when corners
    // coincide or lie on one line, and dividing by it would give NaN.
    const float length = glm::length(n);
    n = length > 0.0f ? n / length : glm::vec3(0.0f, 1.0f, 0.0f);
    const auto k = uint32_t(mesh.vertices.size());
    for (const glm::vec3& p : {a, b, c}) {
        MeshVertex v;
        v.position = p;
        v.normal = n;
        v.colour = glm::vec3(1.0f);
        v.joints = glm::uvec4(0u);
        v.weights = glm::vec4(0.0f);
        v.uv = glm::vec2(0.0f);
        v.texture = 0;
        mesh.vertices.push_back(v);
    }
    mesh.indices.insert(mesh.indices.end(), {k, k + 1, k + 2});
}

// Two triangles per face, 36 vertices in all. In the first one the edges from its first corner are
// (1, 0, 0) and (1, 1, 0), whose cross product (0, 0, 1) points out of the front.
MeshData make_box() {
    constexpr float h = 0.5f;
    MeshData m;
    // front, back, right, left, top, bottom
    add_flat_triangle(m, {-h, 0, h}, {h, 0, h}, {h, 1, h});
    add_flat_triangle(m, {-h, 0, h}, {h, 1, h}, {-h, 1, h});
    add_flat_triangle(m, {h, 0, -h}, {-h, 0, -h}, {-h, 1, -h});
    add_flat_triangle(m, {h, 0, -h}, {-h, 1, -h}, {h, 1, -h});
    add_flat_triangle(m, {h, 0, h}, {h, 0, -h}, {h, 1, -h});
    add_flat_triangle(m, {h, 0, h}, {h, 1, -h}, {h, 1, h});
    add_flat_triangle(m, {-h, 0, -h}, {-h, 0, h}, {-h, 1, h});
    add_flat_triangle(m, {-h, 0, -h}, {-h, 1, h}, {-h, 1, -h});
    add_flat_triangle(m, {-h, 1, h}, {h, 1, h}, {h, 1, -h});
    add_flat_triangle(m, {-h, 1, h}, {h, 1, -h}, {-h, 1, -h});
    add_flat_triangle(m, {-h, 0, -h}, {h, 0, -h}, {h, 0, h});
    add_flat_triangle(m, {-h, 0, -h}, {h, 0, h}, {-h, 0, h});
    return m;
}

MeshData make_cone(int32_t segments) {
    MeshData m;
    for_each_sector(segments, [&](float t0, float t1) {
        add_flat_triangle(m, rim(t0, 0), rim(t1, 0), {0, 1, 0});
        // The base takes the angles in reverse order so that it faces down.
        add_flat_triangle(m, {0, 0, 0}, rim(t1, 0), rim(t0, 0));
    });
    return m;
}

MeshData make_cylinder(int32_t segments) {
    MeshData m;
    for_each_sector(segments, [&](float t0, float t1) {
        add_flat_triangle(m, rim(t0, 0), rim(t1, 0), rim(t1, 1));
        add_flat_triangle(m, rim(t0, 0), rim(t1, 1), rim(t0, 1));
        add_flat_triangle(m, {0, 1, 0}, rim(t0, 1), rim(t1, 1));
        add_flat_triangle(m, {0, 0, 0}, rim(t1, 0), rim(t0, 0));
    });
    return m;
}

MeshData make_sphere(int32_t stacks, int32_t slices) {
    MeshData m;
    if (slices <= 0) return m;
    auto point = [](float r, float y, float theta) {
        return glm::vec3(r * std::cos(theta), y, -r * std::sin(theta));
    };
    for (int32_t i = 0; i < stacks; ++i) {
        // The angle from the top pole runs from 0 to pi, so y falls from 1 to 0 while the radius
        // grows to 0.5 and shrinks again.
        const float phi0 = float(i) * pi_v<float> / float(stacks);
        const float phi1 = float(i + 1) * pi_v<float> / float(stacks);
        const float r0 = 0.5f * std::sin(phi0), r1 = 0.5f * std::sin(phi1);
        const float y0 = 0.5f * std::cos(phi0) + 0.5f, y1 = 0.5f * std::cos(phi1) + 0.5f;
        for (int32_t k = 0; k < slices; ++k) {
            const float t0 = ring_angle(k, slices);
            const float t1 = ring_angle(k + 1, slices);
            const glm::vec3 p00 = point(r0, y0, t0), p10 = point(r1, y1, t0);
            const glm::vec3 p11 = point(r1, y1, t1), p01 = point(r0, y0, t1);
            // The poles get one triangle per slice; stack 0 starts at the top.
            if (i == 0) {
                // At the top p00 and p01 coincide, and at the bottom p10 and p11 do, so a second
                // triangle there would have no area. With 4 stacks and 8 slices this makes 8 + 16
                // + 16 + 8 = 48 triangles.
                add_flat_triangle(m, p00, p10, p11);
            } else if (i == stacks - 1) {
                add_flat_triangle(m, p00, p10, p01);
            } else {
                add_flat_triangle(m, p00, p10, p11);
                add_flat_triangle(m, p00, p11, p01);
            }
        }
    }
    return m;
}

} // namespace vh::render
