#include <gtest/gtest.h>

#include <unistd.h>

#include <array>

#include "model/gltf_fixture.h"
#include "model/image_header.h"
#include "model/model.h"
#include "render/mesh_data.h"

namespace vh::model {
namespace {

using test::Gltf;
using test::json;
using test::Triangle;
using test::TempDir;

// 2x2 image: red, green / blue, white.
const std::vector<uint8_t> Pixels = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};

// A textured triangle whose image is described by `image` (a JSON image
// object); `tex_coords` false leaves out TEXCOORD_0.
Gltf textured(const json& image, const std::string& alpha_mode = "OPAQUE", bool tex_coords = true) {
    Gltf g;
    json attributes = {{"POSITION", g.floats(Triangle, "VEC3")}};
    if (tex_coords) attributes["TEXCOORD_0"] = g.floats({0, 0, 1, 0, 0.5f, 1}, "VEC2");
    g.push("images", image);
    g.push("textures", {{"source", 0}});
    int mat = g.push("materials", {{"pbrMetallicRoughness", {{"baseColorTexture", {{"index", 0}}},
                                                              {"baseColorFactor", {0.5, 0.5, 0.5, 1}}}},
                                   {"alphaMode", alpha_mode}});
    g.node({{"mesh", g.mesh(attributes, -1, mat)}});
    return g;
}

Gltf with_embedded_image(const std::vector<uint8_t>& bytes, const std::string& alpha_mode = "OPAQUE") {
    Gltf g = textured(json::object(), alpha_mode);
    g.doc["images"][0] = {{"bufferView", g.view(bytes.data(), bytes.size())}, {"mimeType", "image/png"}};
    return g;
}

void expect_untextured(const Model& m) {
    ASSERT_TRUE(m.ok) << m.error;
    EXPECT_TRUE(m.mesh.textures.empty());
    for (const auto& v : m.mesh.vertices) {
        EXPECT_EQ(v.texture, 0u);
        EXPECT_EQ(v.uv, glm::vec2(0.0f));
    }
}

TEST(ModelTextures, EmbeddedImageBecomesAMipChain) {
    TempDir dir;
    Gltf g = with_embedded_image(test::png(2, 2, Pixels));
    test::write_bytes(dir / "tex.glb", g.glb());
    Model m = load_model_file(dir / "tex.glb");
    ASSERT_TRUE(m.ok) << m.error;
    ASSERT_EQ(m.mesh.textures.size(), 1u);
    const auto& chain = m.mesh.textures[0];
    ASSERT_EQ(chain.size(), 2u);
    EXPECT_EQ(chain[0].width, 2);
    EXPECT_EQ(chain[0].height, 2);
    // Four channels, rows from the top, no flip.
    EXPECT_EQ(chain[0].rgba, (std::vector<uint8_t>{255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255}));
    EXPECT_EQ(chain[1].width, 1);
    EXPECT_EQ(m.mesh.vertices[0].texture, 1u);
    EXPECT_EQ(m.mesh.vertices[1].uv, glm::vec2(1, 0));
    EXPECT_EQ(m.mesh.vertices[2].uv, glm::vec2(0.5f, 1));
    EXPECT_NEAR(m.mesh.vertices[0].colour.r, 0.7354f, 1e-4f); // the factor still tints
}

TEST(ModelTextures, AlphaModeSetsTheCutoutBitOnlyForTexturedVertices) {
    struct Case {
        const char* mode;
        uint32_t field;
    };
    // A mode text glTF does not know counts as the default, OPAQUE.
    for (Case c : {Case{"OPAQUE", 1u}, Case{"MASK", render::AlphaCutoutBit | 1u}, Case{"BLEND", render::AlphaCutoutBit | 1u},
                   Case{"blend", 1u}, Case{"CUTOUT", 1u}}) {
        TempDir dir;
        test::write_bytes(dir / "tex.glb", with_embedded_image(test::png(2, 2, Pixels), c.mode).glb());
        Model m = load_model_file(dir / "tex.glb");
        ASSERT_TRUE(m.ok) << m.error;
        EXPECT_EQ(m.mesh.vertices[0].texture, c.field) << c.mode;

        // The same material with an image that fails keeps the field 0.
        test::write_bytes(dir / "bad.glb", with_embedded_image({1, 2, 3, 4}, c.mode).glb());
        expect_untextured(load_model_file(dir / "bad.glb"));
    }
}

TEST(ModelTextures, PrimitivesSharingAnImageShareOneTexture) {
    TempDir dir;
    Gltf g = with_embedded_image(test::png(2, 2, Pixels));
    g.node({{"mesh", 0}, {"translation", {3, 0, 0}}});
    test::write_bytes(dir / "two.glb", g.glb());
    Model m = load_model_file(dir / "two.glb");
    ASSERT_TRUE(m.ok) << m.error;
    EXPECT_EQ(m.mesh.textures.size(), 1u);
    ASSERT_EQ(m.mesh.vertices.size(), 6u);
    EXPECT_EQ(m.mesh.vertices[5].texture, 1u);
}

// Image entries naming the same image bytes (a file under two names, the
// same bytes in a buffer view, another view running on past the image's
// end) are decoded once and share one texture.
TEST(ModelTextures, ImageEntriesNamingTheSameBytesShareOneTexture) {
    for (test::ImageFormat format : {test::ImageFormat::Png, test::ImageFormat::Jpeg}) {
        SCOPED_TRACE(format == test::ImageFormat::Png ? "PNG" : "JPEG");
        TempDir dir;
        const std::vector<uint8_t> bytes = test::encoded(format, 2, 2, Pixels);
        test::write_bytes(dir / "tex.png", bytes);
        Gltf g = textured({{"uri", "tex.png"}});
        std::vector<uint8_t> longer = bytes;
        longer.insert(longer.end(), {0xFF, 0xD9, 'I', 'E', 'N', 'D', 0, 0, 0, 0, 7});
        int view = g.view(bytes.data(), bytes.size());
        int longer_view = g.view(longer.data(), longer.size());
        for (json image : {json{{"uri", "sub/../tex.png"}}, json{{"bufferView", view}}, json{{"bufferView", longer_view}}}) {
            int n = g.push("images", image);
            int texture = g.push("textures", {{"source", n}});
            int mat = g.push("materials", {{"pbrMetallicRoughness", {{"baseColorTexture", {{"index", texture}}}}}});
            g.doc["meshes"][0]["primitives"].push_back(g.doc["meshes"][0]["primitives"][0]);
            g.doc["meshes"][0]["primitives"].back()["material"] = mat;
        }
        std::filesystem::create_directories(dir / "sub");
        Model m = load_model_file(g.write(dir / "shared.gltf"));
        ASSERT_TRUE(m.ok) << m.error;
        ASSERT_EQ(m.mesh.textures.size(), 1u);
        ASSERT_EQ(m.mesh.vertices.size(), 12u);
        for (const auto& v : m.mesh.vertices) EXPECT_EQ(v.texture, 1u);
    }
}

TEST(ModelTextures, ImageWithoutTextureCoordinatesIsIgnored) {
    TempDir dir;
    Gltf g = textured(json::object(), "BLEND", false);
    auto image = test::png(2, 2, Pixels);
    g.doc["images"][0] = {{"bufferView", g.view(image.data(), image.size())}, {"mimeType", "image/png"}};
    Model m = load_model_file(g.write(dir / "nouv.gltf"));
    expect_untextured(m);
    EXPECT_NEAR(m.mesh.vertices[0].colour.g, 0.7354f, 1e-4f);
}

TEST(ModelTextures, ImageFilesAreReadOnlyFromTheModelsFolder) {
    TempDir root;
    const auto folder = root / "models";
    test::write_bytes(folder / "tex.png", test::png(2, 2, Pixels));
    test::write_bytes(folder / "sub/deep.png", test::png(2, 2, Pixels));
    test::write_bytes(folder / "a%20b.png", test::png(2, 2, Pixels));
    test::write_bytes(folder / "c d.png", test::png(2, 2, Pixels));
    test::write_bytes(root / "secret.png", test::png(2, 2, Pixels));
    std::filesystem::create_symlink(root / "secret.png", folder / "link.png");
    std::filesystem::create_directories(folder / "dir.png");
    struct Case {
        std::string uri;
        bool textured;
    };
    const Case cases[] = {
        {"tex.png", true},
        {"sub/deep.png", true},
        {"sub/../tex.png", true},
        {"a%20b.png", true},   // taken as it stands
        {"c%20d.png", false},  // no percent-decoding
        {"../secret.png", false},
        {"sub/../../secret.png", false},
        {(root / "secret.png").string(), false},
        {"link.png", false},   // a link leading out of the folder
        {"dir.png", false},
        {std::string("tex.png\0", 8), false},
        {std::string("sub\0/../../secret.png", 21), false},
        {"missing.png", false},
        {"data:image/png;base64," + test::base64(test::png(2, 2, Pixels)), false},
        {"data:image/x-portable-pixmap;base64," + test::base64(test::ppm(2, 2, Pixels)), false},
    };
    for (const Case& c : cases) {
        Model m = load_model_file(textured({{"uri", c.uri}}).write(folder / "model.gltf"));
        ASSERT_TRUE(m.ok) << c.uri << ": " << m.error;
        EXPECT_EQ(m.mesh.textures.size(), c.textured ? 1u : 0u) << c.uri;
        EXPECT_EQ(m.mesh.vertices[0].texture, c.textured ? 1u : 0u) << c.uri;
    }
}

TEST(ModelTextures, DataImagesLeaveTheModelUntexturedInEitherContainer) {
    // Whatever the payload, an image given as a data: URI is never decoded
    // and never fails the file; a .glb still finds its binary chunk.
    const std::string uris[] = {
        "data:image/png;base64," + test::base64(test::png(2, 2, Pixels)),
        "data:image/png;base64,",
        "data:image/png;base64,@@@@",
        "data:image/jpeg;base64,AAAA",
        "data:",
    };
    for (const std::string& uri : uris) {
        Gltf g = textured({{"uri", uri}});
        g.node({{"mesh", 0}, {"translation", {0, 0, 2}}});
        TempDir dir;
        test::write_bytes(dir / "m.glb", g.glb());
        for (const auto& path : {g.write(dir / "m.gltf"), dir / "m.glb"}) {
            SCOPED_TRACE(path.filename().string() + " " + uri.substr(0, 30));
            Model m = load_model_file(path);
            expect_untextured(m);
            ASSERT_EQ(m.mesh.vertices.size(), 6u);
            EXPECT_EQ(m.mesh.vertices[1].position, glm::vec3(1, 0, 0));
            EXPECT_EQ(m.mesh.vertices[5].position, glm::vec3(0, 1, 2));
            EXPECT_NEAR(m.mesh.vertices[0].colour.r, 0.7354f, 1e-4f);
        }
    }
}

// glTF images are PNG or JPEG; whatever else stb_image could decode (BMP,
// PPM, ...) leaves the model untextured, as a bad image does, whatever the
// declared type says.
TEST(ModelTextures, OnlyPngAndJpegImagesAreDecoded) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        bool textured;
    };
    const Case cases[] = {
        {"PNG", test::encoded(test::ImageFormat::Png, 2, 2, Pixels), true},
        {"JPEG", test::encoded(test::ImageFormat::Jpeg, 2, 2, Pixels), true},
        {"BMP", test::encoded(test::ImageFormat::Bmp, 2, 2, Pixels), false},
        {"PPM", test::ppm(2, 2, Pixels), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        test::write_bytes(dir / "tex.glb", with_embedded_image(c.bytes).glb());
        Model m = load_model_file(dir / "tex.glb");
        if (!c.textured) {
            expect_untextured(m);
            continue;
        }
        ASSERT_TRUE(m.ok) << m.error;
        ASSERT_EQ(m.mesh.textures.size(), 1u);
        EXPECT_EQ(m.mesh.textures[0][0].width, 2);
        EXPECT_EQ(m.mesh.vertices[0].texture, 1u);
    }
}

