// A missing validation layer is not fatal: one line, no validation, frames run.

#include "window_fixture.h"

#include <cstdlib>
#include <filesystem>

namespace vh::render {
namespace {

class MissingLayer : public test::WindowTest {
protected:
    std::string printed_;
    std::filesystem::path empty_;

    void SetUp() override {
        // The loader finds explicit layers only where this points: nowhere.
        empty_ = std::filesystem::temp_directory_path() / ("vh_no_layers_" + std::to_string(::getpid()));
        // The process id in the name keeps test processes running at the same time from sharing,
        // or removing, each other's directory.
        std::filesystem::create_directories(empty_);
        ::setenv("VK_LAYER_PATH", empty_.c_str(), 1);
        ::unsetenv("VK_ADD_LAYER_PATH");
        ::unsetenv("VK_INSTANCE_LAYERS");
        require_validation_ = false;
        testing::internal::CaptureStderr();
        // Runs after the environment and the flag are set, and inside the stderr capture, so that
        // whatever the fixture prints while starting ends up in printed_.
        WindowTest::SetUp();
        printed_ = testing::internal::GetCapturedStderr();
    }
    void TearDown() override {
        // The fixture is torn down first, so the layer directory exists for as long as the fixture
        // does.
        WindowTest::TearDown();
        std::filesystem::remove_all(empty_);
    }
};

TEST_F(MissingLayer, SaysSoOnceAndRunsWithoutValidation) {
    EXPECT_NE(printed_.find("Validation requested, but VK_LAYER_KHRONOS_validation isn't installed.\n"),
              std::string::npos)
        << printed_;
    EXPECT_FALSE(context_->validation());
    // Counts are compared before and after the frame, so messages from startup don't matter here.
    const MessageCounts before = message_counts();
    const test::Image image = screenshot({0, 1, 0, 1});
    ASSERT_TRUE(image.ok);
    EXPECT_EQ(image.at(400, 300), (test::Rgb{0, 255, 0}));
    const MessageCounts after = message_counts();
    EXPECT_EQ(after.errors, before.errors);
    EXPECT_EQ(after.warnings, before.warnings);
}

} // namespace
} // namespace vh::render
