/*
 * Checks how an image is reduced to a chain of ever smaller RGBA levels, and how one halving step
 * averages texels. The chain halves the source until its longer side fits a cap, keeps that size
 * as its first level, then goes on down to 1x1. Expected sizes and bytes are mostly written out by
 * hand, so they don't depend on the code under test. The test for sources with fewer channels
 * instead compares two chains, one built from the source and one from its RGBA expansion.
 */
#include "render/mip_chain.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace vh::render {
namespace {

// Fills w x h RGBA texels with bytes that step by 7 and wrap at 256: 3, 10, 17, up to 255 at index
// 36, then 6. As 7 is odd, 256 bytes in a row are all different, so a shifted or swapped copy
// shows up. Sizes must not be negative, because they are cast to size_t.
std::vector<uint8_t> pattern(int32_t w, int32_t h) {
    std::vector<uint8_t> px(size_t(w) * size_t(h) * 4);
    for (size_t i = 0; i < px.size(); ++i) px[i] = uint8_t(i * 7 + 3);
    return px;
}

// One source size and cap with the full list of levels expected, largest first. Sides halve
// rounding down and stop at 1, so 5x1 gives 2x1 and then 1x1. Sizes past the cap are left out of
// the list: 4096x2048 with cap 1024 starts at 1024x512, after two halvings.
struct ChainCase {
    int32_t width, height, max_size;
    std::vector<std::pair<int32_t, int32_t>> sizes;
};

TEST(MipChain, LevelSizesHalveDownToOneByOne) {
    const std::vector<ChainCase> cases = {
        {1, 1, 1024, {{1, 1}}},
        {256, 64, 1024, {{256, 64}, {128, 32}, {64, 16}, {32, 8}, {16, 4}, {8, 2}, {4, 1}, {2, 1}, {1, 1}}},
        {4096, 2048, 1024,
         {{1024, 512}, {512, 256}, {256, 128}, {128, 64}, {64, 32}, {32, 16}, {16, 8}, {8, 4}, {4, 2}, {2, 1}, {1, 1}}},
        {3, 3, 1024, {{3, 3}, {1, 1}}},
        {5, 1, 1024, {{5, 1}, {2, 1}, {1, 1}}},
        {1, 7, 1024, {{1, 7}, {1, 3}, {1, 1}}},
        {1024, 1024, 1024, {{1024, 1024}, {512, 512}, {256, 256}, {128, 128}, {64, 64}, {32, 32}, {16, 16},
                            {8, 8}, {4, 4}, {2, 2}, {1, 1}}},
        {2048, 4, 1024, {{1024, 2}, {512, 1}, {256, 1}, {128, 1}, {64, 1}, {32, 1}, {16, 1}, {8, 1}, {4, 1},
                         {2, 1}, {1, 1}}},
        {8, 8, 4, {{4, 4}, {2, 2}, {1, 1}}},
    };
    for (const ChainCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " max " << c.max_size);
        const std::vector<uint8_t> px = pattern(c.width, c.height);
        const std::vector<MipLevel> chain = make_mip_chain(c.width, c.height, px.data(), c.max_size);
        // Has to stop the test on a mismatch, since the loop below uses the same index for both
        // lists.
        ASSERT_EQ(chain.size(), c.sizes.size());
        for (size_t i = 0; i < chain.size(); ++i) {
            EXPECT_EQ(chain[i].width, c.sizes[i].first) << "level " << i;
            EXPECT_EQ(chain[i].height, c.sizes[i].second) << "level " << i;
            EXPECT_EQ(chain[i].rgba.size(), size_t(chain[i].width) * size_t(chain[i].height) * 4);
        }
        // Told before decoding, for budgets.
        size_t bytes = 0;
        for (const MipLevel& level : chain) bytes += level.rgba.size();
        // The byte count comes from the sizes and cap alone, without pixels, and must equal what
        // the chain really holds. For 3x3 that is 36 + 4 = 40 bytes.
        EXPECT_EQ(mip_chain_bytes(c.width, c.height, c.max_size), bytes);
    }
}

TEST(MipChain, FirstLevelCopiesThePixelsWhenWithinTheCap) {
    const std::vector<uint8_t> px = pattern(4, 2);
    const std::vector<MipLevel> chain = make_mip_chain(4, 2, px.data(), 1024);
    EXPECT_EQ(chain[0].rgba, px);
}

