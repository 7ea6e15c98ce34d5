// The ruler's map drawn by the real shape batcher on a real window: what is
// shown, in which colour, and where, for worlds the test writes.

#include <climits>
#include <cstdlib>

#include "render/window_fixture.h"

#include "client/run.h"
#include "render/shapes.h"
#include "ruler_fixture.h"

namespace vh::client {
namespace {

using render::test::Image;
using render::test::Rgb;
using testing::make_site;

const glm::vec4 ClearColour(0.2f, 0.2f, 0.2f, 1.0f);

Rgb over_clear(glm::vec4 c) {
    return render::test::to_rgb(glm::vec4(glm::vec3(c) * c.a + glm::vec3(ClearColour) * (1.0f - c.a), 1.0f));
}

class RulerMap : public render::test::WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        if (HasFatalFailure()) return;
        shapes_ = std::make_unique<render::Shapes>(*context_, renderer_->targets());
        view.view_w = static_cast<float>(width_);
        view.view_h = static_cast<float>(height_);
        // The grid's lines fall on multiples of 10 tiles; the camera keeps them off the sampled points.
        view.cam_x = 5;
        view.cam_y = 5;
        view.zoom = 10;
        World& w = link.game;
        w.rules.town_radius = 3000;
        w.kingdom.palace = {-35000, 25000};
    }
    void TearDown() override {
        shapes_.reset();
        WindowTest::TearDown();
    }
    Image draw() {
        view.draw_map(*shapes_);
        const glm::mat4 transform = map_transform(view.cam_x, view.cam_y, view.pixels_per_tile(), view.view_w, view.view_h);
        return screenshot(ClearColour, [&](const render::FrameInfo& f) { shapes_->draw(f.cmd, f.frame, transform); });
    }
    glm::ivec2 pixel(glm::vec2 map) const { return glm::ivec2(glm::floor(map_to_screen(view, map))); }
    void expect_at(const Image& image, glm::vec2 map, glm::vec2 offset_px, Rgb want, const char* what) {
        const glm::ivec2 p = pixel(map) + glm::ivec2(offset_px);
        const Rgb got = image.at(p.x, p.y);
        EXPECT_TRUE(std::abs(got.r - want.r) <= 3 && std::abs(got.g - want.g) <= 3 && std::abs(got.b - want.b) <= 3)
            << what << " at " << p.x << "," << p.y << ": " << got << " want " << want;
    }

    std::unique_ptr<render::Shapes> shapes_;
    testing::TestLink link;
    RulerView view{&link};
};

Hero make_hero(int32_t id, Point pos, HeroState state, int32_t target = 0) {
    Hero h;
    h.id = id;
    h.name = "Hero " + std::to_string(id);
    h.pos = pos;
    h.state = state;
    h.target = target;
    h.hp = 50;
    h.max_hp = 100;
    return h;
}

TEST_F(RulerMap, SitesWithTheirBountyAndSelectionRings) {
    World& w = link.game;
    Site lair = make_site(2, SiteKind::lair, {-15500, 10500}, 2); // radius 1.7
    Site beast = make_site(1, SiteKind::beast, {15500, 10500});
    beast.awake = true;
    Site dead = make_site(3, SiteKind::lair, {500, -15500});
    dead.alive = false;
    Site hidden = make_site(4, SiteKind::group, {15500, -15500});
    hidden.discovered = false;
    Site prowler = make_site(5, SiteKind::group, {500, 500}, 4); // radius 1.0
    prowler.role = GroupRole::prowler;
    w.sites = {lair, beast, dead, hidden, prowler};
    Bounty on_lair;
    on_lair.id = 1;
    on_lair.target = 2;
    Bounty on_beast;
    on_beast.id = 2;
    on_beast.target = 1;
    on_beast.objective = true;
    w.board.bounties = {on_lair, on_beast};
    view.selected = 1;

    const Image image = draw();
    ASSERT_TRUE(image.ok);
    const glm::vec2 l = to_map(lair.pos), b = to_map(beast.pos);
    // Discs (sampled below the centre: the health bar sits above).
    expect_at(image, l, {0, 5}, over_clear({0.55f, 0.32f, 0.18f, 1}), "lair");
    expect_at(image, b, {0, 5}, over_clear({0.85f, 0.2f, 0.55f, 1}), "awake beast");
    expect_at(image, to_map(prowler.pos), {0, 5}, over_clear({0.75f, 0.45f, 0.3f, 1}), "prowler");
    // Bounty rings 5 pixels outside the disc; the objective's in its own colour.
    expect_at(image, l, {0, 17 + 5}, over_clear({1, 0.82f, 0.2f, 0.95f}), "bounty ring");
    expect_at(image, b, {0, 30 + 5}, over_clear({1, 0.4f, 0.9f, 0.95f}), "objective bounty ring");
    // The selection ring 10 pixels outside the selected site only.
    expect_at(image, b, {0, 30 + 10}, over_clear({1, 1, 1, 0.9f}), "selection ring");
    expect_at(image, l, {0, 17 + 10}, over_clear({0, 0, 0, 0}), "no selection ring");
    // Health bars above: half full, red filling the left half over a dark background.
    const float lair_bar_y = 1.7f + 0.8f; // r + 8 px
    const float lair_bar_w = std::clamp(10 * 1.7f * 1.6f, 24.0f, 80.0f);
    expect_at(image, {l.x, l.y + lair_bar_y}, {-lair_bar_w / 4, 0}, over_clear({0.9f, 0.3f, 0.25f, 1}), "bar fill");
    expect_at(image, {l.x, l.y + lair_bar_y}, {lair_bar_w / 4, 0}, over_clear({0, 0, 0, 0.75f}), "bar background");
    // Neither the dead nor the undiscovered.
    expect_at(image, to_map(dead.pos), {0, 0}, over_clear({0, 0, 0, 0}), "dead site");
    expect_at(image, to_map(hidden.pos), {0, 0}, over_clear({0, 0, 0, 0}), "undiscovered site");
}

