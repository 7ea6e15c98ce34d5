#pragma once
// A ruler's view over a world the test writes, driven frame by frame through a
// Dear ImGui context of its own (no window, no renderer): the test sets the
// mouse and the keys as the window library would, and reads what the view did.

#include <cmath>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "client/imgui_items.h"
#include "client/link.h"
#include "client/ruler_view.h"
#include "client/ui_kit.h"

namespace vh::client::testing {

struct PostCall {
    int32_t kind, target;
    int64_t reward;
    bool objective;
};

// Records the ruler's commands; the world changes only where the test says.
struct RecordingRuler : RulerCommands {
    bool build(int32_t kind) override {
        builds.push_back(kind);
        return true;
    }
    int32_t post_bounty(int32_t kind, int32_t target, int64_t reward, bool objective) override {
        posts.push_back({kind, target, reward, objective});
        return 1;
    }
    bool cancel_bounty(int32_t id) override {
        cancels.push_back(id);
        return true;
    }
    void concede() override { ++concessions; }

    std::vector<int32_t> builds;
    std::vector<PostCall> posts;
    std::vector<int32_t> cancels;
    int concessions = 0;
};

struct NoHero : HeroCommands {
    void set_input(const HeroInput&) override {}
    bool sign_on(int32_t) override { return false; }
    void leave_bounty() override {}
    bool buy_gear() override { return false; }
};

struct TestLink : Link {
    void update(double dt) override { updated += dt; }
    const World& world() const override { return game; }
    RulerCommands& ruler() override { return commands; }
    HeroCommands& hero() override { return no_hero; }
    int32_t my_hero_id() const override { return 0; }
    bool is_local() const override { return local; }
    int32_t speed() const override { return speed_value; }
    void set_speed(int32_t s) override { speed_value = s; }
    bool autopilot() const override { return autopilot_on; }
    void set_autopilot(bool on) override { autopilot_on = on; }
    bool waiting_for_ruler() const override { return waiting; }
    std::string status_text() const override { return status; }

    World game;
    RecordingRuler commands;
    NoHero no_hero;
    bool local = true;
    int32_t speed_value = 1;
    bool autopilot_on = false;
    bool waiting = false;
    std::string status;
    double updated = 0;
};

inline Site make_site(int32_t id, SiteKind kind, Point pos, int32_t level = 1) {
    Site s;
    s.id = id;
    s.kind = kind;
    s.name = "Site " + std::to_string(id);
    s.pos = pos;
    s.level = level;
    s.hp = 50;
    s.max_hp = 100;
    s.alive = true;
    s.discovered = true;
    return s;
}

class RulerFrames : public ::testing::Test {
protected:
    static constexpr float width = 1600.0f;
    static constexpr float height = 900.0f;

    void SetUp() override {
        testing::start_imgui(ImVec2(width, height));
        link.game.kingdom.treasury = 1000;
        link.game.kingdom.palace_hp = 500;
        link.game.kingdom.palace_max_hp = 500;
    }
    void TearDown() override { ImGui::DestroyContext(); }

    // One frame with the mouse at `mouse`; the two settle frames let windows appear and size themselves.
    void frame(ImVec2 mouse = ImVec2(width / 2, height / 2)) {
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = mouse;
        ImGui::NewFrame();
        view.draw_hud();
        ImGui::Render();
        io.MouseWheel = 0.0f;
    }
    void settle() {
        frame();
        frame();
    }
    void click(ImVec2 at, int button = 0) {
        frame(at); // hover first, as a real pointer does
        ImGui::GetIO().MouseDown[button] = true;
        frame(at);
        ImGui::GetIO().MouseDown[button] = false;
        frame(at);
    }
    void press_key(int key) {
        ImGui::GetIO().KeysDown[key] = true;
        frame();
        ImGui::GetIO().KeysDown[key] = false;
        frame();
    }

    // The screen point of a map point under the view's current camera.
    ImVec2 screen_of(Point p) const {
        const glm::vec2 s = map_to_screen(view, to_map(p));
        return ImVec2(s.x, s.y);
    }

    // Where the item `label` (under the id path `scope` inside window `window`)
    // sits: scans the window at the fraction `across` of its width, top to bottom.
    using Scope = ItemScope;
    bool find_item(const char* window, const Scope& scope, const char* label, ImVec2& at, float across = 0.5f) {
        return find_hovered(window, scope, label, across, [this](ImVec2 mouse) { frame(mouse); }, at);
    }
    // Clicks the item and tells whether it was found.
    bool click_item(const char* window, const Scope& scope, const char* label, float across = 0.5f) {
        ImVec2 at;
        if (!find_item(window, scope, label, at, across)) return false;
        click(at);
        return true;
    }

    TestLink link;
    RulerView view{&link};
};

} // namespace vh::client::testing
