// The renderer on a real window: clear, present, screenshots (and how their
// copy reaches the host), re-creation.

#include "window_fixture.h"

#include "render/memory.h"

#include <filesystem>
#include <utility>
#include <vector>

namespace vh::render {
namespace {

using test::Image;
using test::Rgb;

// Drives a real Renderer through whole frames and judges it by PPM pixels, captured console text,
// allocator counts and recorded Vulkan commands. The tests draw through the fixture's frame() and
// screenshot(), which retry skipped frames; screenshot() also reads the written file back. Each
// test gets its own window, Context and Renderer, so frame slots count from 0 again. CommandLog
// swaps process-wide function pointers, so it may live only while a Context has them loaded, and
// one at a time.
class RendererWindow : public test::WindowTest {};

// Counts wrong pixels instead of stopping at the first, so a failure shows how much of the image
// is off. Assert image.ok before calling: an empty image counts 0 and would pass, and at() checks
// no bounds.
size_t pixels_not(const Image& image, Rgb colour) {
    size_t wrong = 0;
    for (uint32_t y = 0; y < image.height; ++y)
        for (uint32_t x = 0; x < image.width; ++x)
            wrong += image.at(x, y) == colour ? 0 : 1;
    return wrong;
}

TEST_F(RendererWindow, ManyFramesThenEveryScreenshotPixelIsTheClearColour) {
    // Distinct channels catch swizzles; the bottom rows catch row-order faults.
    const glm::vec4 clear{1.0f, 128.0f / 255.0f, 0.0f, 1.0f};
    // The frames alternate between two slots, so 300 of them reuse each slot 150 times before the
    // screenshot frame.
    for (int i = 0; i < 300; ++i)
        ASSERT_TRUE(frame(clear));
    const Image image = screenshot(clear);
    ASSERT_TRUE(image.ok);
    // ok only proves that the data fits the header's own size; these two checks tie that size to
    // the window.
    EXPECT_EQ(image.header, "P6\n800 600\n255\n");
    EXPECT_EQ(image.rgb.size(), 800u * 600u * 3u);
    EXPECT_EQ(pixels_not(image, Rgb{255, 128, 0}), 0u);
}

TEST_F(RendererWindow, ClearColoursKeepTheirChannels) {
    struct Case {
        glm::vec4 clear;
        Rgb expected;
    };
    // The fractions land on whole bytes (0.2, 0.4 and 0.6 times 255 are 51, 102 and 153), so the
    // comparison needs no tolerance.
    const Case cases[] = {
        {{1, 0, 0, 1}, {255, 0, 0}},
        {{0, 1, 0, 1}, {0, 255, 0}},
        {{0, 0, 1, 1}, {0, 0, 255}},
        {{0.2f, 0.4f, 0.6f, 1}, {51, 102, 153}},
    };
    for (const Case& c : cases) {
        const Image image = screenshot(c.clear);
        ASSERT_TRUE(image.ok);
        // The first and the last pixel: (799, 599) starts at byte (599 * 800 + 799) * 3 = 1439997,
        // the final three bytes of the image.
        EXPECT_EQ(image.at(0, 0), c.expected);
        EXPECT_EQ(image.at(799, 599), c.expected);
    }
}

TEST_F(RendererWindow, FramesAlternateBetweenTheTwoSlotsAndReportTheExtent) {
    std::vector<uint32_t> slots;
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(frame({0, 0, 0, 1}, [&](const FrameInfo& f) {
            // The hook runs only for a frame that begin_frame accepted, so retried attempts add no
            // entry.
            slots.push_back(f.frame);
            EXPECT_NE(f.cmd, VK_NULL_HANDLE);
            EXPECT_EQ(f.extent.width, 800u);
            EXPECT_EQ(f.extent.height, 600u);
        }));
    EXPECT_EQ(slots, (std::vector<uint32_t>{0, 1, 0, 1}));
}

TEST_F(RendererWindow, AResizeRecreatesOnceAndCallsBackOnce) {
    int calls = 0;
    VkExtent2D seen{};
    // The lambda refers to locals of this body while renderer_ lives on until TearDown, so no
    // re-creation may happen after the body returns.
    renderer_->on_swapchain_recreated = [&](const Swapchain& s) {
        ++calls;
        seen = s.extent();
    };
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(frame({0, 0, 0, 1}));
    // The callback was set after construction, so this zero also shows that five plain frames
    // cause no re-creation.
    EXPECT_EQ(calls, 0) << "the constructor never calls back";

    ASSERT_TRUE(resize_window(640, 360));
    // Twenty frames leave room for a late re-creation to happen and for a second, unwanted one to
    // be counted.
    for (int i = 0; i < 20; ++i)
        ASSERT_TRUE(frame({0, 0, 0, 1}));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(seen.width, 640u);
    EXPECT_EQ(seen.height, 360u);

    const Image image = screenshot({0, 0, 1, 1});
    ASSERT_TRUE(image.ok);
    EXPECT_EQ(image.header, "P6\n640 360\n255\n");
    EXPECT_EQ(pixels_not(image, Rgb{0, 0, 255}), 0u);
    EXPECT_EQ(calls, 1);
}

// Each new swapchain brings a new depth image; the old one's memory goes
// with it, so resizing back and forth holds no more memory than before.
TEST_F(RendererWindow, ResizingBackAndForthFreesEachOldDepthBuffer) {
    // Draw once before taking the baseline, so memory allocated on first use is already in it.
    ASSERT_TRUE(frame({0, 0, 0, 1}));
    const MemoryStats before = memory_stats(context_->allocator());
    // The list ends at the starting 800x600, so the counts can be compared for equality; the sizes
    // between go both below and above it.
    for (const auto& [w, h] : {std::pair{640, 360}, std::pair{1024, 700}, std::pair{320, 200}, std::pair{800, 600}}) {
        ASSERT_TRUE(resize_window(w, h));
        for (int i = 0; i < 3; ++i)
            ASSERT_TRUE(frame({0, 0, 0, 1}));
    }
    const MemoryStats after = memory_stats(context_->allocator());
    EXPECT_EQ(after.memory_objects, before.memory_objects);
    EXPECT_EQ(after.dedicated, before.dedicated);
    EXPECT_EQ(after.allocations, before.allocations);
}

TEST_F(RendererWindow, ThePresentModeIsNamedOnceAtStartAndNeverOnReCreation) {
    // Destroy the fixture's renderer first: it printed its line before the capture began, and
    // plain assignment would build the second one on the same window while the first still lived.
    renderer_.reset();
    testing::internal::CaptureStdout();
    renderer_ = std::make_unique<Renderer>(*context_, window_);
    const std::string started = testing::internal::GetCapturedStdout();
    const VkPresentModeKHR mode = renderer_->swapchain().present_mode();
    ASSERT_TRUE(mode == VK_PRESENT_MODE_MAILBOX_KHR || mode == VK_PRESENT_MODE_FIFO_KHR) << mode;
    // The whole output is compared, so a repeated line or other text fails too.
    EXPECT_EQ(started, mode == VK_PRESENT_MODE_MAILBOX_KHR ? "Present mode: mailbox\n" : "Present mode: fifo (vsync)\n");

    int recreated = 0;
    renderer_->on_swapchain_recreated = [&](const Swapchain&) { ++recreated; };
    testing::internal::CaptureStdout();
    // Results are kept until the capture ends: a failing ASSERT would return from the test with
    // stdout still captured.
    const bool resized = resize_window(500, 400);
    // frame() stands on the left of && below, so all five frames are tried even after one fails.
    bool drawn = true;
    for (int i = 0; i < 5; ++i)
        drawn = frame({0, 0, 0, 1}) && drawn;
    const std::string later = testing::internal::GetCapturedStdout();
    ASSERT_TRUE(resized);
    ASSERT_TRUE(drawn);
    // Without this, the empty output could simply mean that no re-creation took place.
    EXPECT_EQ(recreated, 1);
    EXPECT_EQ(later, "");
}

TEST_F(RendererWindow, OnlyTheLastOfTwoRequestsIsWritten) {
    const auto first = temp_path("first");
    const auto second = temp_path("second");
    // Clear leftovers, or the exists() checks below could see a file from an earlier run; removing
    // a missing file is no error.
    std::filesystem::remove(first);
    std::filesystem::remove(second);
    renderer_->request_screenshot(first);
    renderer_->request_screenshot(second);
    ASSERT_TRUE(frame({0, 1, 0, 1}));
    EXPECT_FALSE(std::filesystem::exists(first));
    const Image image = test::read_ppm(second);
    // EXPECT, not ASSERT, so the file is still removed when it cannot be read.
    EXPECT_TRUE(image.ok);
    std::filesystem::remove(second);

    // The request is served once; the next frame writes nothing.
    ASSERT_TRUE(frame({0, 1, 0, 1}));
    EXPECT_FALSE(std::filesystem::exists(second));
}

TEST_F(RendererWindow, AnUnwritableScreenshotIsReportedNotSavedAndTheFrameGoesOn) {
    // A missing parent folder makes the write fail for every user; a permission bit would not stop
    // root.
    const auto path = std::filesystem::temp_directory_path() / "vh_no_such_folder" / "x" / "shot.ppm";
    renderer_->request_screenshot(path);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const bool drawn = frame({0, 0, 0, 1});
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(drawn);
    EXPECT_EQ(out.find("Saved screenshot"), std::string::npos) << out;
    // An exact match: one line, and nothing else on stderr during the frame.
    EXPECT_EQ(err, "Could not write screenshot " + path.string() + "\n");
    EXPECT_FALSE(std::filesystem::exists(path));
    // The request is done with; later screenshots work.
    const Image image = screenshot({1, 0, 0, 1});
    ASSERT_TRUE(image.ok);
    EXPECT_EQ(image.at(5, 5), (Rgb{255, 0, 0}));
}

TEST_F(RendererWindow, TheSwapchainIsUnormWithADepthFormatFromTheList) {
    // UNORM stores the clear colour without sRGB encoding, which the exact byte comparisons of
    // these tests rely on.
    const VkFormat f = renderer_->swapchain().format();
    EXPECT_TRUE(f == VK_FORMAT_B8G8R8A8_UNORM || f == VK_FORMAT_R8G8B8A8_UNORM) << f;
    EXPECT_TRUE(renderer_->swapchain().can_copy());
    const VkFormat d = renderer_->depth_format();
    EXPECT_TRUE(d == VK_FORMAT_D32_SFLOAT || d == VK_FORMAT_D32_SFLOAT_S8_UINT || d == VK_FORMAT_D24_UNORM_S8_UINT ||
                d == VK_FORMAT_D16_UNORM)
        << d;
    // Vulkan may create more images than were asked for, hence at least and not equal.
    EXPECT_GE(renderer_->swapchain().image_count(), renderer_->swapchain().min_image_count());
}

// The barriers and buffer copies recorded while this lives, in order:
// volk's pointers of the two commands are wrapped.
class CommandLog {
public:
    // One intercepted call. A null copied_to marks a barrier call; a copy leaves both lists empty.
    struct Entry {
        VkBuffer copied_to = VK_NULL_HANDLE; // set for a copy of an image into a buffer
        std::vector<VkBufferMemoryBarrier2> buffer_barriers;
        std::vector<VkMemoryBarrier2> memory_barriers;
    };
    // Saves the real pointers before replacing them. A second log alive at once would save the
    // wrappers as the real commands, and each wrapper would then call itself without end.
    CommandLog() {
        entries_.clear();
        real_barrier_ = vkCmdPipelineBarrier2;
        real_copy_ = vkCmdCopyImageToBuffer;
        vkCmdPipelineBarrier2 = [](VkCommandBuffer cmd, const VkDependencyInfo* dependency) {
            Entry e;
            // The arrays are copied because the caller's pointers need only last for the call.
            // Image barriers are not kept, so a call with nothing else still adds an entry with
            // empty lists.
            e.buffer_barriers.assign(dependency->pBufferMemoryBarriers,
                                     dependency->pBufferMemoryBarriers + dependency->bufferMemoryBarrierCount);
            e.memory_barriers.assign(dependency->pMemoryBarriers,
                                     dependency->pMemoryBarriers + dependency->memoryBarrierCount);
            entries_.push_back(std::move(e));
            // The real command still runs, so the logged frame renders and its pixels can be
            // checked too.
            real_barrier_(cmd, dependency);
        };
        vkCmdCopyImageToBuffer = [](VkCommandBuffer cmd, VkImage image, VkImageLayout layout, VkBuffer buffer,
                                    uint32_t count, const VkBufferImageCopy* regions) {
            Entry e;
            e.copied_to = buffer;
            entries_.push_back(std::move(e));
            real_copy_(cmd, image, layout, buffer, count, regions);
        };
    }
    // The pointers outlive this object; left in place, the wrappers would go on recording in later
    // tests.
    ~CommandLog() {
        vkCmdPipelineBarrier2 = real_barrier_;
        vkCmdCopyImageToBuffer = real_copy_;
    }
    // A copy's destructor would put the real pointers back while the first log was still
    // recording.
    CommandLog(const CommandLog&) = delete;
    CommandLog& operator=(const CommandLog&) = delete;
    const std::vector<Entry>& entries() const { return entries_; }

private:
    // Static because a lambda must capture nothing to convert to a plain function pointer, so the
    // wrappers have no instance to reach. The next log clears it.
    static inline std::vector<Entry> entries_;
    static inline PFN_vkCmdPipelineBarrier2 real_barrier_ = nullptr;
    static inline PFN_vkCmdCopyImageToBuffer real_copy_ = nullptr;
};

// Whether masks make transfer writes available and visible to host reads.
bool transfer_to_host(VkPipelineStageFlags2 src_stage, VkAccessFlags2 src_access, VkPipelineStageFlags2 dst_stage,
                      VkAccessFlags2 dst_access) {
    // Wider masks count as well, since ALL_TRANSFER and ALL_COMMANDS both include the copy stage.
    const VkPipelineStageFlags2 copy_stages =
        VK_PIPELINE_STAGE_2_COPY_BIT | VK_PIPELINE_STAGE_2_ALL_TRANSFER_BIT | VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT;
    // All four parts must match. The host stage has to be named: ALL_COMMANDS covers only device
    // work, so it does not pass as a destination.
    return (src_stage & copy_stages) && (src_access & (VK_ACCESS_2_TRANSFER_WRITE_BIT | VK_ACCESS_2_MEMORY_WRITE_BIT)) &&
           (dst_stage & VK_PIPELINE_STAGE_2_HOST_BIT) && (dst_access & (VK_ACCESS_2_HOST_READ_BIT | VK_ACCESS_2_MEMORY_READ_BIT));
}

// The software driver's memory is coherent and its fence wait finishes all
// work, so pixels alone cannot show a missing host dependency: the recorded
// commands are checked. (The synchronization checks of this layer release
// find nothing here either, but leak at exit under LeakSanitizer.)
TEST_F(RendererWindow, TheScreenshotCopyIsMadeVisibleToTheHostBeforeTheFileIsRead) {
    const glm::vec4 clear{0.0f, 128.0f / 255.0f, 1.0f, 1.0f};
    ASSERT_TRUE(frame(clear));
    // Started after one complete frame, so it holds only the commands of the screenshot frame.
    CommandLog log;
    const Image image = screenshot(clear);
    ASSERT_TRUE(image.ok);
    EXPECT_EQ(pixels_not(image, Rgb{0, 128, 255}), 0u);

    const auto& entries = log.entries();
    // entries.size() stands for not found; the loop keeps the last copy if there are several.
    size_t copy = entries.size();
    for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i].copied_to)
            copy = i;
    ASSERT_LT(copy, entries.size()) << "no copy recorded";
    bool visible = false;
    // Search only behind the copy, as an earlier barrier does not cover its writes. A buffer
    // barrier must name the copy's own buffer in full; a memory barrier covers all memory, so its
    // masks are enough.
    for (size_t i = copy + 1; i < entries.size(); ++i) {
        for (const VkBufferMemoryBarrier2& b : entries[i].buffer_barriers)
            visible = visible || (b.buffer == entries[copy].copied_to && b.offset == 0 && b.size == VK_WHOLE_SIZE &&
                                  transfer_to_host(b.srcStageMask, b.srcAccessMask, b.dstStageMask, b.dstAccessMask));
        for (const VkMemoryBarrier2& m : entries[i].memory_barriers)
            visible = visible || transfer_to_host(m.srcStageMask, m.srcAccessMask, m.dstStageMask, m.dstAccessMask);
    }
    EXPECT_TRUE(visible) << "a dependency from the copy to host reads follows it";
}

} // namespace
} // namespace vh::render