TEST_F(RulerMap, HeroesByStateWithLinesToTheirTargets) {
    World& w = link.game;
    Site hidden = make_site(4, SiteKind::lair, {-15500, -25500});
    hidden.discovered = false;
    w.sites = {hidden};
    w.heroes = {
        make_hero(1, {-15550, -5550}, HeroState::travelling, 4), // its line runs to an undiscovered lair
        make_hero(2, {500, -5500}, HeroState::dead),
        make_hero(3, {15500, -5500}, static_cast<HeroState>(42)),
        make_hero(4, {15500, 20500}, HeroState::fighting, 99), // a target nobody knows: no line
        make_hero(5, {500, 20500}, HeroState::idle, 4),        // not on the way: no line
    };
    const Image image = draw();
    ASSERT_TRUE(image.ok);
    const glm::vec2 traveller = to_map(w.heroes[0].pos);
    expect_at(image, traveller, {0, 0}, over_clear({0.3f, 0.9f, 0.95f, 1}), "travelling hero");
    expect_at(image, traveller, {5, 0}, over_clear({0, 0, 0, 0.8f}), "the hero's dark rim");
    expect_at(image, {traveller.x, traveller.y - 10}, {0, 0}, over_clear({0.3f, 0.9f, 0.95f, 0.18f}), "target line");
    expect_at(image, to_map(w.heroes[1].pos), {0, 0}, over_clear({0, 0, 0, 0}), "dead hero");
    expect_at(image, to_map(w.heroes[2].pos), {0, 0}, over_clear({1, 1, 1, 1}), "hero in an unknown state");
    expect_at(image, to_map(w.heroes[3].pos), {0, 0}, over_clear({1, 0.95f, 0.35f, 1}), "fighting hero");
    expect_at(image, to_map(w.heroes[4].pos), {0, 12}, over_clear({0, 0, 0, 0}), "no line for an idle hero");
    // From zoom 8 a 16-pixel health bar sits above each hero, half full here.
    const float bar_y = 0.45f + 0.5f; // r + 5 px
    expect_at(image, {traveller.x, traveller.y + bar_y}, {-4, 0}, over_clear({0.3f, 0.85f, 0.35f, 1}), "hero bar");
    expect_at(image, {traveller.x, traveller.y + bar_y}, {4, 0}, over_clear({0, 0, 0, 0.75f}), "hero bar rest");
}