// JPEGs decode when every table their scans name is defined before them:
// sequential and progressive, any table number, odd sizes.
TEST(ModelTextures, JpegsWhoseScansFindTheirTablesDecode) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        int width;
        uint8_t grey;
    };
    const Case cases[] = {
        {"sequential", test::encoded(test::ImageFormat::Jpeg, 16, 16, std::vector<uint8_t>(16 * 16 * 3, 90)), 16, 90},
        {"progressive", test::progressive_grey_jpeg(64, 64, 90), 64, 90},
        {"progressive, AC table 3", test::progressive_grey_jpeg(16, 16, 200, 3, 3), 16, 200},
        {"progressive, 17 x 9", test::progressive_grey_jpeg(17, 9, 30), 17, 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        test::write_bytes(dir / "tex.glb", with_embedded_image(c.bytes).glb());
        Model m = load_model_file(dir / "tex.glb");
        ASSERT_TRUE(m.ok) << m.error;
        EXPECT_TRUE(m.notes.empty()) << m.notes.front();
        ASSERT_EQ(m.mesh.textures.size(), 1u);
        const render::MipLevel& level = m.mesh.textures[0][0];
        EXPECT_EQ(level.width, c.width);
        for (size_t i = 0; i < level.rgba.size(); ++i)
            ASSERT_NEAR(int(level.rgba[i]), i % 4 == 3 ? 255 : int(c.grey), 2) << "byte " << i;
    }
}

