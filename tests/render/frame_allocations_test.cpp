// Steady frames allocate nothing on the heap: the renderer builds its create
// infos and barriers on the stack, the shape batcher keeps its capacities.

#include "window_fixture.h"

#include "render/shapes.h"

#include "allocation_counter.h"

namespace vh::render {
namespace {

class FrameAllocations : public test::WindowTest {
protected:
    void SetUp() override {
        validation_ = false; // the layer allocates for its own bookkeeping
        WindowTest::SetUp();
    }
};

TEST_F(FrameAllocations, SteadyFramesWithShapesAllocateNothing) {
    Shapes shapes(*context_, renderer_->targets());
    auto fill = [&] {
        shapes.clear();
        for (int i = 0; i < 500; ++i)
            shapes.rect({0.001f * static_cast<float>(i), 0.0f}, {0.1f, 0.1f}, {1, 0, 0, 0.5f});
        shapes.ring({0, 0}, 0.5f, 0.05f, {0, 1, 0, 1}, 64);
    };
    auto steady_frame = [&] {
        fill();
        FrameInfo info;
        if (!renderer_->begin_frame(info, 0, 0, 0, 1))
            return false;
        shapes.draw(info.cmd, info.frame, glm::mat4(1.0f));
        renderer_->end_frame();
        return true;
    };
    // Warm-up: both frame slots grow their buffers, the vertex list its capacity.
    const uint64_t start = test::heap_allocations.load();
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(steady_frame());
    const uint64_t before = test::heap_allocations.load();
    EXPECT_GT(before, start) << "the counter sees the warm-up's growth";
    int drawn = 0;
    for (int i = 0; i < 30; ++i)
        drawn += steady_frame() ? 1 : 0;
    const uint64_t during = test::heap_allocations.load() - before;
    EXPECT_EQ(drawn, 30);
    EXPECT_EQ(during, 0u);
}

} // namespace
} // namespace vh::render
