#include <gtest/gtest.h>

#include "client/game_time.h"

namespace {

struct Case {
    int64_t ticks;
    const char* text;
};

TEST(GameTime, HoursMinutesSecondsDroppingOddTicks) {
    constexpr int64_t second = 20;
    const Case cases[] = {
        {0, "0:00:00"},
        {19, "0:00:00"},
        {second, "0:00:01"},
        {second * (2 * 3600 + 3 * 60 + 4) + 19, "2:03:04"},
        {second * 3600 - 1, "0:59:59"},
        {second * 3600 * 100, "100:00:00"},
        // Hours are not wrapped: a long game reads on past 99.
        {second * (3600 * 1234 + 61), "1234:01:01"},
    };
    for (const Case& c : cases) EXPECT_EQ(vh::client::format_game_time(c.ticks), c.text) << c.ticks;
}

TEST(GameTime, LargestCountFitsTheBuffer) {
    // The most ticks a count can hold still fits in the 32-byte text.
    EXPECT_EQ(vh::client::format_game_time(INT64_MAX), "128102389400760:46:30");
}

} // namespace