// A restart interval of one block whose restart markers are missing stops
// the decoder after the first block; the blocks it leaves unset read as zero
// samples (Y, Cb and Cr of 0 make (0, 135, 0)), whatever the heap held.
TEST(ModelTextures, BlocksTheDecoderLeavesUnsetReadAsZeroSamples) {
    std::vector<uint8_t> rgb(64 * 64 * 3);
    for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = uint8_t(90 + i % 3 * 20);
    std::vector<uint8_t> jpeg = test::encoded(test::ImageFormat::Jpeg, 64, 64, rgb);
    jpeg.insert(jpeg.begin() + 2, {0xFF, 0xDD, 0, 4, 0, 1});
    TempDir dir;
    test::write_bytes(dir / "tex.glb", with_embedded_image(jpeg).glb());
    Model m = load_model_file(dir / "tex.glb");
    ASSERT_TRUE(m.ok) << m.error;
    ASSERT_EQ(m.mesh.textures.size(), 1u);
    const std::vector<uint8_t>& texels = m.mesh.textures[0][0].rgba;
    const size_t first = 0, last = texels.size() - 4;
    EXPECT_NEAR(texels[first], 90, 3);
    EXPECT_NEAR(texels[first + 2], 130, 3);
    EXPECT_EQ(std::vector<uint8_t>(texels.begin() + long(last), texels.end()), (std::vector<uint8_t>{0, 135, 0, 255}));
}

