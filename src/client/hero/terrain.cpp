/*
 * Builds the ground as a pure function of position: layered noise gives a height, and a square
 * grid of those heights becomes a coloured triangle mesh. Heights stay flat around the origin,
 * then blend into hills and, near the square outer rim, mountains. The mesh takes its normals and
 * much of its colouring from the same height function, so changing that function reshapes and
 * repaints the land together.
 */
#include "client/hero/terrain.h"

#include <algorithm>
#include <cmath>

namespace vh::client {
namespace {

// Needs e0 and e1 to differ, since their gap is the divisor. Clamping makes the result exactly 0
// or 1 outside the range, which the flat-town test in terrain_height relies on.
float smoothstep(float e0, float e1, float v) {
    const float t = std::clamp((v - e0) / (e1 - e0), 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

float lerp(float p, float q, float t) { return p + (q - p) * t; }

float fract(float v) { return v - std::floor(v); }

float hash(float a, float b) { return fract(std::sin(a * 12.9898f + b * 78.233f) * 43758.547f); }

// Lattice coordinate as an integer; kept inside int32 so far-off points
// (any position a server may send) never overflow the conversion.
int32_t lattice(float f) {
    // The negated comparison also catches NaN. The upper limit below stops one short of INT32_MAX
    // because value_noise adds 1 to the result.
    if (!(f > -2147483520.0f)) return INT32_MIN + 1;
    if (!(f < 2147483520.0f)) return INT32_MAX - 1;
    return static_cast<int32_t>(f);
}

}  // namespace

// Sums four octaves weighted 0.5, 0.25, 0.125 and 0.0625, so the result stays within 0 to 0.9375.
// Neighbouring cells hash the same shared corners, which keeps the surface continuous.
float value_noise(float x, float y) {
    float sum = 0.0f;
    float amplitude = 0.5f;
    for (int octave = 0; octave < 4; ++octave) {
        const float fx = std::floor(x);
        const float fy = std::floor(y);
        const int32_t i = lattice(fx);
        const int32_t j = lattice(fy);
        const float tx = x - fx;
        const float ty = y - fy;
        const float sx = tx * tx * (3.0f - 2.0f * tx);
        const float sy = ty * ty * (3.0f - 2.0f * ty);
        const float a0 = static_cast<float>(i);
        const float a1 = static_cast<float>(i + 1);
        const float b0 = static_cast<float>(j);
        const float b1 = static_cast<float>(j + 1);
        const float v = lerp(lerp(hash(a0, b0), hash(a1, b0), sx), lerp(hash(a0, b1), hash(a1, b1), sx), sy);
        sum += v * amplitude;
        x = x * 2.03f + 17.0f;
        y = y * 2.03f + 31.0f;
        amplitude *= 0.5f;
    }
    return sum;
}

float terrain_height(float x, float z) {
    const float r_town = kingdom_radius;
    const float k = smoothstep(r_town + 3.0f, r_town + 22.0f, std::sqrt(x * x + z * z));
    // The larger of the two axis distances makes the mountain rim square, while the hills begin in
    // a circle.
    const float m = smoothstep(125.0f, 168.0f, std::max(std::fabs(x), std::fabs(z)));
    // The town and its margin are exactly flat; no noise needed there.
    if (k == 0.0f && m == 0.0f) return 0.0f;
    const float o = value_noise(x / 22.0f + 40.0f, z / 22.0f);
    const float r = value_noise(x / 10.0f + 5.0f, z / 10.0f);
    const float u = value_noise(x / 34.0f, z / 34.0f);
    const float hills = (r - 0.45f) * 3.0f + (u - 0.4f) * 20.0f;
    // Ridges form where o is 0.47: the term peaks there at 52 and falls off on both sides, to 23.8
    // at o = 0.
    const float mountains = (1.0f - std::fabs(2.0f * o - 0.94f)) * 30.0f + 22.0f;
    return hills * k + mountains * m;
}

render::MeshData build_terrain_mesh(float radius) {
    render::MeshData mesh;
    mesh.vertices.reserve(static_cast<size_t>(TerrainGrid) * TerrainGrid);
    for (int32_t row = 0; row < TerrainGrid; ++row) {
        const float z = static_cast<float>(2 * row) - TerrainExtent;
        for (int32_t col = 0; col < TerrainGrid; ++col) {
            const float x = static_cast<float>(2 * col) - TerrainExtent;
            const float h = terrain_height(x, z);
            // Height differences across one unit, taken as lower side minus upper side, so the
            // normal leans downhill. Sampling the function rather than neighbouring vertices also
            // works at the grid's border.
            const float gx = terrain_height(x - 0.5f, z) - terrain_height(x + 0.5f, z);
            const float gz = terrain_height(x, z - 0.5f) - terrain_height(x, z + 0.5f);
            const glm::vec3 normal = glm::vec3(gx, 1.0f, gz) / std::sqrt(gx * gx + 1.0f + gz * gz);
            const float ny = normal.y;

            // Jitter by grid index, not coordinate, so the pattern is the same for any spacing.
            const float e = hash(static_cast<float>(col), static_cast<float>(row)) * 0.08f - 0.04f;

            const float dry = smoothstep(1.5f, 5.0f, h);
            // Affects colour only, fading over three units centred on radius; the flat area's size
            // comes from kingdom_radius.
            const float town = std::clamp((radius + 1.5f - std::sqrt(x * x + z * z)) / 3.0f, 0.0f, 1.0f);
            const float rock = std::max(smoothstep(16.0f, 26.0f, h), smoothstep(0.25f, 0.45f, 1.0f - ny));
            const float snow = smoothstep(32.0f, 40.0f, h + 6.0f * e);

            // Layers are blended from the inside out, so rock covers town and dry ground, and snow
            // covers everything.
            const float red = lerp(
                lerp(lerp(lerp(e + 0.36f, e + 0.52f, dry), e + 0.58f, town), e + 0.47f, rock), 0.3f * e + 0.93f, snow);
            const float green = lerp(
                lerp(lerp(lerp(e + 0.52f, e + 0.55f, dry), e + 0.5f, town), e + 0.45f, rock), 0.3f * e + 0.94f, snow);
            const float blue = lerp(
                lerp(lerp(lerp(0.5f * e + 0.27f, 0.5f * e + 0.3f, dry), e + 0.36f, town), e + 0.43f, rock), 0.97f,
                snow);

            render::MeshVertex v;
            v.position = glm::vec3(x, h, z);
            v.normal = normal;
            v.colour = glm::vec3(red, green, blue);
            mesh.vertices.push_back(v);
        }
    }
    const uint32_t n = static_cast<uint32_t>(TerrainGrid);
    mesh.indices.reserve(static_cast<size_t>(n - 1) * (n - 1) * 6);
    // Starting at 1 keeps v - n - 1 from wrapping below zero. Both triangles wind
    // counter-clockwise seen from above.
    for (uint32_t row = 1; row < n; ++row) {
        for (uint32_t col = 1; col < n; ++col) {
            const uint32_t v = row * n + col;
            mesh.indices.insert(mesh.indices.end(), {v - n - 1, v - 1, v, v - n - 1, v, v - n});
        }
    }
    return mesh;
}

}  // namespace vh::client
