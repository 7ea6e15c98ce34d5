/*
 * Builds small glTF and .glb files in temporary folders, damages or enlarges them, and checks how
 * load_model_file answers. The malformed JSON cases start from one valid skinned, animated
 * document, so a refusal can be traced to the single edit made to it. Other tests build their own
 * files to probe limits: hierarchy size, JSON nesting depth and the vertex and index budgets. The
 * binary tests patch bytes of a finished .glb, where the header lengths have to be kept consistent
 * by hand unless a wrong length is the point. Refusals are checked by their text as well as by the
 * ok flag.
 */
#include <gtest/gtest.h>

#include <functional>

#include "model/gltf_fixture.h"
#include "model/model.h"

namespace vh::model {
namespace {

using test::Gltf;
using test::json;
using test::Triangle;
using test::TempDir;

// A small valid skinned, animated file; each case breaks one thing in it.
// Accessors: 0 positions, 1 indices, 2 joints, 3 weights, 4 times, 5 values,
// 6 inverse binds, 7 texture coordinates.
Gltf base_file() {
    // The order of these calls is part of the contract: the cases address accessors and buffer
    // views by number, and a new accessor pushed by a case is expected to become number 8. Adding
    // or moving a call here shifts those numbers and the expected messages with them.
    Gltf g;
    int pos = g.floats(Triangle, "VEC3");
    int idx = g.u16({0, 1, 2});
    int joints = g.u16({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, "VEC4");
    int weights = g.floats({1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}, "VEC4");
    int times = g.floats({0, 1}, "SCALAR");
    int values = g.floats({0, 0, 0, 0, 1, 0}, "VEC3");
    std::vector<float> identity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    int binds = g.floats(identity, "MAT4");
    int uv = g.floats({0, 0, 1, 0, 0, 1}, "VEC2");
    g.push("images", {{"uri", "none.png"}});
    g.push("textures", {{"source", 0}});
    g.push("materials", {{"pbrMetallicRoughness", {{"baseColorTexture", {{"index", 0}}}}}});
    g.mesh({{"POSITION", pos}, {"JOINTS_0", joints}, {"WEIGHTS_0", weights}, {"TEXCOORD_0", uv}}, idx, 0);
    // Node 0 is the root, node 1 the joint that the animation moves, and node 2 carries the mesh
    // and the skin. The hierarchy cases rely on nodes 1 and 2 already having node 0 as their
    // parent.
    g.node({{"children", {1, 2}}});
    g.node({{"translation", {0, 1, 0}}});
    g.node({{"mesh", 0}, {"skin", 0}});
    g.push("skins", {{"joints", {1}}, {"inverseBindMatrices", binds}});
    // Two keys drive two VEC3 values. Cutting the output to one value leaves a key without one,
    // and CUBICSPLINE would need three per key, six in all, which is why both edits give the same
    // refusal.
    g.push("animations", {{"name", "Idle"},
                          {"samplers", {{{"input", times}, {"output", values}}}},
                          {"channels", {{{"sampler", 0}, {"target", {{"node", 1}, {"path", "translation"}}}}}}});
    g.scene({0});
    g.doc["scene"] = 0;
    return g;
}

// The control for the cases below: if the unedited file did not load, their refusals would prove
// nothing about the edits.
TEST(GltfValidation, TheBaseFileIsValid) {
    TempDir dir;
    Model m = load_model_file(base_file().write(dir / "base.gltf"));
    ASSERT_TRUE(m.ok) << m.error;
    EXPECT_TRUE(m.skeleton.has_value());
}

TEST(GltfValidation, MalformedFilesAreRefusedWithoutCrashing) {
    using Edit = std::function<void(json&)>;
    // One edit of the parsed document and the refusal it must cause.
    struct Case {
        const char* name;
        Edit edit;
        const char* reason;              // after the loader's own text
        // Selects the leading text of the expected error, since a file stopped in the parser never
        // reaches the loader's own checks.
        bool refused_by_parser = false;  // tinygltf refuses it while parsing
    };
    // Some reasons follow from the base hierarchy. Node 1 listing itself gains a second parent, as
    // node 0 lists it already, whereas node 1 listing node 0 leaves both with one parent and so
    // shows up as a cycle. A stride of 16 puts the end of the third position at 2 * 16 + 12 = 44,
    // past the view's 36 bytes. The overflowing count is 2^62: times 12 bytes it is 3 * 2^64,
    // which wraps to 0 in 64 bits and would seem to fit.
    const Case cases[] = {
        {"node names a missing mesh", [](json& d) { d["nodes"][2]["mesh"] = 7; }, "node 2 names no mesh"},
        {"node names a negative mesh", [](json& d) { d["nodes"][2]["mesh"] = -4; }, "node 2 names no mesh"},
        {"node names a missing skin", [](json& d) { d["nodes"][2]["skin"] = 1; }, "node 2 names no skin"},
        {"child that does not exist", [](json& d) { d["nodes"][1]["children"] = {9}; },
         "node 1 has a child that does not exist"},
        {"node is its own child", [](json& d) { d["nodes"][1]["children"] = {1}; }, "node 1 has two parents"},
        {"cycle of two nodes", [](json& d) { d["nodes"][1]["children"] = {0}; }, "node 0 is its own ancestor"},
        {"node with two parents", [](json& d) { d["nodes"][1]["children"] = {2}; }, "node 2 has two parents"},
        {"child listed twice",
         [](json& d) {
             // A repeated entry in one list counts as a second parent, although both entries come
             // from node 0.
             d["nodes"][0]["children"] = {1, 1, 2};
         },
         "node 1 has two parents"},
        {"short rotation",
         [](json& d) {
             // A rotation is a quaternion of four numbers; this one has three.
             d["nodes"][1]["rotation"] = {0, 0, 1};
         },
         "node 1 has a bad rotation"},
        {"short matrix",
         [](json& d) {
             // Four numbers where a matrix needs sixteen.
             d["nodes"][1]["matrix"] = {1, 0, 0, 1};
         },
         "node 1 has a bad matrix"},
        {"scene names a missing node", [](json& d) { d["scenes"][0]["nodes"] = {5}; },
         "scene 0 names a node that does not exist"},
        {"default scene missing", [](json& d) { d["scene"] = 3; }, "the default scene does not exist"},
        {"accessor longer than its view", [](json& d) { d["accessors"][0]["count"] = 4; },
         "accessor 0 runs past its view"},
        // Past its view and nothing else: only the range rule can refuse these.
        {"unused accessor one element past its view",
         [](json& d) {
             // Four VEC3 floats take 48 bytes and the view holds 36. No primitive, skin or sampler
             // names this accessor, so no rule about its use can step in first.
             d["accessors"].push_back({{"bufferView", 0}, {"componentType", 5126}, {"count", 4}, {"type", "VEC3"}});
         },
         "accessor 8 runs past its view"},
        {"unused accessor four bytes past its view",
         [](json& d) {
             // The length is right but the start is not: 4 + 3 * 12 = 40 bytes against 36.
             d["accessors"].push_back(
                 {{"bufferView", 0}, {"byteOffset", 4}, {"componentType", 5126}, {"count", 3}, {"type", "VEC3"}});
         },
         "accessor 8 runs past its view"},
        {"positions strided past their view", [](json& d) { d["bufferViews"][0]["byteStride"] = 16; },
         "accessor 0 runs past its view"},
        {"accessor offset past its view", [](json& d) { d["accessors"][0]["byteOffset"] = 40; },
         "accessor 0 runs past its view"},
        {"accessor count that overflows", [](json& d) { d["accessors"][0]["count"] = 4611686018427387904ull; },
         "accessor 0 runs past its view"},
        {"accessor names a missing view", [](json& d) { d["accessors"][0]["bufferView"] = 30; },
         "accessor 0 names no buffer view"},
        {"huge accessor without data",
         [](json& d) {
             // glTF lets an accessor without a view stand for zeros, so the count alone would set
             // how much memory is filled. With 2^40 elements of 12 bytes the refusal has to come
             // before any allocation.
             d["accessors"][0].erase("bufferView");
             d["accessors"][0]["count"] = 1ull << 40;
         },
         "accessor 0 has no usable data"},
        {"unknown component type", [](json& d) { d["accessors"][0]["componentType"] = 5130; },
         "accessor 0 has an unknown type"},
        {"view past its buffer", [](json& d) { d["bufferViews"][0]["byteLength"] = 4000; },
         "buffer view 0 runs past its buffer"},
        {"view names a missing buffer", [](json& d) { d["bufferViews"][0]["buffer"] = 2; },
         "buffer view 0 names no buffer"},
        {"stride narrower than an element", [](json& d) { d["bufferViews"][0]["byteStride"] = 4; },
         "accessor 0 has elements wider than their stride"},
        {"index past the vertices",
         [](json& d) {
             // The indices stay 0, 1, 2 while the positions shrink to two, so index 2 is the one
             // out of range.
             d["accessors"][1]["count"] = 3;
             d["accessors"][0]["count"] = 2;
             // The other attributes still count three elements. Left in place they would break the
             // rule on equal counts, and the case would no longer single out the index rule.
             for (const char* a : {"JOINTS_0", "WEIGHTS_0", "TEXCOORD_0"})
                 d["meshes"][0]["primitives"][0]["attributes"].erase(a);
         },
         "mesh 0 primitive 0 has an index past its vertices"},
        {"shared indices past a later primitive's vertices",
         [](json& d) {
             // The new accessor 8 has two positions, and primitive 1 reuses index accessor 1. Its
             // indices 0, 1, 2 fit the three vertices of primitive 0 but not these two, so a
             // result found for one primitive must not be taken over for another without comparing
             // vertex counts.
             d["accessors"].push_back({{"bufferView", 0}, {"componentType", 5126}, {"count", 2}, {"type", "VEC3"}});
             d["meshes"][0]["primitives"].push_back({{"attributes", {{"POSITION", 8}}}, {"indices", 1}});
         },
         "mesh 0 primitive 1 has an index past its vertices"},
        {"attributes of unequal counts", [](json& d) { d["accessors"][3]["count"] = 2; },
         "mesh 0 primitive 0 has attributes of unequal counts"},
        {"indices that are floats", [](json& d) { d["meshes"][0]["primitives"][0]["indices"] = 4; },
         "mesh 0 primitive 0 has indices that are not unsigned integers"},
        {"primitive names a missing accessor",
         [](json& d) { d["meshes"][0]["primitives"][0]["attributes"]["NORMAL"] = 40; },
         "mesh 0 primitive 0 attribute NORMAL names no accessor"},
        {"primitive names a missing index accessor", [](json& d) { d["meshes"][0]["primitives"][0]["indices"] = 40; },
         "primitive indices accessor out of bounds", true},
        {"primitive names a missing material", [](json& d) { d["meshes"][0]["primitives"][0]["material"] = 4; },
         "mesh 0 primitive 0 names no material"},
        {"material names a missing texture",
         [](json& d) { d["materials"][0]["pbrMetallicRoughness"]["baseColorTexture"]["index"] = 3; },
         "material 0 names no texture"},
        {"texture names a missing image", [](json& d) { d["textures"][0]["source"] = 2; }, "texture 0 names no image"},
        {"skin joint that does not exist",
         [](json& d) {
             // Joint 1 is valid and 12 is not, so the check has to go past the first entry of the
             // list.
             d["skins"][0]["joints"] = {1, 12};
         },
         "skin 0 has a joint that does not exist"},
        {"inverse binds that are not matrices", [](json& d) { d["skins"][0]["inverseBindMatrices"] = 0; },
         "skin 0 has inverse binds that are not float matrices"},
        {"inverse binds that do not exist", [](json& d) { d["skins"][0]["inverseBindMatrices"] = 50; },
         "skin 0 names no inverse-bind accessor"},
        {"sampler with fewer values than keys", [](json& d) { d["accessors"][5]["count"] = 1; },
         "animation 0 has a sampler whose output does not fit its input"},
        {"cubic spline without tangents",
         [](json& d) { d["animations"][0]["samplers"][0]["interpolation"] = "CUBICSPLINE"; },
         "animation 0 has a sampler whose output does not fit its input"},
        {"sampler names a missing accessor", [](json& d) { d["animations"][0]["samplers"][0]["output"] = 99; },
         "animation 0 has a sampler without its accessors"},
        {"channel names a missing sampler", [](json& d) { d["animations"][0]["channels"][0]["sampler"] = 3; },
         "animation 0 has a channel without a sampler"},
        {"channel targets a missing node", [](json& d) { d["animations"][0]["channels"][0]["target"]["node"] = 8; },
         "animation 0 targets a node that does not exist"},
        {"skin without joints", [](json& d) { d["skins"][0]["joints"] = json::array(); }, "skin 0 has no joints"},
        // Sparse entries over the positions: view 1 holds 0, 1, 2 as shorts,
        // view 2 zeros, view 6 floats.
        {"sparse indices repeated",
         [](json& d) {
             // The zeros of view 2 read as shorts give the indices 0, 0. Sparse indices must
             // strictly increase, so an equal neighbour is refused as well as a smaller one.
             d["accessors"][0]["sparse"] = {{"count", 2},
                                            {"indices", {{"bufferView", 2}, {"componentType", 5123}}},
                                            {"values", {{"bufferView", 6}}}};
         },
         "accessor 0 has sparse indices out of order"},
        {"sparse index past the elements",
         [](json& d) {
             // View 6 starts with the float 1.0, whose bits read as an unsigned integer are
             // 1065353216, far past the three positions. The same message covers an index out of
             // range and one out of order.
             d["accessors"][0]["sparse"] = {{"count", 1},
                                            {"indices", {{"bufferView", 6}, {"componentType", 5125}}},
                                            {"values", {{"bufferView", 6}}}};
         },
         "accessor 0 has sparse indices out of order"},
        {"sparse values past their view",
         [](json& d) {
             // The indices 0, 1, 2 are good, but three VEC3 values need 36 bytes and view 1 holds
             // only three shorts.
             d["accessors"][0]["sparse"] = {{"count", 3},
                                            {"indices", {{"bufferView", 1}, {"componentType", 5123}}},
                                            {"values", {{"bufferView", 1}}}};
         },
         "accessor 0 has unusable sparse data"},
        {"sparse indices that are floats",
         [](json& d) {
             // 5126 is the float type, which cannot number elements; sparse indices have to be
             // unsigned integers.
             d["accessors"][0]["sparse"] = {{"count", 1},
                                            {"indices", {{"bufferView", 1}, {"componentType", 5126}}},
                                            {"values", {{"bufferView", 6}}}};
         },
         "accessor 0 has unusable sparse data"},
        {"sparse count past the elements",
         [](json& d) {
             // Four entries for three elements. View 6 has 64 bytes, enough for four one-byte
             // indices and for 48 bytes of values, so the count is what makes the data unusable.
             d["accessors"][0]["sparse"] = {{"count", 4},
                                            {"indices", {{"bufferView", 6}, {"componentType", 5121}}},
                                            {"values", {{"bufferView", 6}}}};
         },
         "accessor 0 has unusable sparse data"},
    };
    // Each case edits a fresh copy of the base document, so edits do not add up and the order of
    // the table does not matter.
    for (const Case& c : cases) {
        TempDir dir;
        json doc = json::parse(base_file().text());
        c.edit(doc);
        auto path = dir / "bad.gltf";
        test::write_text(path, doc.dump());
        Model m = load_model_file(path);
        EXPECT_FALSE(m.ok) << c.name;
        // The rest are caught before anything is read.
        const std::string text =
            c.refused_by_parser ? "can't read or parse " + path.string() : path.string() + " is not valid glTF";
        // The whole message is compared, which pins the rule that fired and the element it names.
        // A file refused for some other reason fails here even though ok is false.
        EXPECT_EQ(m.error, text + ": " + c.reason) << c.name;
    }
}

// The hierarchy is checked in one pass: a ring far from every root, or a
// chain tens of thousands of nodes deep, costs one visit per node.
TEST(GltfValidation, LongChainsAndRingsOfNodes) {
    constexpr int kNodes = 20000;
    for (bool ring : {false, true}) {
        TempDir dir;
        Gltf g;
        // Node 0 holds the mesh and has no children, so it stays a root outside the chain and the
        // file has something to draw.
        g.node({{"mesh", g.mesh({{"POSITION", g.floats(Triangle, "VEC3")}})}});
        // Node i names node i + 1, and the last, 19999, names node 1 again. In that ring every
        // node has exactly one parent, so the rule on two parents cannot catch it, and no root
        // leads into it.
        for (int i = 1; i < kNodes; ++i) g.node({{"children", {i + 1 < kNodes ? i + 1 : 1}}});
        // Dropping the last link opens the ring into a chain that starts at node 1.
        if (!ring) g.doc["nodes"][kNodes - 1].erase("children");
        auto path = g.write(dir / "chain.gltf");
        Model m = load_model_file(path);
        if (ring) {
            EXPECT_TRUE(test::says_why(m.error, path.string() + " is not valid glTF")) << m.error;
            // The message names some node of the ring; which one is left open.
            EXPECT_NE(m.error.find("is its own ancestor"), std::string::npos) << m.error;
        } else {
            ASSERT_TRUE(m.ok) << m.error;
            EXPECT_EQ(m.mesh.vertices.size(), 3u);
        }
    }
}

TEST(GltfValidation, DeeplyNestedDocumentsAreRefusedUnparsed) {
    // The document itself is one level; "extras" adds n more. Up to 256
    // levels parse; deeper ones are refused before the parser could recurse
    // through them. Brackets inside strings do not count.
    struct Case {
        const char* name;
        std::string extras;
        bool ok;
    };
    // The first two cases sit on either side of the limit: 1 + 255 = 256 levels parse, 1 + 256 =
    // 257 do not. The string case also holds an escaped quote followed by a brace, so a depth
    // count that took that quote for the end of the string would go wrong.
    const Case cases[] = {
        {"255 levels of extras", std::string(255, '[') + std::string(255, ']'), true},
        {"256 levels of extras", std::string(256, '[') + std::string(256, ']'), false},
        {"100000 levels of extras", std::string(100000, '[') + std::string(100000, ']'), false},
        {"brackets in a string", "\"" + std::string(100000, '[') + "\\\"{\"", true},
    };
    for (const Case& c : cases) {
        Gltf g;
        g.node({{"mesh", g.mesh({{"POSITION", g.floats(Triangle, "VEC3")}})}});
        std::string text = g.text();
        // Inserts before the last character, which must be the closing brace of the document.
        text.insert(text.size() - 1, ",\"extras\":" + c.extras);
        TempDir dir;
        auto path = dir / "deep.gltf";
        test::write_text(path, text);
        Model m = load_model_file(path);
        EXPECT_EQ(m.ok, c.ok) << c.name << ": " << m.error;
        if (!c.ok) {
            EXPECT_TRUE(test::says_why(m.error, "can't read or parse " + path.string())) << c.name << ": " << m.error;
        }
    }
    // The same inside a binary container: the fixture's .glb with its JSON
    // chunk swapped for a deeply nested one.
    Gltf g;
    g.node({{"mesh", g.mesh({{"POSITION", g.floats(Triangle, "VEC3")}})}});
    const std::vector<uint8_t> glb = g.glb();
    // A .glb starts with a 12-byte header, then the JSON chunk's length at byte 12, its type at 16
    // and its text from 20. Lengths are little-endian.
    const size_t json_length = glb[12] | (glb[13] << 8) | (glb[14] << 16) | (size_t(glb[15]) << 24);
    std::string text(glb.begin() + 20, glb.begin() + std::ptrdiff_t(20 + json_length));
    // Looks for the last brace instead of the last character because the JSON chunk may end in
    // padding spaces. The chunk is then padded again to a multiple of four, as the format
    // requires.
    text.insert(text.rfind('}'), ",\"extras\":" + std::string(100000, '[') + std::string(100000, ']'));
    while (text.size() % 4 != 0) text += ' ';
    std::vector<uint8_t> bytes(glb.begin(), glb.begin() + 20);
    bytes.insert(bytes.end(), text.begin(), text.end());
    bytes.insert(bytes.end(), glb.begin() + std::ptrdiff_t(20 + json_length), glb.end());
    // Writes the low 32 bits of a length in little-endian order.
    auto put = [&](size_t offset, size_t v) {
        for (int i = 0; i < 4; ++i) bytes[offset + size_t(i)] = uint8_t(v >> (8 * i));
    };
    // Both lengths are set once the bytes are complete: the file's total at 8 and the JSON chunk's
    // at 12. With stale values the container itself would be malformed and the nesting would not
    // be what is tested.
    put(8, bytes.size());
    put(12, text.size());
    TempDir dir;
    test::write_bytes(dir / "deep.glb", bytes);
    Model m = load_model_file(dir / "deep.glb");
    EXPECT_FALSE(m.ok);
    EXPECT_TRUE(test::says_why(m.error, "can't read or parse " + (dir / "deep.glb").string())) << m.error;
    // Makes sure the depth was the reason, as a bad container could give the same leading text.
    EXPECT_NE(m.error.find("levels deep"), std::string::npos) << m.error;
}

TEST(GltfValidation, ModelsBeyondTheVertexOrIndexBudgetAreRefused) {
    // Nodes sharing one mesh multiply what it holds: the vertices and indices
    // of the whole walk may come to a base and a share of the file's size.
    struct Case {
        const char* name;
        // For the file as a whole these are multiplied by the number of nodes.
        size_t vertices, indices; // per mesh; indices 0: none
        int nodes;
        bool ok;
    };
    const Case cases[] = {
        {"a mesh on nodes up to the vertex base", 4096, 0, int(MaxModelVerticesBase / 4096), true},
        {"on one node more", 4096, 0, int(MaxModelVerticesBase / 4096) + 1, false},
        {"indices within the budget", 3, 200000, 1, true},
        {"the same indices on two nodes", 3, 200000, 2, false},
    };
    for (const Case& c : cases) {
        Gltf g;
        // Only the number of vertices matters here, so all positions may be zero.
        std::vector<float> positions(c.vertices * 3, 0.0f);
        int pos = g.floats(positions, "VEC3");
        int idx = -1;
        if (c.indices > 0) {
            // One-byte indices keep the file small beside what it asks for: 200000 indices take
            // 200000 bytes, and a second node doubles the indices to 400000 while adding only a
            // few bytes of JSON.
            std::vector<uint8_t> zeros(c.indices, 0);
            int view = g.view(zeros.data(), zeros.size());
            idx = g.push("accessors", {{"bufferView", view}, {"componentType", 5121}, {"type", "SCALAR"}, {"count", c.indices}});
        }
        int mesh = g.mesh({{"POSITION", pos}}, idx);
        for (int i = 0; i < c.nodes; ++i) g.node({{"mesh", mesh}});
        TempDir dir;
        test::write_bytes(dir / "big.glb", g.glb());
        const auto path = dir / "big.glb";
        // The budget grows with the file, so its size is taken from the finished file on disk.
        const size_t size = std::filesystem::file_size(path);
        // The cases sit on either side of the budget for files of their size.
        const size_t vertices = c.vertices * size_t(c.nodes), indices = c.indices * size_t(c.nodes);
        // Checks the table against the budget constants before the loader is asked. If a constant
        // changes and a case lands on the wrong side, the test stops here and does not blame the
        // loader.
        ASSERT_EQ(c.ok, vertices <= MaxModelVerticesBase + size / InputBytesPerVertex &&
                            indices <= MaxModelIndicesBase + size / InputBytesPerIndex) << c.name;
        Model m = load_model_file(path);
        EXPECT_EQ(m.ok, c.ok) << c.name << ": " << m.error;
        if (c.ok) {
            EXPECT_EQ(m.mesh.vertices.size(), vertices) << c.name;
        } else {
            EXPECT_TRUE(test::says_why(m.error, path.string() + " is not valid glTF")) << c.name << ": " << m.error;
            EXPECT_NE(m.error.find(" its size allows"), std::string::npos) << c.name << ": " << m.error;
            // A refused model must not hand back part of its geometry.
            EXPECT_TRUE(m.mesh.vertices.empty()) << c.name;
        }
    }
}

TEST(GltfValidation, MalformedBinaryContainersAreRefused) {
    Gltf g = base_file();
    std::vector<uint8_t> good = g.glb();
    // Takes the bytes by value and returns the changed copy, so the good file stays intact for the
    // next case and for the final check.
    auto patch_u32 = [](std::vector<uint8_t> bytes, size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes[at + size_t(i)] = uint8_t(v >> (8 * i));
        return bytes;
    };
    const size_t json_length = good[12] | (good[13] << 8) | (good[14] << 16) | (size_t(good[15]) << 24);
    // The binary chunk's length field follows the JSON text directly; its type is 4 bytes on and
    // its data 8 bytes on.
    const size_t bin_header = 20 + json_length;
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        {"truncated in the binary chunk", std::vector<uint8_t>(good.begin(), good.end() - 40)},
        {"total length past the file", patch_u32(good, 8, uint32_t(good.size() + 64))},
        {"JSON chunk past the file", patch_u32(good, 12, uint32_t(good.size()))},
        {"binary chunk longer than the file", patch_u32(good, bin_header, uint32_t(good.size()))},
        {"binary chunk shorter than the buffer", [&] {
             // The chunk is declared 16 bytes shorter than its data, and the total length below
             // shrinks by the same 16. The two lengths then agree with each other, and what
             // remains wrong is that the JSON's buffer is longer than the chunk.
             auto b = patch_u32(good, bin_header, uint32_t(good.size() - bin_header - 8 - 16));
             return patch_u32(b, 8, uint32_t(good.size() - 16));
         }()},
    };
    for (const Case& c : cases) {
        TempDir dir;
        test::write_bytes(dir / "bad.glb", c.bytes);
        Model m = load_model_file(dir / "bad.glb");
        EXPECT_FALSE(m.ok) << c.name;
        // The wording is left open, since these cases break the container in different ways; there
        // only has to be a reason.
        EXPECT_FALSE(m.error.empty()) << c.name;
    }
    TempDir dir;
    // The unpatched bytes must load, which ties the refusals above to the patches.
    test::write_bytes(dir / "good.glb", good);
    EXPECT_TRUE(load_model_file(dir / "good.glb").ok);
}

} // namespace
} // namespace vh::model