// A palette index past the colours a PNG's palette holds reads as opaque
// black, whatever lay where the decoder keeps its palette; colours a later
// palette leaves alone keep those of the first. A palette after its
// transparency, or none, still fails the image.
TEST(ModelTextures, PaletteIndicesPastThePaletteReadAsOpaqueBlack) {
    using Rgba = std::array<uint8_t, 4>;
    const Rgba red = {255, 0, 0, 255}, green = {0, 255, 0, 255}, blue = {0, 0, 255, 255}, white = {255, 255, 255, 255},
               black = {0, 0, 0, 255};
    struct Case {
        const char* name;
        int depth;
        std::vector<std::pair<const char*, std::vector<uint8_t>>> chunks;
        std::array<Rgba, 4> row;  // the colours of indices 0 to 3; untextured when all zero
    };
    const Case cases[] = {
        {"one colour", 8, {{"PLTE", {255, 0, 0}}}, {red, black, black, black}},
        {"one colour, half transparent",
         8,
         {{"PLTE", {255, 0, 0}}, {"tRNS", {128}}},
         {Rgba{255, 0, 0, 128}, black, black, black}},
        {"two colours of 2 bits", 2, {{"PLTE", {255, 0, 0, 0, 255, 0}}}, {red, green, black, black}},
        {"three colours, then one",
         8,
         {{"PLTE", {255, 0, 0, 0, 255, 0, 0, 0, 255}}, {"PLTE", {255, 255, 255}}},
         {white, green, blue, black}},
        {"four colours", 8, {{"PLTE", {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255}}}, {red, green, blue, white}},
        {"transparency before the palette", 8, {{"tRNS", {128}}, {"PLTE", {255, 0, 0}}}, {}},
        {"no palette", 8, {}, {}},
    };
    const std::vector<uint8_t> indices = {0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        test::write_bytes(dir / "tex.glb",
                          with_embedded_image(test::palette_png(4, 4, c.depth, indices, c.chunks)).glb());
        Model m = load_model_file(dir / "tex.glb");
        if (c.row[0] == Rgba{}) {
            expect_untextured(m);
            continue;
        }
        ASSERT_TRUE(m.ok) << m.error;
        EXPECT_TRUE(m.notes.empty()) << m.notes.front();
        ASSERT_EQ(m.mesh.textures.size(), 1u);
        std::vector<uint8_t> expected;
        for (int y = 0; y < 4; ++y)
            for (const Rgba& colour : c.row) expected.insert(expected.end(), colour.begin(), colour.end());
        EXPECT_EQ(m.mesh.textures[0][0].rgba, expected);
    }
}

