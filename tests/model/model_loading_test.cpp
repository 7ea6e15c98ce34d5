/*
 * Builds small glTF documents in memory, writes them into a temporary folder, loads them with
 * load_model_file and checks the Model that comes back: placed vertices, indices, normals,
 * colours, bounds, clips and error texts. The Gltf builder returns the index of what it adds and
 * later calls refer to it by that index, so the order of the calls matters wherever a test names a
 * node by number. Accepted files are checked through m.ok before their geometry is read, refused
 * ones through the wording of the error. Some tests also call normalize_model, linear_to_srgb or
 * the file callbacks directly. The tests share no state except the process's working directory,
 * which WorkingDirectory puts back.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "model/gltf_files.h"
#include "model/gltf_fixture.h"
#include "model/model.h"
#include "model/normalize.h"

namespace vh::model {
namespace {

using test::Gltf;
using test::json;
using test::Triangle;
using test::TempDir;

// Absolute, per component. It leaves room for expected values written to four digits: 0.5 encodes
// to 0.735357, which is 0.00004 away from the 0.7354 used below.
constexpr float Tolerance = 1e-4f;

// Uses EXPECT, so one call can report several wrong components and the test goes on. A NaN
// component fails too, since no comparison with NaN holds. Failures point at these lines and not
// at the caller, which is why loops over variants add a SCOPED_TRACE.
void expect_vec3(glm::vec3 actual, glm::vec3 expected) {
    EXPECT_NEAR(actual.x, expected.x, Tolerance);
    EXPECT_NEAR(actual.y, expected.y, Tolerance);
    EXPECT_NEAR(actual.z, expected.z, Tolerance);
}

TEST(ModelLoading, TriangleIsPlacedByItsNodeAndGetsAFaceNormal) {
    TempDir dir;
    Gltf g;
    int pos = g.floats(Triangle, "VEC3");
    int mesh = g.mesh({{"POSITION", pos}});
    // Scale applies before translation: the corner (1, 0, 0) becomes (2, 0, 0) and then (3, 2, 3).
    // Translating first would give (4, 4, 6).
    g.node({{"mesh", mesh}, {"translation", {1, 2, 3}}, {"scale", {2, 2, 2}}});
    Model m = load_model_file(g.write(dir / "tri.gltf"));
    // ASSERT leaves the test here, so the indexing below never runs on the empty mesh of a failed
    // load.
    ASSERT_TRUE(m.ok) << m.error;
    EXPECT_TRUE(m.error.empty());
    ASSERT_EQ(m.mesh.vertices.size(), 3u);
    expect_vec3(m.mesh.vertices[0].position, {1, 2, 3});
    expect_vec3(m.mesh.vertices[1].position, {3, 2, 3});
    expect_vec3(m.mesh.vertices[2].position, {1, 4, 3});
    EXPECT_EQ(m.mesh.indices, (std::vector<uint32_t>{0, 1, 2}));
    // The file has no normals, colours, material or skin, so these are the defaults: the face's
    // own normal, white, zero weights for a vertex that no joint moves, and texture 0 while the
    // texture list is empty.
    for (const auto& v : m.mesh.vertices) {
        expect_vec3(v.normal, {0, 0, 1});
        expect_vec3(v.colour, {1, 1, 1});
        EXPECT_EQ(v.weights, glm::vec4(0.0f));
        EXPECT_EQ(v.texture, 0u);
    }
    // The bounds cover the vertices after placement, not the raw accessor data, whose box would be
    // (0, 0, 0) to (1, 1, 0).
    expect_vec3(m.bounds_min, {1, 2, 3});
    expect_vec3(m.bounds_max, {3, 4, 3});
    EXPECT_FALSE(m.skeleton.has_value());
    EXPECT_TRUE(m.clip_names.empty());
    EXPECT_TRUE(m.idle_clip.empty());
    EXPECT_TRUE(m.mesh.textures.empty());
}

TEST(ModelLoading, ParentTransformsApplyEvenWhenTheParentComesLater) {
    TempDir dir;
    Gltf g;
    int mesh = g.mesh({{"POSITION", g.floats(Triangle, "VEC3")}});
    // This is node 0 and its parent, added next, is node 1. A loader that composed transforms in
    // index order would place the child before knowing its parent.
    g.node({{"mesh", mesh}, {"translation", {0, 5, 0}}});
    // Column-major matrix: translation (10, 0, 0).
    g.node({{"children", {0}}, {"matrix", {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 10, 0, 0, 1}}});
    Model m = load_model_file(g.write(dir / "child.gltf"));
    ASSERT_TRUE(m.ok) << m.error;
    ASSERT_EQ(m.mesh.vertices.size(), 3u); // walked once, from the root
    // The first corner is the origin, so it shows the sum of both translations: (0, 5, 0) from the
    // child and (10, 0, 0) from the parent.
    expect_vec3(m.mesh.vertices[0].position, {10, 5, 0});
    expect_vec3(m.mesh.vertices[2].position, {10, 6, 0});
}

TEST(ModelLoading, NormalsUseTheInverseTransposeAndAreUnitLength) {
    TempDir dir;
    Gltf g;
    int pos = g.floats(Triangle, "VEC3");
    // The first two normals are not of unit length and the third is zero, which has no direction
    // and would turn into NaN if it were simply divided by its length.
    int nrm = g.floats({1, 1, 0, 1, 1, 0, 0, 0, 0}, "VEC3");
    g.node({{"mesh", g.mesh({{"POSITION", pos}, {"NORMAL", nrm}})}, {"scale", {2, 1, 1}}});
    Model m = load_model_file(g.write(dir / "n.gltf"));
    ASSERT_TRUE(m.ok) << m.error;
    // diag(2,1,1) has inverse transpose diag(0.5,1,1): (1,1,0) -> (0.5,1,0).
    expect_vec3(m.mesh.vertices[0].normal, glm::normalize(glm::vec3(0.5f, 1, 0)));
    // A zero normal becomes straight up.
    expect_vec3(m.mesh.vertices[2].normal, {0, 1, 0});
}

TEST(ModelLoading, MissingNormalsAreAreaWeightedAndDegenerateTrianglesAddNothing) {
    TempDir dir;
    Gltf g;
    int pos = g.floats({0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 2, 5, 5, 5}, "VEC3");
    // The first triangle lies in the xy plane, the second in the xz plane, and they share the edge
    // from vertex 0 to vertex 1. The third names vertex 0 twice, so its cross product is zero and
    // must not disturb the sums at 0 and 1. Vertex 4 is named by no triangle.
    int idx = g.u16({0, 1, 2, 0, 3, 1, 0, 0, 1});
    g.node({{"mesh", g.mesh({{"POSITION", pos}}, idx)}});
    Model m = load_model_file(g.write(dir / "smooth.gltf"));
    ASSERT_TRUE(m.ok) << m.error;
    ASSERT_EQ(m.mesh.vertices.size(), 5u);
    // Faces (0,0,1) of area 1/2 and (0,2,0) of area 1 meet at vertices 0 and 1.
    expect_vec3(m.mesh.vertices[0].normal, glm::normalize(glm::vec3(0, 2, 1)));
    expect_vec3(m.mesh.vertices[1].normal, glm::normalize(glm::vec3(0, 2, 1)));
    // Vertices 2 and 3 each belong to one face, so they keep that face's direction, unmixed.
    expect_vec3(m.mesh.vertices[2].normal, {0, 0, 1});
    expect_vec3(m.mesh.vertices[3].normal, {0, 1, 0});
    // Its sum of face normals stays zero, and it gets the same upward fallback as a zero normal
    // read from a file.
    expect_vec3(m.mesh.vertices[4].normal, {0, 1, 0}); // in no triangle
}

TEST(ModelLoading, MaterialAndVertexColoursAreStoredSrgbEncoded) {
    TempDir dir;
    Gltf g;
    int pos = g.floats(Triangle, "VEC3");
    int col = g.floats({0.5f, 0.5f, 0.5f, 1, 1, 1, 1, 1, 0, 2, -1, 1}, "VEC4");
    // 0.0031308 is where the sRGB curve changes from its straight part to its power part, so this
    // factor covers the first and the vertex colour 0.5 the second. The alpha of 0.2 must leave
    // the colour alone.
    int mat = g.push("materials", {{"pbrMetallicRoughness", {{"baseColorFactor", {0.0031308, 1, 1, 0.2}}}}});
    g.node({{"mesh", g.mesh({{"POSITION", pos}, {"COLOR_0", col}}, -1, mat)}});
    Model m = load_model_file(g.write(dir / "colour.gltf"));
    ASSERT_TRUE(m.ok) << m.error;
    // 12.92 x 0.0031308 = 0.04045; 1.055 x 0.5^(1/2.4) - 0.055 = 0.7354.
    expect_vec3(m.mesh.vertices[0].colour, {0.04045f * 0.7354f, 0.7354f, 0.7354f});
    // White vertex colour leaves the encoded material factor as it is. Vertex 0 shows that the two
    // factors are encoded first and multiplied afterwards: 0.04045 x 0.7354 = 0.0297, whereas
    // encoding the linear product 0.0015654 would give 0.0202.
    expect_vec3(m.mesh.vertices[1].colour, {0.04045f, 1, 1});
    // Vertex colour channels are clamped to 0..1 before conversion.
    expect_vec3(m.mesh.vertices[2].colour, {0, 1, 0});
}

TEST(ModelLoading, LinearToSrgb) {
    struct Case {
        float in, out;
    };
    // Inputs outside 0..1 land on the nearer end. NaN needs a case of its own because it compares
    // false with both limits, so a clamp can let it through; here it must come out as 0.
    for (Case c : {Case{-1.0f, 0.0f}, Case{0.0f, 0.0f}, Case{0.0031308f, 0.04045f}, Case{0.5f, 0.7354f},
                   Case{1.0f, 1.0f}, Case{3.0f, 1.0f}, Case{std::numeric_limits<float>::quiet_NaN(), 0.0f}})
        EXPECT_NEAR(linear_to_srgb(c.in), c.out, 1e-4f) << c.in;
}

TEST(ModelLoading, OnlyTriangleListsWithPositionsAreUsed) {
    TempDir dir;
    Gltf g;
    int pos = g.floats(Triangle, "VEC3");
    // The arguments after the attributes are the index accessor, the material and the primitive
    // mode, with -1 for one that is not given.
    g.node({{"mesh", g.mesh({{"POSITION", pos}}, -1, -1, 1)}});  // lines
    g.node({{"mesh", g.mesh({{"POSITION", pos}}, -1, -1, 5)}});  // strip
    g.node({{"mesh", g.mesh({{"NORMAL", pos}})}});                // no positions
    // The path is kept because the message is compared in full, path included.
    auto path = g.write(dir / "lines.gltf");
    Model m = load_model_file(path);
    EXPECT_FALSE(m.ok);
    EXPECT_EQ(m.error, path.string() + " contains no triangle meshes"); // nothing more to say

    // Adds a usable triangle to the same document, which still holds the three unusable meshes.
    // Exactly three vertices show that those are skipped and do not make the whole file fail.
    g.node({{"mesh", g.mesh({{"POSITION", pos}})}});
    m = load_model_file(g.write(dir / "mixed.gltf"));
    ASSERT_TRUE(m.ok) << m.error;
    EXPECT_EQ(m.mesh.vertices.size(), 3u);
}

TEST(ModelLoading, WhichNodesAreWalked) {
    // Node i holds a triangle moved to x = 10 i; the first vertex tells
    // which node was walked first.
    struct Case {
        const char* name;
        std::vector<std::vector<int>> scenes;
        // -1 leaves the document's "scene" entry out.
        int default_scene;
        // The expected x of the first vertex of each walked node, in the order of the walk. Its
        // length also fixes the vertex count, three per node.
        std::vector<float> first_x;
    };
    const Case cases[] = {
        {"default scene", {{0}, {2, 1}}, 1, {20, 10}},
        {"first scene without a default", {{1}, {2}}, -1, {10}},
        {"no scene: every root in index order", {}, -1, {0, 10, 20}},
        {"a root named again is walked once", {{1, 1, 2, 1}}, 0, {10, 20}},
    };
    for (const Case& c : cases) {
        TempDir dir;
        Gltf g;
        int mesh = g.mesh({{"POSITION", g.floats(Triangle, "VEC3")}});
        // The three nodes share one mesh and differ only in x: 0, 10 and 20.
        for (int i = 0; i < 3; ++i) g.node({{"mesh", mesh}, {"translation", {10 * i, 0, 0}}});
        for (const auto& s : c.scenes) g.scene(s);
        if (c.default_scene >= 0) g.doc["scene"] = c.default_scene;
        Model m = load_model_file(g.write(dir / "scenes.gltf"));
        ASSERT_TRUE(m.ok) << c.name << ": " << m.error;
        // Catches nodes walked too often as well as nodes left out: the roots {1, 1, 2, 1} must
        // give 6 vertices, not 12. It also guards the indexing in the loop below.
        ASSERT_EQ(m.mesh.vertices.size(), 3 * c.first_x.size()) << c.name;
        for (size_t i = 0; i < c.first_x.size(); ++i)
            EXPECT_FLOAT_EQ(m.mesh.vertices[3 * i].position.x, c.first_x[i]) << c.name;
    }
}

TEST(ModelLoading, IndicesAreRebasedPerPrimitive) {
    TempDir dir;
    Gltf g;
    int pos = g.floats(Triangle, "VEC3");
    int idx = g.u16({2, 1, 0});
    int mesh = g.mesh({{"POSITION", pos}}, idx);
    g.node({{"mesh", mesh}});
    // A second node with the same mesh gets its own copy of the vertices. Three vertices precede
    // that copy, so its indices 2, 1, 0 become 5, 4, 3.
    g.node({{"mesh", mesh}});
    Model m = load_model_file(g.write(dir / "two.gltf"));
    ASSERT_TRUE(m.ok) << m.error;
    EXPECT_EQ(m.mesh.indices, (std::vector<uint32_t>{2, 1, 0, 5, 4, 3}));
}

TEST(ModelLoading, APartialLastTriangleIsDroppedAndLaterPrimitivesStayIntact) {
    TempDir dir;
    Gltf g;
    int pos = g.floats(Triangle, "VEC3");
    std::vector<float> four = Triangle;
    four.insert(four.end(), {1, 1, 0});
    // The index counts are 4, 5, none and 3. Leftover indices have to go from each primitive
    // separately: if they stayed in the joined list, every later triangle would be put together
    // from the wrong corners.
    json prims = json::array({
        {{"attributes", {{"POSITION", pos}}}, {"indices", g.u16({0, 1, 2, 1})}},
        {{"attributes", {{"POSITION", pos}}}, {"indices", g.u16({2, 1, 0, 0, 1})}},
        {{"attributes", {{"POSITION", g.floats(four, "VEC3")}}}}, // no indices: four vertices in order
        {{"attributes", {{"POSITION", pos}}}, {"indices", g.u16({1, 2, 0})}},
    });
    g.node({{"mesh", g.push("meshes", {{"primitives", prims}})}});
    Model m = load_model_file(g.write(dir / "partial.gltf"));
    ASSERT_TRUE(m.ok) << m.error;
    // Dropping an index does not drop its vertex: 3 + 3 + 4 + 3 = 13, and vertex 9 remains
    // although no triangle uses it.
    EXPECT_EQ(m.mesh.vertices.size(), 13u);
    // The primitives start at vertices 0, 3, 6 and 10. The last one's 1, 2, 0 therefore becomes
    // 11, 12, 10, counted from all four vertices of the third and not just from the three it uses.
    EXPECT_EQ(m.mesh.indices, (std::vector<uint32_t>{0, 1, 2, 5, 4, 3, 6, 7, 8, 11, 12, 10}));
}

TEST(ModelLoading, SparseAccessorsReplaceTheElementsTheyName) {
    TempDir dir;
    Gltf g;
    // Sparse indices naming every element, stored as 16-bit numbers. The second accessor below
    // stores its single index in 8 bits, so both widths are read.
    std::vector<uint16_t> all = {0, 1, 2};
    int every = g.view(all.data(), all.size() * sizeof(uint16_t));
    std::vector<float> moved = {0, 0, 3, 1, 0, 3, 0, 1, 3};
    int moved_view = g.view(moved.data(), moved.size() * sizeof(float));
    std::vector<uint8_t> last = {2};
    int last_view = g.view(last.data(), last.size());
    std::vector<float> top = {0, 5, 0};
    int top_view = g.view(top.data(), top.size() * sizeof(float));
    // Positions given only through sparse values.
    int only_sparse = g.push("accessors", {{"componentType", 5126}, {"count", 3}, {"type", "VEC3"},
                                           {"sparse", {{"count", 3},
                                                       {"indices", {{"bufferView", every}, {"componentType", 5123}}},
                                                       {"values", {{"bufferView", moved_view}}}}}});
    // Positions with data, their last element replaced.
    int patched = g.floats(Triangle, "VEC3");
    // The accessor keeps its own bufferView and gains one replacement, so elements 0 and 1 must
    // still come from the ordinary data.
    g.doc["accessors"][patched]["sparse"] = {{"count", 1},
                                             {"indices", {{"bufferView", last_view}, {"componentType", 5121}}},
                                             {"values", {{"bufferView", top_view}}}};
    json prims = json::array({{{"attributes", {{"POSITION", only_sparse}}}}, {{"attributes", {{"POSITION", patched}}}}});
    g.node({{"mesh", g.push("meshes", {{"primitives", prims}})}});
    Model m = load_model_file(g.write(dir / "sparse.gltf"));
    ASSERT_TRUE(m.ok) << m.error;
    ASSERT_EQ(m.mesh.vertices.size(), 6u);
    // The first three come from the accessor with sparse values alone, the last three from the
    // patched one, where only the third point has moved, from (0, 1, 0) to (0, 5, 0).
    const glm::vec3 want[] = {{0, 0, 3}, {1, 0, 3}, {0, 1, 3}, {0, 0, 0}, {1, 0, 0}, {0, 5, 0}};
    for (size_t i = 0; i < 6; ++i) expect_vec3(m.mesh.vertices[i].position, want[i]);
}

TEST(ModelLoading, SkinWithoutAnimationStandsInItsRestPose) {
    // The skin places the mesh by its joints; the node's own transform does
    // not count. Without clips the pose is baked in: no skeleton, no weights.
    TempDir dir;
    Gltf g;
    int pos = g.floats(Triangle, "VEC3");
    // Four joint slots per vertex, all naming joint 0. The weights put everything on the first
    // slot.
    int joints = g.u16({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, "VEC4");
    int weights = g.floats({1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}, "VEC4");
    // The skin gives no inverse bind matrices, which glTF reads as identity, so the bone's
    // translation moves the vertices in full: (1, 0, 0) goes to (1, 7, 0). Had the mesh node's
    // translation counted as well, x would be 6.
    int bone = g.node({{"translation", {0, 7, 0}}});
    g.push("skins", {{"joints", {bone}}});
    g.node({{"mesh", g.mesh({{"POSITION", pos}, {"JOINTS_0", joints}, {"WEIGHTS_0", weights}})},
            {"skin", 0},
            {"translation", {5, 0, 0}}});
    Model m = load_model_file(g.write(dir / "skin.gltf"));
    ASSERT_TRUE(m.ok) << m.error;
    EXPECT_FALSE(m.skeleton.has_value());
    EXPECT_TRUE(m.clip_names.empty());
    expect_vec3(m.mesh.vertices[1].position, {1, 7, 0});
    expect_vec3(m.bounds_min, {0, 7, 0});
    expect_vec3(m.bounds_max, {1, 8, 0});
    // The joint influences are cleared once the pose is in the positions; left in place, they
    // would ask for the same transform a second time.
    for (const auto& v : m.mesh.vertices) {
        EXPECT_EQ(v.weights, glm::vec4(0.0f));
        EXPECT_EQ(v.joints, glm::uvec4(0u));
        expect_vec3(v.normal, {0, 0, 1});
    }
}

// A rig authored z-up under an armature turned -90 degrees about x, its
// inverse binds taken inside the armature: the mesh node itself is not
// turned, the skin turns the mesh upright. With or without a clip it
// stands 2 tall.
TEST(ModelLoading, SkinnedFileWithATurnedArmatureStandsUpright) {
    for (bool animated : {false, true}) {
        SCOPED_TRACE(animated ? "with a clip" : "without clips");
        TempDir dir;
        Gltf g;
        int pos = g.floats({0, 0, 0, 0.5f, 0, 0, 0, 0, 2, 0.5f, 0, 2}, "VEC3");
        int idx = g.u16({0, 1, 2, 1, 3, 2});
        int joints = g.u16(std::vector<uint16_t>(16, 0), "VEC4");
        int weights = g.floats({1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}, "VEC4");
        int binds = g.floats({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, -1, 1}, "MAT4"); // hips 1 up the armature's z
        // The rotation takes (x, y, z) to (x, z, -y). The hips' translation of 1 along z and the
        // inverse bind's -1 cancel, so only the turn is left: the corner (0.5, 0, 2) ends at (0.5,
        // 2, 0).
        g.node({{"name", "Armature"}, {"rotation", {-0.70710678, 0, 0, 0.70710678}}, {"children", {1}}});
        g.node({{"name", "Hips"}, {"translation", {0, 0, 1}}});
        g.node({{"mesh", g.mesh({{"POSITION", pos}, {"JOINTS_0", joints}, {"WEIGHTS_0", weights}}, idx)}, {"skin", 0}});
        g.push("skins", {{"joints", {1}}, {"inverseBindMatrices", binds}});
        // The armature and the mesh node are separate roots, so the mesh node inherits no turn
        // from the armature.
        g.scene({0, 2});
        if (animated) {
            // A single key that repeats the hips' rest translation. The idle pose then equals the
            // rest pose, and both variants can expect the same bounds.
            int times = g.floats({0}, "SCALAR");
            int values = g.floats({0, 0, 1}, "VEC3");
            g.push("animations", {{"name", "Idle"},
                                  {"samplers", {{{"input", times}, {"output", values}}}},
                                  {"channels", {{{"sampler", 0}, {"target", {{"node", 1}, {"path", "translation"}}}}}}});
        }
        Model m = load_model_file(g.write(dir / "rig.gltf"));
        ASSERT_TRUE(m.ok) << m.error;
        // The clip is what decides whether a skeleton is kept; the skin alone is not enough.
        EXPECT_EQ(m.skeleton.has_value(), animated);
        expect_vec3(m.bounds_min, {0, 0, 0});
        expect_vec3(m.bounds_max, {0.5f, 2, 0});
        normalize_model(m, 1.9f);
        EXPECT_NEAR(m.bounds_max.y, 1.9f, Tolerance);
        if (!animated) {
            // The fit scales by 1.9 / 2 = 0.95 and centres the box in x: this corner stands at (0,
            // 2, 0), the box's middle is at x = 0.25, and (0 - 0.25) x 0.95 = -0.2375. The check
            // is for the variant without clips, whose pose is baked into the vertices.
            expect_vec3(m.mesh.vertices[2].position, {-0.2375f, 1.9f, 0});
            expect_vec3(m.mesh.vertices[0].normal, {0, 0, 1});
        }
    }
}

// A node mirrored in x turns its faces clockwise; they are wound back, so
// that normals made from them face where the unmirrored triangle's do.
TEST(ModelLoading, MirroredNodesKeepTheirGeneratedNormals) {
    TempDir dir;
    Gltf g;
    int mesh = g.mesh({{"POSITION", g.floats(Triangle, "VEC3")}});
    g.node({{"mesh", mesh}});
    g.node({{"mesh", mesh}, {"scale", {-1, 1, 1}}});
    Model m = load_model_file(g.write(dir / "mirror.gltf"));
    ASSERT_TRUE(m.ok) << m.error;
    ASSERT_EQ(m.mesh.vertices.size(), 6u);
    expect_vec3(m.mesh.vertices[4].position, {-1, 0, 0});
    // The mirrored copy starts at vertex 3, and its last two corners change places: 3, 4, 5
    // becomes 3, 5, 4. Unswapped, its generated normal would be (0, 0, -1).
    EXPECT_EQ(m.mesh.indices, (std::vector<uint32_t>{0, 1, 2, 3, 5, 4}));
    for (const auto& v : m.mesh.vertices) expect_vec3(v.normal, {0, 0, 1});
}

// Numbers that are not finite, or become so once placed, would give a model
// of NaN bounds that no fit can place: the file is refused.
TEST(ModelLoading, NumbersThatAreNotFiniteAreRefused) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const std::vector<float> identity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // A triangle on `node`, skinned to one bone when `binds` is given, and
    // animated by a clip of `times` and `values` when those are.
    auto file = [&](std::vector<float> positions, json node, std::vector<float> binds = {},
                    std::vector<float> times = {}, std::vector<float> values = {}) {
        Gltf g;
        json attributes = {{"POSITION", g.floats(positions, "VEC3")}};
        if (!binds.empty()) {
            attributes["JOINTS_0"] = g.u16(std::vector<uint16_t>(12, 0), "VEC4");
            attributes["WEIGHTS_0"] = g.floats({1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}, "VEC4");
            node["skin"] = 0;
            g.push("skins", {{"joints", {1}}, {"inverseBindMatrices", g.floats(binds, "MAT4")}});
        }
        node["mesh"] = g.mesh(attributes);
        g.node(node);
        g.node({{"translation", {0, 1, 0}}});
        if (!times.empty())
            g.push("animations", {{"samplers", {{{"input", g.floats(times, "SCALAR")}, {"output", g.floats(values, "VEC3")}}}},
                                  {"channels", {{{"sampler", 0}, {"target", {{"node", 1}, {"path", "translation"}}}}}}});
        return g;
    };
    std::vector<float> nan_bind = identity;
    // Matrices are stored column by column, so element 13 is the y part of the translation.
    nan_bind[13] = nan;
    // Two triangles, the first on a plain bone, the second at the origin of
    // a bone scaled 1e20 whose inverse bind scales 1e20 again: each matrix
    // is finite, their product is not, and 0 times infinity is NaN. With
    // `animated` the bone is plain at rest and the idle clip scales it.
    auto past_the_floats_once_posed = [&](bool animated) {
        Gltf g;
        const float big = 1e20f;
        // Vertices 0 to 2 follow joint 0 and vertices 3 to 5 follow joint 1. The second three all
        // sit at the origin, so they meet the overflowed scale as 0 times infinity.
        json attributes = {{"POSITION", g.floats({0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, "VEC3")},
                           {"JOINTS_0", g.u16({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0},
                                              "VEC4")},
                           {"WEIGHTS_0", g.floats(std::vector<float>{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0,
                                                                     1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}, "VEC4")}};
        g.node({{"mesh", g.mesh(attributes)}, {"skin", 0}});
        // Node 1 is the plain bone and node 2 the one that is scaled, either here or by the clip.
        // 1e20 x 1e20 = 1e40 is beyond the largest float, about 3.4e38.
        g.node(json::object());
        g.node(animated ? json::object() : json{{"scale", {big, big, big}}});
        std::vector<float> binds = identity;
        binds.insert(binds.end(), {big, 0, 0, 0, 0, big, 0, 0, 0, 0, big, 0, 0, 0, 0, 1});
        g.push("skins", {{"joints", {1, 2}}, {"inverseBindMatrices", g.floats(binds, "MAT4")}});
        if (animated)
            g.push("animations", {{"name", "Idle"},
                                  {"samplers", {{{"input", g.floats({0}, "SCALAR")}, {"output", g.floats({big, big, big}, "VEC3")}}}},
                                  {"channels", {{{"sampler", 0}, {"target", {{"node", 2}, {"path", "scale"}}}}}}});
        return g;
    };
    // A triangle at `positions`, placed by no transform.
    auto plain = [](std::vector<float> positions) {
        Gltf g;
        g.node({{"mesh", g.mesh({{"POSITION", g.floats(positions, "VEC3")}})}});
        return g;
    };
    struct Case {
        const char* name;
        Gltf file;
    };
    // The bad number enters by a different way in each case: read as such, made by placing, by
    // posing, or later by the fit. In the box near the floats' end, 3e38 + 3.4e38 overflows
    // although both ends are finite. In the sliver, a width of 2e10 times a height of 8 over 1e-30
    // gives 1.6e41.
    const Case cases[] = {
        {"a NaN position", file({0, 0, 0, nan, 0, 0, 0, 1, 0}, json::object())},
        {"an infinite position", file({0, 0, 0, 1, 0, 0, 0, inf, 0}, json::object())},
        {"a position past the floats once placed", file({0, 0, 0, 1e30f, 0, 0, 0, 1, 0}, {{"scale", {1e30, 1, 1}}})},
        {"a translation past the floats", file(Triangle, {{"translation", {0, 1e39, 0}}})},
        {"a NaN inverse bind", file(Triangle, json::object(), nan_bind)},
        {"a NaN key value", file(Triangle, json::object(), identity, {0, 1}, {0, 0, 0, 0, nan, 0})},
        {"an infinite key time", file(Triangle, json::object(), identity, {0, inf}, {0, 0, 0, 0, 1, 0})},
        {"a skin's rest pose past the floats", past_the_floats_once_posed(false)},
        {"an idle pose past the floats", past_the_floats_once_posed(true)},
        // The fit to a height would then overflow: (min + max) / 2, or the
        // width times height / h.
        {"a box near the floats' end", plain({3e38f, 0, 0, 3.4e38f, 1, 0, 3.2e38f, 0, 1})},
        {"a sliver 1e40 times wider than tall", plain({-1e10f, 0, 0, 1e10f, 1e-30f, 0, 0, 0, 1})},
    };
    for (const Case& c : cases) {
        TempDir dir;
        test::write_bytes(dir / "bad.glb", c.file.glb());
        Model m = load_model_file(dir / "bad.glb");
        EXPECT_TRUE(test::says_why(m.error, (dir / "bad.glb").string() + " is not valid glTF")) << c.name << ": " << m.error;
        // The reason must speak of the numbers. Otherwise a mistake in the built document, refused
        // on other grounds, would pass for the check meant here.
        EXPECT_TRUE(m.error.find("finite") != std::string::npos || m.error.find("floats") != std::string::npos)
            << c.name << ": " << m.error;
    }
    // The same files with finite numbers load.
    TempDir dir;
    // The same builder with skin and clip but ordinary numbers. It shows that the refusals above
    // come from the numbers and not from the layout these files share.
    test::write_bytes(dir / "good.glb", file(Triangle, json::object(), identity, {0, 1}, {0, 0, 0, 0, 1, 0}).glb());
    EXPECT_TRUE(load_model_file(dir / "good.glb").ok);
    // A box of a kilometre, a centimetre tall, still fits.
    test::write_bytes(dir / "wide.glb", plain({-500, 0, 0, 500, 0.01f, 0, 0, 0, 1}).glb());
    Model wide = load_model_file(dir / "wide.glb");
    ASSERT_TRUE(wide.ok) << wide.error;
    // From 0.01 to 8 is a factor of 800, which widens the box from 1000 to 800000: large, but far
    // inside the range of a float.
    normalize_model(wide, 8.0f);
    for (const auto& v : wide.mesh.vertices) EXPECT_TRUE(std::isfinite(v.position.x)) << v.position.x;
}

TEST(ModelLoading, AnimationsWithoutSkinAreListedButGiveNoSkeleton) {
    TempDir dir;
    Gltf g;
    g.node({{"mesh", g.mesh({{"POSITION", g.floats(Triangle, "VEC3")}})}});
    int times = g.floats({0, 1}, "SCALAR");
    int values = g.floats({0, 0, 0, 1, 0, 0}, "VEC3");
    json sampler = {{"input", times}, {"output", values}};
    json channel = {{"sampler", 0}, {"target", {{"node", 0}, {"path", "translation"}}}};
    g.push("animations", {{"name", "Idle"}, {"samplers", {sampler}}, {"channels", {channel}}});
    // The same motion without a name. It is listed as an empty string, so clip_names still has one
    // entry per animation.
    g.push("animations", {{"samplers", {sampler}}, {"channels", {channel}}});
    Model m = load_model_file(g.write(dir / "anim.gltf"));
    ASSERT_TRUE(m.ok) << m.error;
    EXPECT_EQ(m.clip_names, (std::vector<std::string>{"Idle", ""}));
    EXPECT_FALSE(m.skeleton.has_value());
    // A clip called "Idle" exists, yet without a skeleton none is chosen to be played.
    EXPECT_TRUE(m.idle_clip.empty());
}

TEST(ModelLoading, BinaryFilesLoadLikeTextFiles) {
    TempDir dir;
    Gltf g;
    g.node({{"mesh", g.mesh({{"POSITION", g.floats(Triangle, "VEC3")}})}, {"translation", {0, 0, 4}}});
    test::write_bytes(dir / "tri.glb", g.glb());
    Model m = load_model_file(dir / "tri.glb");
    ASSERT_TRUE(m.ok) << m.error;
    ASSERT_EQ(m.mesh.vertices.size(), 3u);
    expect_vec3(m.mesh.vertices[1].position, {1, 0, 4});
}

TEST(ModelLoading, ExternalBufferNextToTheFile) {
    TempDir dir;
    Gltf g;
    g.node({{"mesh", g.mesh({{"POSITION", g.floats(Triangle, "VEC3")}})}});
    json doc = g.doc;
    // Replaces the buffer entry with a relative URI. It leads into a subfolder, so folders below
    // the model's own are allowed too.
    doc["buffers"] = json::array({{{"byteLength", g.bin.size()}, {"uri", "data/tri.bin"}}});
    test::write_bytes(dir / "data/tri.bin", g.bin);
    test::write_text(dir / "tri.gltf", doc.dump());
    Model m = load_model_file(dir / "tri.gltf");
    ASSERT_TRUE(m.ok) << m.error;
    expect_vec3(m.mesh.vertices[2].position, {0, 1, 0});
}

TEST(ModelLoading, FailuresAreReportedWithThePath) {
    TempDir dir;
    // 36 bytes are the nine floats of one triangle, so this file would do as the buffer if it were
    // read, and the two cases naming it can fail only over where it lies. It stands beside the
    // temporary folder, not in it, and is removed by hand at the end.
    test::write_bytes(dir.path().parent_path() / (dir.path().filename().string() + "_outside.bin"),
                      std::vector<uint8_t>(36, 0));
    Gltf g;
    g.node({{"mesh", g.mesh({{"POSITION", g.floats(Triangle, "VEC3")}})}});
    // Works on a copy of the document, so the cases do not affect one another.
    auto with_buffer_uri = [&](const std::string& uri) {
        json doc = g.doc;
        doc["buffers"] = json::array({{{"byteLength", g.bin.size()}, {"uri", uri}}});
        return doc.dump();
    };
    // The same outside file by a relative path; another case names it by its absolute path.
    const std::string outside = "../" + dir.path().filename().string() + "_outside.bin";
    struct Case {
        const char* name;
        std::string contents; // empty: no file at all
        const char* prefix;   // the message is prefix + path + suffix
        const char* suffix;
    };
    const Case cases[] = {
        {"missing file", "", "can't read or parse ", ""},
        {"not JSON", "{ this is not json", "can't read or parse ", ""},
        {"binary header only", "glTF\x02", "can't read or parse ", ""},
        {"missing buffer file", with_buffer_uri("nowhere.bin"), "can't load the buffers of ", ""},
        {"buffer outside the folder", with_buffer_uri(outside), "can't load the buffers of ", ""},
        {"buffer by absolute path", with_buffer_uri((dir.path().parent_path() /
                                                     (dir.path().filename().string() + "_outside.bin")).string()),
         "can't load the buffers of ", ""},
        {"index out of range", [&] {
             json doc = json::parse(g.text());
             // The document has a single mesh, number 0, so 3 names nothing. The text is still
             // proper JSON, and the message expected is the one for invalid glTF, not the one for
             // an unreadable file.
             doc["nodes"][0]["mesh"] = 3;
             return doc.dump();
         }(), "", " is not valid glTF"},
    };
    for (const Case& c : cases) {
        auto path = dir / "bad.gltf";
        // The cases share one path. Removing what the last case wrote makes empty contents mean a
        // missing file; removing a file that is not there is no error.
        std::filesystem::remove(path);
        if (!c.contents.empty()) test::write_text(path, c.contents);
        Model m = load_model_file(path);
        // EXPECT rather than ASSERT in this loop, so that a failing case does not skip the others
        // or the removal of the outside file below.
        EXPECT_FALSE(m.ok) << c.name;
        EXPECT_TRUE(test::says_why(m.error, c.prefix + path.string() + c.suffix)) << c.name << ": " << m.error;
        EXPECT_TRUE(m.mesh.vertices.empty()) << c.name;
    }
    std::filesystem::remove(dir.path().parent_path() / (dir.path().filename().string() + "_outside.bin"));
}

// Changes the working directory for one scope.
class WorkingDirectory {
public:
    // The old folder is saved in the initialiser, before the body switches. The working directory
    // belongs to the whole process, so nothing else may rely on it while an object of this class
    // lives.
    explicit WorkingDirectory(const std::filesystem::path& to) : old_(std::filesystem::current_path()) {
        std::filesystem::current_path(to);
    }
    // Runs also when an ASSERT returns from the test early, so later tests start in the folder
    // they expect.
    ~WorkingDirectory() { std::filesystem::current_path(old_); }

private:
    std::filesystem::path old_;
};

TEST(ModelLoading, BuffersAreLookedUpOnlyBesideTheModel) {
    TempDir dir;
    Gltf g;
    g.node({{"mesh", g.mesh({{"POSITION", g.floats(Triangle, "VEC3")}})}});
    json doc = g.doc;
    doc["buffers"] = json::array({{{"byteLength", g.bin.size()}, {"uri", "tri.bin"}}});
    // The buffer and the model go into sibling folders, so a lookup relative to the working
    // directory would succeed where one beside the model fails.
    test::write_bytes(dir / "work/tri.bin", g.bin);
    test::write_text(dir / "models/tri.gltf", doc.dump());
    {
        // A buffer that exists only in the working directory is not found.
        WorkingDirectory cwd(dir / "work");
        Model m = load_model_file(dir / "models/tri.gltf");
        EXPECT_FALSE(m.ok);
        EXPECT_TRUE(test::says_why(m.error, "can't load the buffers of " + (dir / "models/tri.gltf").string())) << m.error;
    }
    {
        // A model named without a folder has the working directory as its folder.
        test::write_bytes(dir / "models/tri.bin", g.bin);
        // Declared in the inner block, so the old directory is back before `dir` goes out of
        // scope.
        WorkingDirectory cwd(dir / "models");
        Model m = load_model_file("tri.gltf");
        ASSERT_TRUE(m.ok) << m.error;
        EXPECT_EQ(m.mesh.vertices.size(), 3u);
    }
}

// tinygltf keeps a copy of a file per buffer naming it, and reads an image
// file again for every image entry: each file is read once per load, under
// whatever spelling, so that naming it a thousand times costs it once.
TEST(ModelLoading, EachFileIsReadOncePerLoad) {
    TempDir dir;
    test::write_bytes(dir / "a.png", test::png(2, 2, std::vector<uint8_t>(12, 50)));
    ConfinedFolder folder(dir.path());
    tinygltf::FsCallbacks files = confined_callbacks(folder);
    std::vector<unsigned char> bytes;
    std::string err;
    // True for the first spelling alone. The later ones name the same file, so the read must be
    // turned down although FileExists still says yes.
    bool first = true;
    for (const char* name : {"a.png", "./a.png", "sub/../a.png", "a.png"}) {
        const std::string joined = folder.base + "/" + name;
        EXPECT_TRUE(files.FileExists(joined, files.user_data)) << name;
        // Emptied before each call, so that bytes found afterwards can only have come from this
        // read.
        bytes.clear();
        EXPECT_EQ(files.ReadWholeFile(&bytes, &err, joined, files.user_data), first) << name;
        EXPECT_EQ(bytes.empty(), !first) << name;
        first = false;
    }
}

// glTF lets buffers share a file: two buffers naming one .bin, under any
// spelling, in a text file or beside a binary one, load from its bytes read
// once and counted once towards the file's input.
TEST(ModelLoading, BuffersSharingOneFileLoadFromItOnce) {
    TempDir dir;
    Gltf g;
    const int pos = g.floats(Triangle, "VEC3");
    const int idx = g.u16({0, 1, 2, 2, 1, 0});
    g.node({{"mesh", g.mesh({{"POSITION", pos}}, idx)}});
    test::write_bytes(dir / "tri.bin", g.bin);
    // Four ways to name the same file: plainly, with a leading dot, with the letter i
    // percent-encoded as %69, and through a folder that is left again at once.
    for (const char* second : {"tri.bin", "./tri.bin", "tr%69.bin", "sub/../tri.bin"}) {
        SCOPED_TRACE(second);
        json doc = g.doc;
        // The indices' view reads the second buffer.
        doc["bufferViews"][size_t(g.doc["accessors"][size_t(idx)]["bufferView"])]["buffer"] = 1;
        doc["buffers"] = json::array({{{"byteLength", g.bin.size()}, {"uri", "tri.bin"}},
                                      {{"byteLength", g.bin.size()}, {"uri", second}}});
        test::write_text(dir / "twice.gltf", doc.dump());
        LoadWork work;
        Model m = load_model_file(dir / "twice.gltf", work);
        ASSERT_TRUE(m.ok) << m.error;
        EXPECT_EQ(m.mesh.indices, (std::vector<uint32_t>{0, 1, 2, 2, 1, 0}));
        EXPECT_EQ(m.mesh.vertices.size(), 3u);
        // The size of the .gltf plus one .bin. Counting the shared file per buffer would add
        // g.bin.size() a second time.
        EXPECT_EQ(work.input_bytes, std::filesystem::file_size(dir / "twice.gltf") + g.bin.size());
    }
    // A .glb whose second and third buffers name one file beside it.
    Gltf b = g;
    // Buffer 0 is the .glb's own data, so the two entries listed next are buffers 1 and 2. The
    // indices come from the last of them and the positions from the binary file itself.
    b.doc["bufferViews"][size_t(g.doc["accessors"][size_t(idx)]["bufferView"])]["buffer"] = 2;
    b.doc["buffers"] = json::array({{{"byteLength", g.bin.size()}, {"uri", "tri.bin"}},
                                    {{"byteLength", g.bin.size()}, {"uri", "tri.bin"}}});
    test::write_bytes(dir / "twice.glb", b.glb());
    Model m = load_model_file(dir / "twice.glb");
    ASSERT_TRUE(m.ok) << m.error;
    EXPECT_EQ(m.mesh.indices, (std::vector<uint32_t>{0, 1, 2, 2, 1, 0}));
}

TEST(ModelLoading, ADirectoryIsNotAModel) {
    TempDir dir;
    // The path exists but holds no file to read, and the message is the same as for a missing one.
    Model m = load_model_file(dir.path());
    EXPECT_FALSE(m.ok);
    EXPECT_TRUE(test::says_why(m.error, "can't read or parse " + dir.path().string())) << m.error;
}

} // namespace
} // namespace vh::model
