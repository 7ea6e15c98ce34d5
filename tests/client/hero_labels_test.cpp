// World labels: where an anchor lands on the screen, and which sites are
// named with what text, bar and colour.

#include <gtest/gtest.h>

#include <imgui.h>

#include "client/hero/labels.h"

namespace vh::client {
namespace {

// Checks the two steps behind a world label: label_anchor projects a point to pixels or drops it,
// and site_label decides whether a site is named and with what text, colour, height and bar. The
// projection is tested with a hand-made matrix, the labels with sites built by the SiteLabels
// fixture. That fixture widens the global kingdom_radius to level the ground and restores it
// afterwards, so distances and heights can be worked out by hand.
TEST(LabelAnchor, MapsClipSpaceToPixelsAndDropsAnchorsBehindOrFarOffScreen) {
    // w = z: a point's depth decides what lies behind the camera.
    glm::mat4 m(1.0f);
    // glm indexes the column first, so this puts z into w, and clearing m[3][3] removes the
    // constant 1. The divide by w then turns x and y into x/z and y/z.
    m[2][3] = 1.0f;
    m[3][3] = 0.0f;
    struct Case {
        glm::vec3 position;
        bool shown;
        glm::vec2 at;
    };
    // Pixels are (ndc + 1) / 2 times the screen size. For x -2.4 at depth 2, ndc is -1.2 and the
    // pixel is -0.1 * 1600 = -160. Anchors up to 1.2 are kept, so a label can slide in from the
    // edge; -2.42 / 2 = -1.21 is dropped. A depth of 0.1 is dropped too, while 0.11 is kept.
    const Case cases[] = {
        {{0.0f, 0.0f, 1.0f}, true, {800.0f, 450.0f}},
        {{1.0f, 1.0f, 1.0f}, true, {1600.0f, 900.0f}},      // ndc y grows downward
        {{-2.4f, 0.0f, 2.0f}, true, {-160.0f, 450.0f}},     // 0.2 beyond the left edge
        {{0.0f, 2.4f, 2.0f}, true, {800.0f, 990.0f}},       // 0.2 below the bottom edge
        {{-2.42f, 0.0f, 2.0f}, false, {}},                  // further out
        {{0.0f, -1.25f, 1.0f}, false, {}},
        {{0.0f, 0.0f, 0.1f}, false, {}},                    // too close
        {{0.0f, 0.0f, 0.11f}, true, {800.0f, 450.0f}},
        {{0.0f, 0.0f, -3.0f}, false, {}},                   // behind
    };
    for (const Case& c : cases) {
        const std::optional<glm::vec2> at = label_anchor(m, c.position, 1600.0f, 900.0f);
        ASSERT_EQ(at.has_value(), c.shown) << c.position.x << ", " << c.position.y << ", " << c.position.z;
        if (at) {
            EXPECT_NEAR(at->x, c.at.x, 1e-3f);
            EXPECT_NEAR(at->y, c.at.y, 1e-3f);
        }
    }
}

class SiteLabels : public ::testing::Test {
protected:
    // A town so wide that the ground is flat wherever these sites stand:
    // distances are then plain distances on the plane.
    void SetUp() override { kingdom_radius = 100.0f; }
    void TearDown() override { kingdom_radius = 12.0f; }