// On a high-density display the map grows with the interface scale, as the
// text does: at scale 2 a lair's disc and its bar are twice as many pixels
// across, so its label keeps the room it has at scale 1.
TEST_F(RulerMap, TheMapGrowsWithTheInterfaceScale) {
    Site lair = make_site(2, SiteKind::lair, {5500, 3500}, 2); // radius 1.7 tiles, 17 pixels at zoom 10
    lair.hp = lair.max_hp;
    link.game.sites = {lair};
    const glm::vec2 l = to_map(lair.pos);
    const glm::vec2 bar{l.x, l.y + 1.7f + 0.8f}; // r + 8 px over the centre
    const Rgb disc = over_clear({0.55f, 0.32f, 0.18f, 1}), fill = over_clear({0.9f, 0.3f, 0.25f, 1});
    const Rgb ground = over_clear({0, 0, 0, 0});
    for (const float scale : {1.0f, 2.0f}) {
        SCOPED_TRACE(scale);
        view.pixel_scale = scale;
        EXPECT_FLOAT_EQ(view.pixels_per_tile(), 10.0f * scale);
        const Image image = draw();
        ASSERT_TRUE(image.ok);
        // 24 pixels below the centre: past the disc's edge at scale 1, inside it at 2.
        expect_at(image, l, {0, 24}, scale == 2.0f ? disc : ground, "disc");
        // 20 pixels right of the bar's centre: past the 27-pixel bar at scale 1, inside the 54-pixel one at 2.
        expect_at(image, bar, {20, 0}, scale == 2.0f ? fill : ground, "bar");
        expect_at(image, bar, {-10, 0}, fill, "bar");
    }
}

TEST_F(RulerMap, HeroBarsOnlyFromZoomEight) {
    link.game.heroes = {make_hero(1, {5500, 5500}, HeroState::idle)};
    view.zoom = 7.9f;
    const Image image = draw();
    ASSERT_TRUE(image.ok);
    const float r = 4.0f / 7.9f;
    expect_at(image, {5.5f, 5.5f + r + 5 / 7.9f}, {-4, 0}, over_clear({0, 0, 0, 0}), "no hero bar");
}

TEST_F(RulerMap, PalaceAndTown) {
    World& w = link.game;
    w.kingdom.palace = {5500, 5500};
    w.kingdom.palace_hp = 0;
    w.kingdom.palace_max_hp = 0; // no maximum: an empty bar
    const Image image = draw();
    ASSERT_TRUE(image.ok);
    const glm::vec2 p(5.5f, 5.5f);
    expect_at(image, p, {0, 0}, over_clear({0.55f, 0.4f, 0.12f, 1}), "keep");
    expect_at(image, p, {12, 12}, over_clear({0.85f, 0.68f, 0.25f, 1}), "palace wall");
    const glm::vec4 town(0.35f, 0.4f, 0.25f, 0.18f);
    expect_at(image, p, {0, 22}, over_clear(town), "town ground");
    const glm::vec4 town_and_ring = glm::vec4(0.7f, 0.75f, 0.5f, 0.35f);
    const glm::vec3 base = glm::vec3(town) * town.a + glm::vec3(ClearColour) * (1 - town.a);
    const Rgb ring = render::test::to_rgb(
        glm::vec4(glm::vec3(town_and_ring) * town_and_ring.a + base * (1 - town_and_ring.a), 1));
    expect_at(image, p, {0, 29}, ring, "town ring over the town");
    expect_at(image, p, {0, 40}, over_clear({0, 0, 0, 0}), "outside the town");
    expect_at(image, {p.x, p.y + 1.5f + 1.0f}, {-20, 0}, over_clear({0, 0, 0, 0.75f}), "empty palace bar");
}

TEST_F(RulerMap, AnyDecodedWorldDraws) {
    World& w = link.game;
    w.rules.town_radius = INT32_MIN;
    w.kingdom.palace = {INT32_MAX, INT32_MIN};
    w.kingdom.palace_hp = INT32_MAX;
    w.kingdom.palace_max_hp = -5;
    Site far = make_site(0, static_cast<SiteKind>(-3), {INT32_MIN, INT32_MAX}, INT32_MAX);
    far.hp = INT32_MIN;
    far.max_hp = 1;
    Site huge = make_site(7, SiteKind::lair, {0, 0}, INT32_MIN);
    w.sites = {far, huge, far};
    w.heroes = {make_hero(0, {INT32_MAX, INT32_MAX}, static_cast<HeroState>(INT32_MIN), 0),
                make_hero(9, {INT32_MIN, 0}, HeroState::fighting, 7)};
    Bounty b;
    b.id = 3;
    b.target = 0;
    w.board.bounties = {b};
    for (float zoom : {1.5f, 60.0f}) {
        view.zoom = zoom;
        view.cam_x = 2.1e6f; // a camera sent to a hero at the edge of the world
        const Image image = draw();
        EXPECT_TRUE(image.ok);
    }
}

} // namespace
} // namespace vh::client