// A sequential JPEG whose DC differences and 16-bit quantisation steps
// overflow the decoder's int arithmetic from the second block on: it wraps,
// and the image decodes to whatever that gives.
TEST(ModelTextures, DecoderArithmeticPastIntWraps) {
    std::vector<uint8_t> jpeg = {0xFF, 0xD8};
    auto segment = [&](uint8_t marker, const std::vector<uint8_t>& data) {
        jpeg.insert(jpeg.end(), {0xFF, marker, uint8_t((data.size() + 2) >> 8), uint8_t(data.size() + 2)});
        jpeg.insert(jpeg.end(), data.begin(), data.end());
    };
    std::vector<uint8_t> dqt(129, 0xFF);  // table 0, 16-bit steps of 65535
    dqt[0] = 0x10;
    segment(0xDB, dqt);
    segment(0xC0, {8, 0, 8, 0, 32, 1, 1, 0x11, 0});  // 32 x 8 grey: four blocks
    // DC table 0: symbol 0 coded 0, 15 coded 10; AC table 0: end of block coded 0.
    std::vector<uint8_t> dht = {0x00, 1, 1};
    dht.insert(dht.end(), 14, 0);
    dht.insert(dht.end(), {0, 15, 0x10, 1});
    dht.insert(dht.end(), 15, 0);
    dht.push_back(0);
    segment(0xC4, dht);
    test::JpegBits bits;
    for (int block = 0; block < 4; ++block) {
        bits.put(2, 2);
        bits.put(0x7FFF, 15);  // a difference of 32767 each time
        bits.put(0, 1);
    }
    segment(0xDA, {1, 1, 0x00, 0, 63, 0});
    const std::vector<uint8_t> coded = bits.finish();
    jpeg.insert(jpeg.end(), coded.begin(), coded.end());
    jpeg.insert(jpeg.end(), {0xFF, 0xD9});
    TempDir dir;
    test::write_bytes(dir / "tex.glb", with_embedded_image(jpeg).glb());
    Model m = load_model_file(dir / "tex.glb");
    ASSERT_TRUE(m.ok) << m.error;
    ASSERT_EQ(m.mesh.textures.size(), 1u);
    EXPECT_EQ(m.mesh.textures[0][0].width, 32);
}

