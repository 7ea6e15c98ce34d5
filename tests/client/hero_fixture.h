#pragma once
// A hero view over a world the test writes: a real window, Vulkan context and
// mesh renderer (under Xvfb on lavapipe), a Dear ImGui context of its own for
// the panels (no backend: the test plays the window library's part), and a
// link that records the hero's commands.

#include <filesystem>
#include <limits>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>
#include <unistd.h>

#include "client/hero/world_view.h"
#include "client/link.h"
#include "client/imgui_items.h"
#include "client/ui_kit.h"
#include "render/meshes.h"
#include "render/window_fixture.h"
#include "support/recording_hero.h"

namespace vh::client {

// The tests' seam into the hero view, beyond the frame's calls: what they set
// up (the camera, the trees, animation sets and states, the clock, the panel
// in use and the panels' flags), the parts of a frame they draw on their own,
// and what they read back (which meshes the view uploaded for its shapes and
// models, so they can find what a frame drew with each, and where it put a hero).
struct WorldViewProbe : WorldView {
    using WorldView::WorldView;

    using WorldView::camera_eye;
    using WorldView::draw_hero;
    using WorldView::draw_labels;
    using WorldView::draw_monster;
    using WorldView::hero_position;
    using WorldView::my_hero;
    using WorldView::update_animations;

    using WorldView::bounty_board;
    using WorldView::chronicle_panel;
    using WorldView::controls_panel;
    using WorldView::hero_panel;
    using WorldView::objective_panel;
    using WorldView::place_panels;

    using WorldView::clock;
    using WorldView::outcome_dismissed;
    using WorldView::panels;
    using WorldView::show_help;

    using WorldView::aim;
    using WorldView::distance;
    using WorldView::facing;
    using WorldView::pitch;
    using WorldView::view_h;
    using WorldView::view_w;
    using WorldView::yaw;

    using WorldView::cone_mesh;
    using WorldView::cube_mesh;
    using WorldView::cylinder_mesh;
    using WorldView::sky_mesh;
    using WorldView::sphere_mesh;
    using WorldView::terrain_mesh;

    using WorldView::dragon_model;
    using WorldView::guild_model;
    using WorldView::guild_roof_model;
    using WorldView::knight_model;
    using WorldView::market_model;
    using WorldView::orc_model;
    using WorldView::smithy_model;
    using WorldView::smithy_roof_model;
    using WorldView::tavern_model;
    using WorldView::tavern_roof_model;
    using WorldView::tree_model;
    using WorldView::wall_model;

    using WorldView::anim_states;
    using WorldView::dragon_anim;
    using WorldView::hero_variants;
    using WorldView::knight_anim;
    using WorldView::lair_models;
    using WorldView::orc_anim;
    using WorldView::trees;
};

}  // namespace vh::client

namespace vh::client::testing {

using vh::test::RecordingHero;

struct NoRuler : RulerCommands {
    bool build(int32_t) override { return false; }
    int32_t post_bounty(int32_t, int32_t, int64_t, bool) override { return 0; }
    bool cancel_bounty(int32_t) override { return false; }
    void concede() override {}
};

struct HeroLink : Link {
    void update(double dt) override { updated += dt; }
    const World& world() const override { return game; }
    RulerCommands& ruler() override { return no_ruler; }
    HeroCommands& hero() override { return commands; }
    int32_t my_hero_id() const override { return me; }
    bool is_local() const override { return true; }
    int32_t speed() const override { return 1; }
    void set_speed(int32_t) override {}
    bool autopilot() const override { return false; }
    void set_autopilot(bool) override {}
    bool waiting_for_ruler() const override { return waiting; }
    std::string status_text() const override { return status; }

