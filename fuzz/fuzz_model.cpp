// The model loader on arbitrary file contents (.glb or .gltf, told apart by
// their bytes), then everything the hero view does with a loaded model:
// normalisation, baking a rigged model into a still one, and sampling each
// clip into a joint palette.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "model/animator.h"
#include "model/model.h"
#include "model/normalize.h"

namespace {

// One folder per fuzzing process, so parallel jobs never share the file;
// removed again when the process ends normally.
struct Folder {
    std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("vh_fuzz_model_" + std::to_string(getpid()));
    Folder() { std::filesystem::create_directories(dir); }
    ~Folder() {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

const std::filesystem::path& model_path() {
    static const Folder folder;
    static const std::filesystem::path path = folder.dir / "model.glb";
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::filesystem::path& path = model_path();
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    vh::model::Model model = vh::model::load_model_file(path);
    if (!model.ok) return 0;
    vh::model::normalize_model(model, 1.9f);
    if (!model.skeleton) return 0;
    {
        // As the hero view draws a rigged file under a static name.
        vh::model::Model still = model;
        vh::model::bake_skeleton(still);
    }
    const vh::model::Skeleton& skeleton = *model.skeleton;
    vh::model::Animator animator;
    vh::model::Pose pose;
    std::vector<glm::mat4> palette;
    const int clips = static_cast<int>(skeleton.clips.size());
    for (int c = 0; c < clips && c < 4; ++c) {
        animator.play(c, c % 2 == 0, 0.2f);
        for (float dt : {0.0f, 0.1f, 0.25f}) {
            animator.advance(dt);
            animator.evaluate(skeleton, pose);
            skeleton.joint_matrices(pose, palette);
        }
    }
    for (std::size_t i = 0; i < model.mesh.vertices.size() && i < 64; ++i)
        (void)vh::model::skinned_position(model.mesh.vertices[i], palette);
    return 0;
}
