// The hero view's ground: the height field's zones and the terrain mesh built from it.

#include <gtest/gtest.h>

#include <cmath>

#include <glm/glm.hpp>

#include "client/hero/terrain.h"
#include "game/geometry.h"

namespace vh::client {
namespace {

// Sets the town radius for one test and puts the default back after it.
class Terrain : public ::testing::Test {
protected:
    void TearDown() override { kingdom_radius = 12.0f; }
};

float jitter(int col, int row) {
    const float v = std::sin(static_cast<float>(col) * 12.9898f + static_cast<float>(row) * 78.233f) * 43758.547f;
    return (v - std::floor(v)) * 0.08f - 0.04f;
}

TEST_F(Terrain, TownAndItsMarginAreExactlyFlat) {
    struct Case {
        float radius, x, z;
    };
    const Case cases[] = {
        {24, 0, 0},       {24, 27, 0},           {24, 0, -27},  {24, -19.0f, 19.0f}, {24, -10, 5},
        {12, 15, 0},      {12, 0, 14.99f},       {200, 124, 0}, {200, 125, 0},       {200, -125, 125},
        {200, 0, -125.0f}, {200, 100, -100.0f},
    };
    for (const Case& c : cases) {
        kingdom_radius = c.radius;
        EXPECT_EQ(terrain_height(c.x, c.z), 0.0f) << "R " << c.radius << " at " << c.x << ", " << c.z;
    }
}

TEST_F(Terrain, TheTownsFlatGroundFollowsTheKingdomRadius) {
    kingdom_radius = 24;
    EXPECT_EQ(terrain_height(20, 0), 0.0f);
    kingdom_radius = 12;
    EXPECT_NE(terrain_height(20, 0), 0.0f);
}

TEST_F(Terrain, HillsRiseOverNineteenTilesBeyondTheMargin) {
    // 36.5 tiles out: halfway up the ramp for a town of 24 (weight 0.5), fully
    // hilly for a town of 12; the noise is the same, so the height halves.
    for (glm::vec2 p : {glm::vec2(36.5f, 0), glm::vec2(0, -36.5f), glm::vec2(-36.5f, 0)}) {
        kingdom_radius = 12;
        const float full = terrain_height(p.x, p.y);
        kingdom_radius = 24;
        EXPECT_FLOAT_EQ(terrain_height(p.x, p.y), 0.5f * full) << p.x << ", " << p.y;
        EXPECT_GE(full, -9.4f);
        EXPECT_LE(full, 12.25f);
    }
}

TEST_F(Terrain, MountainsFormASquareRingAtTheEdge) {
    // A town so large that no hills remain out to 170: only the mountain term counts.
    kingdom_radius = 200;
    for (glm::vec2 p : {glm::vec2(170, 0), glm::vec2(0, -170), glm::vec2(-168, 30), glm::vec2(100, 168)}) {
        const float h = terrain_height(p.x, p.y);
        EXPECT_GE(h, 22.0f) << p.x << ", " << p.y;
        EXPECT_LE(h, 52.0f) << p.x << ", " << p.y;
    }
    // Halfway up the ring's ramp (125 to 168) the mountains stand at half height.
    const float half = terrain_height(146.5f, 0);
    EXPECT_GE(half, 11.0f);
    EXPECT_LE(half, 26.0f);
    // Square, not round: the corner of a 140-square rises, a point 140 out on the diagonal's circle does not.
    EXPECT_GT(terrain_height(140, 140), 0.0f);
    EXPECT_EQ(terrain_height(99, 99), 0.0f);

    // With the default town the hills add to the mountains.
    kingdom_radius = 24;
    const float edge = terrain_height(170, 0);
    EXPECT_GE(edge, 22.0f - 9.4f);
    EXPECT_LE(edge, 52.0f + 12.2f);
}

TEST_F(Terrain, TheMapsEdgeRunsThroughTheMountainsWellInsideTheGround) {
    // Where the simulation holds a player's hero: up the ring's ramp (125 to 168),
    // with the default camera's 8 units behind the hero still over the ground.
    const float edge = static_cast<float>(MapHalfSize) / MilliTilesPerTile;
    EXPECT_GT(edge, 125.0f);
    EXPECT_LT(edge, 168.0f);
    EXPECT_LE(edge + 8.0f, TerrainExtent);
    kingdom_radius = 24;
    for (glm::vec2 p : {glm::vec2(edge, 0), glm::vec2(-edge, 40), glm::vec2(-30, edge), glm::vec2(edge, -edge)})
        EXPECT_GT(terrain_height(p.x, p.y), 3.0f) << p.x << ", " << p.y;
}

TEST_F(Terrain, NoiseStaysInRangeAndIsContinuousAcrossLatticeLines) {
    for (float x = -40.0f; x <= 40.0f; x += 0.37f) {
        for (float y = -40.0f; y <= 40.0f; y += 0.53f) {
            const float v = value_noise(x, y);
            ASSERT_GE(v, 0.0f) << x << ", " << y;
            ASSERT_LE(v, 0.9375f) << x << ", " << y;
        }
    }
    // Negative coordinates too: the lattice cell must come from floor, not truncation.
    for (float line : {-3.0f, -1.0f, 0.0f, 2.0f, 7.0f}) {
        for (float other : {-2.25f, 0.6f, 3.1f}) {
            EXPECT_NEAR(value_noise(line - 0.001f, other), value_noise(line + 0.001f, other), 0.02f) << line;
            EXPECT_NEAR(value_noise(other, line - 0.001f), value_noise(other, line + 0.001f), 0.02f) << line;
        }
    }
}

TEST_F(Terrain, HeightsOfFarOffPointsStayFinite) {
    // Positions from a server may lie anywhere in 32 bits.
    kingdom_radius = 24;
    for (float v : {2147483.647f, -2147483.648f}) {
        EXPECT_TRUE(std::isfinite(terrain_height(v, v)));
        EXPECT_TRUE(std::isfinite(terrain_height(v, -v)));
    }
}

class TerrainMesh : public Terrain {
protected:
    void SetUp() override {
        kingdom_radius = 24;
        mesh = build_terrain_mesh(24);
    }
    const render::MeshVertex& at(int row, int col) const { return mesh.vertices.at(size_t(row) * 171 + size_t(col)); }
    render::MeshData mesh;
};

TEST_F(TerrainMesh, GridOf171By171VerticesWithTwoTrianglesPerCell) {
    ASSERT_EQ(mesh.vertices.size(), 29241u);
    ASSERT_EQ(mesh.indices.size(), 173400u);
    EXPECT_TRUE(mesh.textures.empty());

    struct Corner {
        int row, col;
        float x, z;
    };
    for (const Corner& c : {Corner{0, 0, -170, -170}, Corner{0, 170, 170, -170}, Corner{1, 0, -170, -168},
                            Corner{170, 170, 170, 170}, Corner{85, 85, 0, 0}, Corner{85, 98, 26, 0}}) {
        const render::MeshVertex& v = at(c.row, c.col);
        EXPECT_EQ(v.position, glm::vec3(c.x, terrain_height(c.x, c.z), c.z)) << c.row << ", " << c.col;
        EXPECT_EQ(v.uv, glm::vec2(0));
        EXPECT_EQ(v.weights, glm::vec4(0));
        EXPECT_EQ(v.joints, glm::uvec4(0));
        EXPECT_EQ(v.texture, 0u);
    }

    const uint32_t first[] = {0, 171, 172, 0, 172, 1};
    const uint32_t last[] = {29068, 29239, 29240, 29068, 29240, 29069};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(mesh.indices[size_t(i)], first[i]);
        EXPECT_EQ(mesh.indices[mesh.indices.size() - 6 + size_t(i)], last[i]);
    }
}

TEST_F(TerrainMesh, EveryTriangleFacesUpAndNormalsAreUnitLength) {
    for (size_t i = 0; i < mesh.indices.size(); i += 3) {
        const glm::vec3 a = mesh.vertices[mesh.indices[i]].position;
        const glm::vec3 b = mesh.vertices[mesh.indices[i + 1]].position;
        const glm::vec3 c = mesh.vertices[mesh.indices[i + 2]].position;
        ASSERT_GT(glm::cross(b - a, c - a).y, 0.0f) << "triangle " << i / 3;
    }
    for (const render::MeshVertex& v : mesh.vertices) ASSERT_NEAR(glm::length(v.normal), 1.0f, 1e-5f);
    EXPECT_EQ(at(85, 85).normal, glm::vec3(0, 1, 0));
}

TEST_F(TerrainMesh, ColoursByGroundWithJitterFromTheGridIndices) {
    // The palace square: town ground.
    const float e = jitter(85, 85);
    EXPECT_NEAR(at(85, 85).colour.r, e + 0.58f, 1e-5f);
    EXPECT_NEAR(at(85, 85).colour.g, e + 0.5f, 1e-5f);
    EXPECT_NEAR(at(85, 85).colour.b, e + 0.36f, 1e-5f);

    // 26 tiles out: still flat, but beyond the town ground's 1.5-tile fringe: grass.
    const float g = jitter(98, 85);
    EXPECT_NEAR(at(85, 98).colour.r, g + 0.36f, 1e-5f);
    EXPECT_NEAR(at(85, 98).colour.g, g + 0.52f, 1e-5f);
    EXPECT_NEAR(at(85, 98).colour.b, 0.5f * g + 0.27f, 1e-5f);

    // The high peaks are snow.
    int peaks = 0;
    for (int row = 0; row < 171; ++row) {
        for (int col = 0; col < 171; ++col) {
            const render::MeshVertex& v = at(row, col);
            if (v.position.y < 40.3f) continue;
            ++peaks;
            const float s = jitter(col, row);
            EXPECT_NEAR(v.colour.r, 0.3f * s + 0.93f, 1e-5f);
            EXPECT_NEAR(v.colour.g, 0.3f * s + 0.94f, 1e-5f);
            EXPECT_NEAR(v.colour.b, 0.97f, 1e-5f);
        }
    }
    EXPECT_GT(peaks, 0);
}

}  // namespace
}  // namespace vh::client