TEST(MipChain, CapDiscardsIntermediateHalvings) {
    // 4x1 capped at 1: two halvings, 4 -> 2 -> 1, each mean rounded half up.
    const std::vector<uint8_t> px = {0, 10, 255, 1, 1, 10, 255, 2, 2, 11, 0, 3, 2, 12, 0, 4};
    // Channel 0 tells repeated halving from one mean over all four texels: 0, 1, 2, 2 averages
    // 1.25, which would round to 1, while rounding at each step gives 2. Channel 1 goes
    // (10,10)->10, (11,12)->12, then (10,12)->11, and channel 3 goes (1,2)->2, (3,4)->4, then
    // (2,4)->3.
    const std::vector<MipLevel> chain = make_mip_chain(4, 1, px.data(), 1);
    ASSERT_EQ(chain.size(), 1u);
    EXPECT_EQ(chain[0].width, 1);
    EXPECT_EQ(chain[0].height, 1);
    // Channel 0: (0,1)->1, (2,2)->2, then (1,2)->2. Channel 2: 255, 0 -> 128.
    EXPECT_EQ(chain[0].rgba, (std::vector<uint8_t>{2, 11, 128, 3}));
}

TEST(HalveImage, MeanOfFourRoundsHalfUpPerChannel) {
    // Four texel values and their mean, (a + b + c + d + 2) >> 2. A sum of 5 gives 7 >> 2 = 1, a
    // sum of 6 would be the half that rounds up, and 7 gives 9 >> 2 = 2. Four times 255 sums to
    // 1020, so the sum needs more than eight bits.
    struct Case { uint8_t a, b, c, d, want; };
    const std::vector<Case> cases = {
        {0, 0, 1, 1, 1}, {1, 1, 1, 2, 1}, {1, 2, 2, 2, 2}, {0, 0, 0, 1, 0},
        {255, 255, 255, 255, 255}, {0, 0, 0, 0, 0}, {255, 255, 254, 254, 255}, {10, 20, 30, 40, 25},
    };
    for (const Case& c : cases) {
        // 2x2 image: every channel (alpha too) holds the same four values.
        MipLevel level{2, 2, {}};
        for (uint8_t v : {c.a, c.b, c.c, c.d})
            for (int k = 0; k < 4; ++k) level.rgba.push_back(v);
        const MipLevel half = halve_image(level);
        ASSERT_EQ(half.width, 1);
        ASSERT_EQ(half.height, 1);
        EXPECT_EQ(half.rgba, (std::vector<uint8_t>(4, c.want)))
            << int(c.a) << "," << int(c.b) << "," << int(c.c) << "," << int(c.d);
    }
}

TEST(HalveImage, OddEdgeIsNotSampledAndSideOfOneIsClamped) {
    // 3x3 with only channel 0 set: the top-left 2x2 block is 4, 8 / 12, 16.
    MipLevel level{3, 3, std::vector<uint8_t>(36, 0)};
    const uint8_t values[9] = {4, 8, 200, 12, 16, 200, 200, 200, 200};
    // Multiplying by 4 lands on channel 0 of texel i. The 200s fill the last column and row, so
    // sampling even one of them would push the result well above the expected 42 >> 2 = 10.
    for (int i = 0; i < 9; ++i) level.rgba[size_t(i) * 4] = values[i];
    MipLevel half = halve_image(level);
    ASSERT_EQ(half.rgba.size(), 4u);
    EXPECT_EQ(half.rgba[0], (4 + 8 + 12 + 16 + 2) >> 2);

    // 1x2: the single column is used twice, so the mean is of the two rows.
    MipLevel column{1, 2, {10, 0, 0, 0, 21, 0, 0, 0}};
    half = halve_image(column);
    EXPECT_EQ(half.width, 1);
    EXPECT_EQ(half.height, 1);
    // 64 >> 2 = 16, the mean 15.5 rounded up.
    EXPECT_EQ(half.rgba[0], (10 + 10 + 21 + 21 + 2) >> 2);

    // 4x2 halves to 2x1, each texel from its own block, rows left to right.
    MipLevel wide{4, 2, std::vector<uint8_t>(32, 0)};
    const uint8_t r[8] = {0, 4, 100, 104, 8, 12, 108, 112};
    // Offset 1 puts the values in channel 1. The left block holds 0, 4, 8, 12, giving 26 >> 2 = 6,
    // and the right one 100, 104, 108, 112, giving 426 >> 2 = 106. Those land in bytes 1 and 5 of
    // the result.
    for (int i = 0; i < 8; ++i) wide.rgba[size_t(i) * 4 + 1] = r[i];
    half = halve_image(wide);
    ASSERT_EQ(half.width, 2);
    EXPECT_EQ(half.rgba[1], 6);
    EXPECT_EQ(half.rgba[5], 106);
}