// The decoder keeps its tables, and the samples of a component, in memory
// it never clears: a header that would have it read them unset is told
// apart, with what is wrong.
TEST(ImageHeader, JpegScansThatWouldReadUnsetTablesOrSamples) {
    const std::vector<uint8_t> sequential =
        test::encoded(test::ImageFormat::Jpeg, 16, 16, std::vector<uint8_t>(16 * 16 * 3, 90));
    const std::vector<uint8_t> progressive = test::progressive_grey_jpeg(16, 16, 90);
    // The progressive file with its Huffman tables defined only after its scans.
    std::vector<uint8_t> late_tables = test::without_segments(progressive, 0xC4);
    for (size_t at = 2; progressive[at + 1] != 0xDA;) {
        const size_t length = size_t(progressive[at + 2]) << 8 | progressive[at + 3];
        if (progressive[at + 1] == 0xC4)
            late_tables.insert(late_tables.end() - 2, progressive.begin() + long(at),
                               progressive.begin() + long(at + 2 + length));
        at += 2 + length;
    }
    // The sequential file with its one scan naming its first component only.
    std::vector<uint8_t> one_component = sequential;
    for (size_t at = 2; at + 1 < one_component.size(); ++at)
        if (one_component[at] == 0xFF && one_component[at + 1] == 0xDA) {
            const size_t length = size_t(one_component[at + 2]) << 8 | one_component[at + 3];
            const std::vector<uint8_t> scan = {0xFF, 0xDA, 0, 8, 1, one_component[at + 5], one_component[at + 6],
                                               0,    63,   0};
            one_component.erase(one_component.begin() + long(at), one_component.begin() + long(at + 2 + length));
            one_component.insert(one_component.begin() + long(at), scan.begin(), scan.end());
            break;
        }
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        std::string fault;
    };
    const Case cases[] = {
        {"sequential", sequential, ""},
        {"progressive", progressive, ""},
        {"sequential without Huffman tables", test::without_segments(sequential, 0xC4),
         "a scan names DC Huffman table 0 before the file defines it"},
        {"progressive without quantisation tables", test::without_segments(progressive, 0xDB),
         "a scan names quantisation table 0 before the file defines it"},
        {"progressive naming AC table 2, defining 0", test::progressive_grey_jpeg(16, 16, 90, 0, 2),
         "a scan names AC Huffman table 2 before the file defines it"},
        {"Huffman tables defined after the scans", late_tables,
         "a scan names DC Huffman table 0 before the file defines it"},
        {"AC coefficients before the first DC scan", test::progressive_grey_jpeg(16, 16, 90, 0, 0, true),
         "a scan refines component 1 before its first DC scan"},
        {"a component no scan names", one_component, "component 2 is never scanned"},
        {"a Huffman table whose counts run past its segment",
         [&] {
             // Its second table starts on the segment's last byte: the
             // decoder reads its counts from the quantisation table after it.
             std::vector<uint8_t> bytes = progressive;
             std::vector<uint8_t> dht = {0xFF, 0xC4, 0, 21, 0x00, 1};
             dht.insert(dht.end(), 15, 0);
             dht.insert(dht.end(), {0, 0x01});
             bytes.insert(bytes.begin() + 2, dht.begin(), dht.end());
             return bytes;
         }(),
         "a Huffman table holds 552 codes, more than the 256 the decoder keeps"},
        {"a Huffman table after the scan, in a segment past the file's end",
         [&] {
             // The decoder reads on after the scan, and after the first, whole table.
             std::vector<uint8_t> bytes(sequential.begin(), sequential.end() - 2);
             bytes.insert(bytes.end(), {0xFF, 0xC4, 1, 0, 0x00, 1});
             bytes.insert(bytes.end(), 15, 0);
             bytes.insert(bytes.end(), {0, 0x10});
             bytes.insert(bytes.end(), 16, 0xFF);
             return bytes;
         }(),
         "a Huffman table holds 4080 codes, more than the 256 the decoder keeps"},
        {"a Huffman table after coded data with fill bytes before a stuffed zero",
         [&] {
             // 0xFF 0xFF 0x00 in coded data is a data byte of 0xFF to the
             // decoder, which reads on to the table.
             std::vector<uint8_t> bytes = progressive;
             size_t scan = 2;
             while (!(bytes[scan] == 0xFF && bytes[scan + 1] == 0xDA)) ++scan;
             bytes.insert(bytes.begin() + long(scan + 10), {0xFF, 0xFF, 0x00});
             const std::vector<uint8_t> table = test::with_long_huffman_table({0xFF, 0xD8});
             bytes.insert(bytes.end() - 2, table.begin() + 2, table.end());
             return bytes;
         }(),
         "a Huffman table holds 304 codes, more than the 256 the decoder keeps"},
        {"a Huffman table of more than 256 codes", test::with_long_huffman_table(progressive),
         "a Huffman table holds 304 codes, more than the 256 the decoder keeps"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uint64_t walked = 0;
        const std::optional<ImageHeader> h = read_image_header(c.bytes.data(), c.bytes.size(), walked);
        ASSERT_TRUE(h.has_value());
        EXPECT_EQ(h->fault, c.fault);
        EXPECT_TRUE(h->has_pixels);
    }
}

TEST(ModelTextures, ImagesThatCannotBeUsedLeaveTheModelUntextured) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        {"not an image", {'n', 'o', 'p', 'e', 0, 1, 2, 3}},
        {"declared far too large", test::png_header(9000, 9000)},
        {"one side too large", test::png_header(8193, 1)},
        {"no pixels at all", test::png_header(0, 2)},
    };
    for (const Case& c : cases) {
        TempDir dir;
        test::write_bytes(dir / "bad.glb", with_embedded_image(c.bytes).glb());
        Model m = load_model_file(dir / "bad.glb");
        SCOPED_TRACE(c.name);
        expect_untextured(m);
    }
}

TEST(ModelTextures, ImageAtTheSizeLimitIsCappedBeforeUpload) {
    TempDir dir;
    std::vector<uint8_t> rgb(size_t(8192) * 2 * 3, 200);
    test::write_bytes(dir / "wide.glb", with_embedded_image(test::png(8192, 2, rgb)).glb());
    Model m = load_model_file(dir / "wide.glb");
    ASSERT_TRUE(m.ok) << m.error;
    ASSERT_EQ(m.mesh.textures.size(), 1u);
    EXPECT_EQ(m.mesh.textures[0][0].width, 1024);
    EXPECT_EQ(m.mesh.textures[0][0].height, 1);
}

} // namespace
} // namespace vh::model
