/*
 * Checks generated solids for their triangle count, outward facing, extent and flat shading. One
 * table of shapes feeds the general tests, which build each mesh afresh, while the later ones pin
 * down triangle order and corner positions for single shapes. Solids stand on y = 0, reach y = 1
 * and are centred on the y axis. Vertices aren't shared between triangles, so triangle t owns
 * vertices 3t to 3t + 2, and most loops rely on that.
 */
#include "render/primitives.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace vh::render {
namespace {

// Slack for float rounding in positions and normals. Values that are copied rather than computed
// are compared exactly instead.
constexpr float Eps = 1e-5f;

// A named builder with the triangle count it must give. The name is also used to skip shapes in
// some tests, so renaming one here means changing those comparisons.
struct Shape {
    std::string name;
    std::function<MeshData()> make;
    size_t triangles;
};

// A cone of n sides has 2n triangles and a cylinder 4n. A sphere of s stacks and n sectors has
// 2n(s - 1), as the pole stacks need one triangle per sector and the others two: 8x12 gives 2 * 12
// * 7 = 168. One stack is the exception, with n triangles. Zero or negative counts must give an
// empty mesh.
std::vector<Shape> shapes() {
    return {
        {"box", [] { return make_box(); }, 12},
        {"cone 4", [] { return make_cone(4); }, 8},
        {"cone 3", [] { return make_cone(3); }, 6},
        {"cone 16", [] { return make_cone(16); }, 32},
        {"cylinder 4", [] { return make_cylinder(4); }, 16},
        {"cylinder 12", [] { return make_cylinder(12); }, 48},
        {"sphere 2x4", [] { return make_sphere(2, 4); }, 8},
        {"sphere 3x3", [] { return make_sphere(3, 3); }, 12},
        {"sphere 8x12", [] { return make_sphere(8, 12); }, 168},
        {"sphere 1x5", [] { return make_sphere(1, 5); }, 5},
        {"cone 0", [] { return make_cone(0); }, 0},
        {"cone -2", [] { return make_cone(-2); }, 0},
        {"cylinder 0", [] { return make_cylinder(0); }, 0},
        {"sphere 4x0", [] { return make_sphere(4, 0); }, 0},
        {"sphere 0x6", [] { return make_sphere(0, 6); }, 0},
    };
}

TEST(Primitives, TriangleCountsAndFlatWhiteUntexturedVertices) {
    for (const Shape& s : shapes()) {
        SCOPED_TRACE(s.name);
        const MeshData m = s.make();
        ASSERT_EQ(m.vertices.size(), 3 * s.triangles);
        ASSERT_EQ(m.indices.size(), 3 * s.triangles);
        EXPECT_TRUE(m.textures.empty());
        // Every corner has its own vertex, so the indices simply count up.
        for (size_t i = 0; i < m.indices.size(); ++i) EXPECT_EQ(m.indices[i], i);
        for (const MeshVertex& v : m.vertices) {
            EXPECT_EQ(v.colour, glm::vec3(1.0f));
            EXPECT_EQ(v.weights, glm::vec4(0.0f));
            EXPECT_EQ(v.joints, glm::uvec4(0u));
            EXPECT_EQ(v.uv, glm::vec2(0.0f));
            EXPECT_EQ(v.texture, 0u);
        }
        // Flat shading: the three corners of a triangle share one unit normal.
        for (size_t t = 0; t < s.triangles; ++t) {
            const glm::vec3 n = m.vertices[3 * t].normal;
            EXPECT_NEAR(glm::length(n), 1.0f, Eps);
            EXPECT_EQ(m.vertices[3 * t + 1].normal, n);
            EXPECT_EQ(m.vertices[3 * t + 2].normal, n);
        }
    }
}

TEST(Primitives, NormalsAndWindingPointAwayFromTheCentre) {
    const glm::vec3 centre(0.0f, 0.5f, 0.0f);
    for (const Shape& s : shapes()) {
        if (s.name == "sphere 1x5") continue; // collapses onto the axis; see below
        SCOPED_TRACE(s.name);
        const MeshData m = s.make();
        for (size_t t = 0; t < s.triangles; ++t) {
            const glm::vec3 a = m.vertices[3 * t].position;
            const glm::vec3 b = m.vertices[3 * t + 1].position;
            const glm::vec3 c = m.vertices[3 * t + 2].position;
            // From the centre of the frame to the middle of the triangle. The solids are convex
            // around that centre, so an outward normal has a positive dot product with it.
            // Swapping two corners would flip the sign of the cross product below.
            const glm::vec3 out = (a + b + c) / 3.0f - centre;
            EXPECT_GT(glm::dot(m.vertices[3 * t].normal, out), 0.0f) << "triangle " << t;
            // Counter-clockwise from outside, so the winding agrees with the normal.
            EXPECT_GT(glm::dot(glm::cross(b - a, c - a), out), 0.0f) << "triangle " << t;
        }
    }
}

TEST(Primitives, EveryShapeFillsTheUnitFrame) {
    for (const Shape& s : shapes()) {
        SCOPED_TRACE(s.name);
        const MeshData m = s.make();
        // An empty mesh has no extent, and lo and hi would keep their starting values and fail.
        if (m.vertices.empty()) continue;
        glm::vec3 lo(1e9f), hi(-1e9f);
        for (const MeshVertex& v : m.vertices) {
            lo = glm::min(lo, v.position);
            hi = glm::max(hi, v.position);
        }
        EXPECT_GE(lo.x, -0.5f - Eps);
        EXPECT_GE(lo.z, -0.5f - Eps);
        EXPECT_LE(hi.x, 0.5f + Eps);
        EXPECT_LE(hi.z, 0.5f + Eps);
        EXPECT_NEAR(lo.y, 0.0f, Eps);
        EXPECT_NEAR(hi.y, 1.0f, Eps);
        // Rings start at +x, so every solid with a full-width ring reaches
        // x = 0.5 (a sphere of odd stacks has no ring on its equator).
        if (s.name != "sphere 1x5" && s.name != "sphere 3x3") {
            // Only the +x side is checked for reach: a ring of three evenly spaced corners
            // starting at x = 0.5 goes no further than -0.25 the other way.
            EXPECT_NEAR(hi.x, 0.5f, Eps);
        }
    }
}

TEST(Primitives, BoxFacesFollowTheAxes) {
    const MeshData box = make_box();
    // Fixes the order of the faces as well, each taking six vertices in a row: the top face,
    // number 4, is vertices 24 to 29.
    const glm::vec3 normals[6] = {{0, 0, 1}, {0, 0, -1}, {1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}};
    for (int face = 0; face < 6; ++face)
        for (int k = 0; k < 6; ++k) {
            const MeshVertex& v = box.vertices[size_t(face * 6 + k)];
            EXPECT_EQ(v.normal, normals[face]) << "face " << face;
            // Each face lies in its own plane at half a unit (the top at y = 1).
            const glm::vec3 n = normals[face];
            // Distance from the box centre along the normal. For the bottom face it is (0 - 0.5) *
            // -1 = 0.5, so both signs of normal give the same value.
            const float along = glm::dot(v.position - glm::vec3(0, 0.5f, 0), n);
            EXPECT_FLOAT_EQ(along, 0.5f) << "face " << face;
        }
}

TEST(Primitives, ConeBaseFacesStraightDown) {
    const MeshData cone = make_cone(4);
    // Side and base triangles alternate, the sides at even t and the bases at odd t. Each base
    // triangle starts at the centre of the base.
    for (size_t t = 1; t < 8; t += 2) {
        EXPECT_EQ(cone.vertices[3 * t].normal, glm::vec3(0, -1, 0));
        EXPECT_EQ(cone.vertices[3 * t].position, glm::vec3(0, 0, 0));
    }
    // Side triangles end at the apex and are faceted: no two share a normal.
    for (size_t t = 0; t < 8; t += 2) {
        EXPECT_EQ(cone.vertices[3 * t + 2].position, glm::vec3(0, 1, 0));
        if (t >= 2) {
            // The previous side is two triangles back, with a base triangle between them.
            EXPECT_NE(cone.vertices[3 * t].normal, cone.vertices[3 * (t - 2)].normal);
        }
    }
}

TEST(Primitives, SphereTrianglesMeetAtThePoles) {
    const MeshData sphere = make_sphere(2, 4);
    ASSERT_EQ(sphere.vertices.size(), 24u);
    // With two stacks of four sectors, triangles 0 to 3 form the top and have the pole as first
    // corner. Triangles 4 to 7 form the bottom and have it as second corner.
    for (size_t t = 0; t < 4; ++t) {
        const glm::vec3 top = sphere.vertices[3 * t].position;
        EXPECT_NEAR(glm::distance(top, glm::vec3(0, 1, 0)), 0.0f, Eps);
    }
    for (size_t t = 4; t < 8; ++t) {
        const glm::vec3 bottom = sphere.vertices[3 * t + 1].position;
        EXPECT_NEAR(glm::distance(bottom, glm::vec3(0, 0, 0)), 0.0f, Eps);
    }
    // One stack: each triangle runs from the top pole to the bottom pole,
    // flattened onto the axis (sin of pi in floats leaves a tiny radius).
    const MeshData spindle = make_sphere(1, 5);
    for (const MeshVertex& v : spindle.vertices) {
        EXPECT_NEAR(v.position.x, 0.0f, Eps);
        EXPECT_NEAR(v.position.z, 0.0f, Eps);
        // A usable normal is required even for these slivers, whose area is almost zero.
        EXPECT_NEAR(glm::length(v.normal), 1.0f, Eps);
    }
}

TEST(FlatTriangle, DegenerateTrianglesKeepThreeVerticesWithUpNormal) {
    const glm::vec3 p(0.25f, 0.5f, -1.0f);
    struct Case { glm::vec3 a, b, c; };
    // All corners equal, three points on a line, and two equal corners. Each has a zero cross
    // product, which can't be normalised, so the normal falls back to straight up.
    const std::vector<Case> cases = {
        {p, p, p},
        {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}},
        {{0, 0, 0}, {0, 0, 0}, {1, 0, 0}},
    };
    MeshData m;
    m.vertices.resize(2); // triangles are appended after whatever is there
    for (const Case& c : cases) add_flat_triangle(m, c.a, c.b, c.c);
    ASSERT_EQ(m.vertices.size(), 2u + 9u);
    // Indices start at 2, after the vertices already in the mesh, and not at 0.
    EXPECT_EQ(m.indices, (std::vector<uint32_t>{2, 3, 4, 5, 6, 7, 8, 9, 10}));
    for (size_t i = 2; i < m.vertices.size(); ++i) EXPECT_EQ(m.vertices[i].normal, glm::vec3(0, 1, 0));
    // Vertices 5 and 7 are the first and last corners of the second triangle, which shows that the
    // positions are kept as given.
    EXPECT_EQ(m.vertices[5].position, glm::vec3(0, 0, 0));
    EXPECT_EQ(m.vertices[7].position, glm::vec3(2, 2, 2));
}

} // namespace
} // namespace vh::render