TEST(HalveImage, MissingTexelsReadAsZero) {
    // A 2x2 level holding only its first texel.
    const MipLevel level{2, 2, {200, 100, 40, 8}};
    const MipLevel half = halve_image(level);
    EXPECT_EQ(half.rgba, (std::vector<uint8_t>{50, 25, 10, 2}));
}

TEST(MipChain, SidesBelowOneOrNoPixelsGiveOneZeroTexel) {
    // Nonzero bytes, so that any use of these pixels for an invalid size would show up as a
    // nonzero result.
    const uint8_t px[4] = {9, 9, 9, 9};
    for (auto [w, h] : std::vector<std::pair<int32_t, int32_t>>{{0, 0}, {0, 5}, {-3, 1}}) {
        const std::vector<MipLevel> chain = make_mip_chain(w, h, px, 1024);
        ASSERT_GE(chain.size(), 1u);
        EXPECT_EQ(chain.back().width, 1);
        EXPECT_EQ(chain.back().height, 1);
        for (const MipLevel& level : chain)
            for (uint8_t b : level.rgba) EXPECT_EQ(b, 0);
    }
    // With valid sides and a null pointer the sizes stay as usual, 2x2 then 1x1, and the first
    // level is 16 zero bytes.
    const std::vector<MipLevel> null_chain = make_mip_chain(2, 2, nullptr, 1024);
    ASSERT_EQ(null_chain.size(), 2u);
    EXPECT_EQ(null_chain[0].rgba, std::vector<uint8_t>(16, 0));
}

// Grey, grey and alpha, and RGB texels become RGBA as a decoder makes them
// (grey to r = g = b, alpha 255 where there is none), and the chain equals
// the one built from those RGBA texels, also when the first level is halved
// straight from the source for being past the cap.
TEST(MipChain, FewerChannelsGiveTheChainOfTheirRgba) {
    // Four channels is included too, which holds the overload taking a channel count to the same
    // result as the plain RGBA one. With the caps, 9x7 starts at 4x3, 64x3 at 16x1 and 3x33 at
    // 1x2, so one, two and four halvings come before the first level.
    for (int channels : {1, 2, 3, 4})
        for (auto [w, h, cap] : std::vector<std::tuple<int32_t, int32_t, int32_t>>{
                 {1, 1, 1024}, {5, 3, 1024}, {9, 7, 4}, {64, 3, 16}, {3, 33, 2}}) {
            SCOPED_TRACE(std::to_string(channels) + " channels, " + std::to_string(w) + " x " + std::to_string(h) +
                         ", cap " + std::to_string(cap));
            std::vector<uint8_t> source(size_t(w) * size_t(h) * size_t(channels));
            // The i / 7 term keeps the bytes from repeating every 256, which i * 37 alone would
            // do.
            for (size_t i = 0; i < source.size(); ++i) source[i] = uint8_t(i * 37 + i / 7);
            std::vector<uint8_t> rgba;
            for (size_t p = 0; p < size_t(w) * size_t(h); ++p) {
                const uint8_t* t = &source[p * size_t(channels)];
                const uint8_t grey = t[0];
                switch (channels) {
                case 1: rgba.insert(rgba.end(), {grey, grey, grey, 255}); break;
                case 2: rgba.insert(rgba.end(), {grey, grey, grey, t[1]}); break;
                case 3: rgba.insert(rgba.end(), {t[0], t[1], t[2], 255}); break;
                default: rgba.insert(rgba.end(), t, t + 4); break;
                }
            }
            const std::vector<MipLevel> want = make_mip_chain(w, h, rgba.data(), cap);
            const std::vector<MipLevel> got = make_mip_chain(w, h, source.data(), channels, cap);
            ASSERT_EQ(got.size(), want.size());
            for (size_t i = 0; i < got.size(); ++i) {
                EXPECT_EQ(got[i].width, want[i].width);
                EXPECT_EQ(got[i].height, want[i].height);
                EXPECT_EQ(got[i].rgba, want[i].rgba) << "level " << i;
            }
        }
}

TEST(MipChain, CapBelowOneEndsAtOneByOne) {
    const std::vector<uint8_t> px = pattern(8, 4);
    // Halving has to end at 1x1 even though a side of 1 is still above these caps. 8x4 passes
    // through 4x2 and 2x1, and only the last size is kept.
    for (int32_t cap : {0, -5}) {
        const std::vector<MipLevel> chain = make_mip_chain(8, 4, px.data(), cap);
        ASSERT_EQ(chain.size(), 1u);
        EXPECT_EQ(chain[0].width, 1);
        EXPECT_EQ(chain[0].height, 1);
    }
}

} // namespace
} // namespace vh::render
