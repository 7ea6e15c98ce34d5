// The model fuzzer's seeds must load, so that a fuzz run starts from files
// that reach skinning, textures and clips rather than the first refusal.
#include <gtest/gtest.h>

#include <filesystem>

#include "model/gltf_files.h"
#include "model/image_decode.h"
#include "model/image_header.h"
#include "model/model.h"

namespace vh::model {
namespace {

TEST(ModelSeeds, EverySeedLoads) {
    struct Case {
        const char* file;
        size_t vertices, textures, clips;
        bool skeleton;
    };
    const Case cases[] = {
        {"triangle.gltf", 3, 0, 0, false},
        {"skinned.glb", 6, 1, 2, true},
        {"jpeg_textured.glb", 3, 1, 0, false},
        {"progressive_textured.glb", 3, 1, 0, false},
    };
    const std::filesystem::path folder = VH_MODEL_SEEDS;
    size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        (void)entry;
        ++files;
    }
    EXPECT_EQ(files, std::size(cases)) << "a seed without a case here";
    for (const Case& c : cases) {
        Model m = load_model_file(folder / c.file);
        ASSERT_TRUE(m.ok) << c.file << ": " << m.error;
        EXPECT_EQ(m.mesh.vertices.size(), c.vertices) << c.file;
        EXPECT_EQ(m.mesh.textures.size(), c.textures) << c.file;
        EXPECT_EQ(m.clip_names.size(), c.clips) << c.file;
        EXPECT_EQ(m.skeleton.has_value(), c.skeleton) << c.file;
    }
}

// The image fuzzer's seeds decode: sequential and progressive JPEG, PNG of
// 8 and 16 bits, interlaced, a palette PNG whose indices run past its
// colours, and a JPEG whose DC values run past int (the fuzz build's
// sanitizer catches that overflow where it is not allowed to wrap).
TEST(ImageSeeds, EverySeedDecodes) {
    const std::filesystem::path folder = VH_IMAGE_SEEDS;
    size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        SCOPED_TRACE(entry.path().filename().string());
        ++files;
        std::vector<unsigned char> bytes;
        ASSERT_TRUE(read_file(entry.path(), bytes));
        uint64_t walked = 0;
        const std::optional<ImageHeader> header = read_image_header(bytes.data(), bytes.size(), walked);
        ASSERT_TRUE(header.has_value());
        LoadWork work;
        work.input_bytes = bytes.size();
        std::string left_out;
        const std::vector<render::MipLevel> chain =
            decode_texture(bytes.data(), bytes.size(), *header, work, UINT64_MAX, left_out);
        EXPECT_FALSE(chain.empty()) << left_out;
        EXPECT_EQ(left_out, "");
    }
    EXPECT_EQ(files, 7u);
}

} // namespace
} // namespace vh::model