    World game;
    RecordingHero commands;
    NoRuler no_ruler;
    int32_t me = 1;
    bool waiting = false;
    std::string status;
    double updated = 0;
};

inline Hero make_hero(int32_t id, std::string name, Point pos) {
    Hero h;
    h.id = id;
    h.name = std::move(name);
    h.pos = pos;
    h.hp = 80;
    h.max_hp = 100;
    return h;
}

inline Site make_site(int32_t id, SiteKind kind, std::string name, Point pos, int32_t level = 1) {
    Site s;
    s.id = id;
    s.kind = kind;
    s.name = std::move(name);
    s.pos = pos;
    s.level = level;
    s.hp = 50;
    s.max_hp = 100;
    s.discovered = true;
    return s;
}

// The palace at the origin, the player's hero "Tester" (id 1) on it, the
// beast (site 1) asleep far to the east.
inline World small_world() {
    World w;
    w.kingdom.palace = Point{0, 0};
    w.kingdom.treasury = 500;
    w.heroes.push_back(make_hero(1, "Tester", Point{0, 0}));
    Site beast = make_site(1, SiteKind::beast, "the Ashen Wyrm", Point{90000, 0}, 1);
    beast.hp = 3000;
    beast.max_hp = 4000;
    w.sites.push_back(beast);
    w.objective = 1;
    return w;
}

// The instance of `all` placed nearest `p`: what a frame drew there, found by
// where it stands, whatever order the frame queued it in. None at all gives
// one placed nowhere, so every check of its place fails.
inline const render::MeshInstance& nearest(const std::vector<render::MeshInstance>& all, glm::vec3 p) {
    static const render::MeshInstance nowhere{glm::mat4(std::numeric_limits<float>::quiet_NaN())};
    const render::MeshInstance* best = &nowhere;
    float least = std::numeric_limits<float>::infinity();
    for (const render::MeshInstance& i : all) {
        const float d = glm::length(glm::vec3(i.model[3]) - p);
        if (d < least) {
            least = d;
            best = &i;
        }
    }
    return *best;
}

inline std::filesystem::path scratch_dir(const std::string& tag) {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    return std::filesystem::temp_directory_path() /
           ("vh_" + std::string(info->test_suite_name()) + "_" + info->name() + "_" + tag + "_" +
            std::to_string(::getpid()));
}

class HeroViewTest : public render::test::WindowTest {
protected:
    static constexpr float width = 1600.0f;
    static constexpr float height = 900.0f;

    HeroLink link;
    std::unique_ptr<render::Meshes> meshes;
    std::unique_ptr<WorldViewProbe> view;
    std::string construction_output;

    void SetUp() override {
        WindowTest::SetUp();
        if (HasFatalFailure())
            return;
        meshes = std::make_unique<render::Meshes>(*context_, renderer_->targets());
        testing::start_imgui(ImVec2(width, height));
        link.game = small_world();
    }

    void TearDown() override {
        view.reset();
        meshes.reset();
        if (ImGui::GetCurrentContext())
            ImGui::DestroyContext();
        kingdom_radius = 12.0f;
        WindowTest::TearDown();
    }

    // Builds the view over the world as it stands, keeping its console lines.
    void make_view(const std::filesystem::path& model_dir) {
        ::testing::internal::CaptureStdout();
        view = std::make_unique<WorldViewProbe>(&link, *meshes, model_dir);
        construction_output = ::testing::internal::GetCapturedStdout();
    }

    const std::vector<render::MeshInstance>& instances(uint32_t mesh) const {
        static const std::vector<render::MeshInstance> none;
        const auto& all = meshes->scene().instances();
        return mesh < all.size() ? all[mesh] : none;
    }

    // One Dear ImGui frame of the view's labels and panels, in the order the
    // view draws them, with the mouse at `mouse`; gives the text the panels
    // drew. Dear ImGui ends a log at the end of each window, so each panel is
    // logged on its own, through the clipboard hook.
    std::string hud_frame(ImVec2 mouse = ImVec2(width / 2, height / 2)) {
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = mouse;
        std::string text;
        io.ClipboardUserData = &text;
        io.SetClipboardTextFn = [](void* user, const char* logged) { static_cast<std::string*>(user)->append(logged); };
        ImGui::NewFrame();
        view->view_w = io.DisplaySize.x;
        view->view_h = io.DisplaySize.y;
        view->place_panels();
        view->draw_labels();
        for (void (WorldView::*panel)() : {&WorldViewProbe::hero_panel, &WorldViewProbe::objective_panel,
                                           &WorldViewProbe::controls_panel, &WorldViewProbe::bounty_board,
                                           &WorldViewProbe::chronicle_panel}) {
            ImGui::LogToClipboard();
            (view.get()->*panel)();
        }
        ImGui::Render();
        io.MouseWheel = 0.0f;
        io.ClipboardUserData = nullptr;
        io.SetClipboardTextFn = nullptr;
        return text;
    }
    std::string settled_hud() {
        hud_frame();
        hud_frame();
        return hud_frame();
    }
    void click(ImVec2 at) {
        hud_frame(at);
        ImGui::GetIO().MouseDown[0] = true;
        hud_frame(at);
        ImGui::GetIO().MouseDown[0] = false;
        hud_frame(at);
    }

    // Where the item `label` (under the id path `scope` in window `window`)
    // sits: scans down the window at the fraction `across` of its width.
    using Scope = ItemScope;
    bool find_item(const char* window, const Scope& scope, const char* label, ImVec2& at, float across) {
        return find_hovered(window, scope, label, across, [this](ImVec2 mouse) { hud_frame(mouse); }, at);
    }
    bool click_item(const char* window, const Scope& scope, const char* label, float across = 0.5f) {
        ImVec2 at;
        if (!find_item(window, scope, label, at, across))
            return false;
        click(at);
        return true;
    }
};

}  // namespace vh::client::testing