    // Builds a site that qualifies for a label, with 30 of 120 health for a bar fraction of 0.25.
    // Tests change single fields from there.
    static Site site(SiteKind kind, const char* name, Point pos) {
        Site s;
        s.id = 3;
        s.kind = kind;
        s.name = name;
        s.pos = pos;
        s.hp = 30;
        s.max_hp = 120;
        s.discovered = true;
        return s;
    }
};

TEST_F(SiteLabels, NearSitesAreNamedWithTheirDistanceBeyondTwentyFiveUnits) {
    struct Case {
        SiteKind kind;
        const char* name;
        Point pos;
        bool target;
        const char* text;  // nullptr: no label
    };
    const glm::vec3 me{0.0f, 0.0f, 0.0f};
    // Positions are in thousandths of a unit. At exactly 25 units the name stands alone; beyond
    // that the distance is added, truncated, so 42.7 reads 42. Lairs and groups are named up to
    // and including 60 units (36 and 48 make exactly 60), but a target or a beast is named farther
    // out as well.
    const Case cases[] = {
        {SiteKind::group, "Raiders", {0, 25000}, false, "Raiders"},
        {SiteKind::group, "Raiders", {25500, 0}, false, "Raiders (25)"},
        {SiteKind::lair, "Goblin warren", {0, -42700}, false, "Goblin warren (42)"},
        {SiteKind::group, "Raiders", {36000, 48000}, false, "Raiders (60)"},
        {SiteKind::group, "Raiders", {60500, 0}, false, nullptr},
        {SiteKind::group, "Raiders", {60500, 0}, true, "Raiders (60)"},
        {SiteKind::lair, "Wolf den", {-90000, 0}, false, nullptr},
        {SiteKind::lair, "Wolf den", {-90000, 0}, true, "Wolf den (90)"},
        {SiteKind::beast, "the Ashen Wyrm", {0, 99999}, false, "the Ashen Wyrm (99)"},
        {SiteKind::beast, "the Ashen Wyrm", {1000, 0}, false, "the Ashen Wyrm"},
    };
    for (const Case& c : cases) {
        const std::optional<SiteLabel> label = site_label(site(c.kind, c.name, c.pos), c.target, me);
        if (!c.text) {
            EXPECT_FALSE(label.has_value()) << c.name << " at " << c.pos.x << ", " << c.pos.y;
            continue;
        }
        ASSERT_TRUE(label.has_value()) << c.text;
        EXPECT_EQ(label->text, c.text);
        EXPECT_EQ(label->colour, c.target ? IM_COL32(255, 215, 80, 255) : IM_COL32(235, 215, 205, 255)) << c.text;
        EXPECT_FLOAT_EQ(label->fraction, 0.25f) << c.text;
    }
}

TEST_F(SiteLabels, TheDistanceIsMeasuredFromTheHeroInThreeDimensions) {
    // 20 units away on the ground, 20 units below: 28.28 in space.
    const std::optional<SiteLabel> label =
        site_label(site(SiteKind::group, "Raiders", {20000, 0}), false, glm::vec3(0.0f, 20.0f, 0.0f));
    ASSERT_TRUE(label.has_value());
    // The ground distance alone, 20, would be within 25 and leave the number out.
    EXPECT_EQ(label->text, "Raiders (28)");
}

TEST_F(SiteLabels, DeadAndUndiscoveredSitesAreNeverNamed) {
    for (SiteKind kind : {SiteKind::lair, SiteKind::group, SiteKind::beast}) {
        Site hidden = site(kind, "Hidden", {1000, 0});
        hidden.discovered = false;
        Site dead = site(kind, "Dead", {1000, 0});
        dead.alive = false;
        // Being the target lifts the distance limit but must not reveal a hidden site or name a
        // dead one.
        EXPECT_FALSE(site_label(hidden, true, glm::vec3(0.0f)).has_value());
        EXPECT_FALSE(site_label(dead, true, glm::vec3(0.0f)).has_value());
    }
}

TEST_F(SiteLabels, LiftAndHealthBarByKind) {
    struct Case {
        SiteKind kind;
        int32_t hp, max_hp;
        float lift, fraction;
    };
    // The fraction is hp / max_hp held between 0 and 1: 300 of 100 gives a full bar and -20 of 100
    // an empty one. A maximum of zero or less also gives an empty bar, which keeps the division by
    // zero out.
    const Case cases[] = {
        {SiteKind::beast, 40, 80, 9.0f, 0.5f},   {SiteKind::lair, 10, 0, 4.0f, 0.0f},
        {SiteKind::group, 300, 100, 2.0f, 1.0f}, {SiteKind::group, -20, 100, 2.0f, 0.0f},
        {SiteKind::lair, 5, -7, 4.0f, 0.0f},
    };
    for (const Case& c : cases) {
        Site s = site(c.kind, "S", {3000, -4000});
        s.hp = c.hp;
        s.max_hp = c.max_hp;
        const std::optional<SiteLabel> label = site_label(s, false, glm::vec3(0.0f));
        ASSERT_TRUE(label.has_value());
        // The ground is at height 0 here, so y is the lift alone. World y -4000 becomes scene z
        // +4.
        EXPECT_EQ(label->position, glm::vec3(3.0f, c.lift, 4.0f));
        EXPECT_FLOAT_EQ(label->fraction, c.fraction) << c.hp << " / " << c.max_hp;
    }
}

}  // namespace
}  // namespace vh::client
