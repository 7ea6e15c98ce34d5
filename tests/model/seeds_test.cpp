// The model fuzzer's seeds must load, so that a fuzz run starts from files
// that reach skinning, textures and clips rather than the first refusal.
#include <gtest/gtest.h>

#include <filesystem>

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

} // namespace
} // namespace vh::model
