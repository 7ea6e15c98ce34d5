// The hero player's panels: the hero, the objective, the controls, the bounty
// board and the chronicle, with the death banners. They keep no state of their
// own and act only through the link's hero commands.

#include "client/hero/hero_panels.h"

#include <algorithm>
#include <cctype>
#include <cfloat>
#include <cstdint>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <string_view>
#include <vector>

#include <imgui.h>
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include "client/game_time.h"
#include "client/hero/world_view.h"
#include "client/ui_kit.h"

namespace vh::client {
namespace {

const ImVec4 hero_bar_colour{0.72f, 0.17f, 0.16f, 1.0f};
const ImVec4 gold{0.86f, 0.70f, 0.36f, 1.0f};
const ImVec4 objective_pink{1.0f, 0.55f, 0.9f, 1.0f};
constexpr ImU32 fallen_colour = IM_COL32(240, 100, 90, 255);
constexpr ImU32 countdown_banner_colour = IM_COL32(240, 228, 200, 255);
constexpr ImU32 banner_backing_colour = IM_COL32(20, 14, 9, 205);

// Fonts are null until the first build; Dear ImGui's default stands in.
ImFont* font_or_default(ImFont* font) { return font ? font : ImGui::GetFont(); }

static_assert(row_room(bounty_board_width, objective_panel_width) <= room_width);
static_assert(hero_panel_width <= bounty_board_width);
static_assert(hero_panel_width + chronicle_width + 3 * 12.0f <= room_width);

}  // namespace

const char* compass_word(glm::vec2 direction) {
    static constexpr const char* words[8] = {"E", "NE", "N", "NW", "W", "SW", "S", "SE"};
    const float a = std::atan2(direction.y, direction.x);
    const long n = std::lround(a / (std::numbers::pi_v<float> / 4.0f));
    return words[((n % 8) + 8) % 8];
}

Heading heading_to(Point from, Point to) {
    const float dx = (static_cast<float>(to.x) - static_cast<float>(from.x)) / milli_tiles_per_tile;
    const float dy = (static_cast<float>(to.y) - static_cast<float>(from.y)) / milli_tiles_per_tile;
    return Heading{compass_word({dx, dy}), static_cast<int32_t>(std::sqrt(dx * dx + dy * dy))};
}

GearOffer gear_offer(const World& world, const Hero& hero) {
    GearOffer offer;
    // In 64 bits: a hostile mirror may hold any level.
    const int64_t cap = int64_t{world.kingdom.smithy_level} * world.rules.gear_per_smithy;
    if (hero.gear < cap) {
        offer.offered = true;
        offer.enabled = world.can_buy_gear(hero);
        offer.town_hint = !world.in_town(hero.pos);
        offer.text = "Buy gear " + std::to_string(int64_t{hero.gear} + 1) + "  (" +
                     std::to_string(world.gear_price(hero)) + " gold)";
    } else {
        offer.text = "The smithy can't make better gear yet (cap " + std::to_string(cap) + ").";
    }
    return offer;
}

std::string activity_word(HeroState state) {
    std::string word = hero_state_name(state);
    if (!word.empty())
        word[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(word[0])));
    return word;
}

std::string respawn_text(int64_t ticks_left) {
    const int64_t r = std::max<int64_t>(0, ticks_left);
    return "Back on your feet at the palace in " + std::to_string(r / TicksPerSecond + 1) + " s";
}

std::string respawn_line(const World& world, const Hero& hero) {
    if (world.outcome != Outcome::running)
        return {};
    return respawn_text(ticks_until(hero.respawn_at, world.tick));
}

void banner_text(ImDrawList* list, ImFont* font, float width, float s, float y, const std::string& text,
                 ImU32 colour) {
    font = font_or_default(font);
    const ImVec2 size = font->CalcTextSizeA(font->FontSize, FLT_MAX, 0.0f, text.c_str());
    const float x = (width - size.x) / 2.0f;
    list->AddText(font, font->FontSize, ImVec2(x + 2.0f * s, y + 2.0f * s), IM_COL32(0, 0, 0, 220), text.c_str());
    list->AddText(font, font->FontSize, ImVec2(x, y), colour, text.c_str());
}

DeathBanner death_banner(float view_w, float view_h, const std::string& countdown) {
    const float s = ui_scale();
    ImFont* title = font_or_default(fonts().title);
    ImFont* bold = font_or_default(fonts().bold);
    DeathBanner banner;
    banner.y = view_h * 0.32f;
    banner.y2 = banner.y + 1.2f * title->FontSize;
    banner.countdown = countdown;
    const float wide = std::max(title->CalcTextSizeA(title->FontSize, FLT_MAX, 0.0f, "You have fallen").x,
                                bold->CalcTextSizeA(bold->FontSize, FLT_MAX, 0.0f, countdown.c_str()).x);
    banner.min = {(view_w - wide) / 2.0f - 18.0f * s, banner.y - 10.0f * s};
    // Without a countdown the backing ends under the first line.
    const float bottom = countdown.empty() ? banner.y + title->FontSize : banner.y2 + bold->FontSize;
    banner.max = {(view_w + wide) / 2.0f + 20.0f * s, bottom + 12.0f * s};
    return banner;
}

void WorldView::hero_panel() {
    const World& world = link->world();
    const Hero& h = my_hero();
    const float s = ui_scale();
    const float m = panel_margin();
    // Above the controls panel: where both cannot fit, this one scrolls.
    const float limit = (controls_top > 0.0f ? controls_top : view_h) - 2.0f * m;
    begin_panel("##hero", h.name, ImVec2(m, m), ImVec2(0.0f, 0.0f), hero_panel_width * s, 0.0f,
                std::max(limit, 100.0f * s));

    char caption[48];
    std::snprintf(caption, sizeof caption, "%d / %d", h.hp, h.max_hp);
    progress_bar(bar_fraction(h.hp, h.max_hp), caption, hero_bar_colour, 0.0f);

    ImGui::Spacing();
    const float c = ImGui::GetContentRegionAvail().x / 3.0f;
    const float x0 = ImGui::GetCursorPosX();
    const std::string columns[3][2] = {{"Gold", std::to_string(h.gold)},
                                       {"Gear", std::to_string(h.gear)},
                                       {"Doing", activity_word(h.state)}};
    for (int i = 0; i < 3; ++i) {
        if (i > 0)
            ImGui::SameLine(x0 + c * static_cast<float>(i));
        ImGui::BeginGroup();
        ImGui::TextDisabled("%s", columns[i][0].c_str());
        ImGui::PushFont(fonts().bold);
        ImGui::TextUnformatted(columns[i][1].c_str());
        ImGui::PopFont();
        ImGui::EndGroup();
    }

    ImGui::Spacing();
    const GearOffer offer = gear_offer(world, h);
    if (offer.offered) {
        ImGui::BeginDisabled(!offer.enabled || world.outcome != Outcome::running);
        if (hud_button(offer.text.c_str(), -1.0f))
            link->hero().buy_gear();
        ImGui::EndDisabled();
        if (offer.town_hint)
            hint_text("Gear is sold in town.");
    } else {
        hint_text(offer.text);
    }

    section_heading("Your bounty");
    const Bounty* bounty = h.bounty != 0 ? world.board.find(h.bounty) : nullptr;
    if (bounty) {
        ImGui::PushFont(fonts().bold);
        ImGui::TextWrapped("%s", bounty->title.c_str());
        ImGui::PopFont();
        ImGui::TextColored(gold, "%lld gold", static_cast<long long>(bounty->reward));
        if (const Site* target = world.find_site(bounty->target)) {
            const Heading heading = heading_to(h.pos, target->pos);
            ImGui::SameLine();
            ImGui::Text("   %s, %d tiles", heading.word, heading.tiles);
        }
        if (const Participant* me = bounty->find_participant(my_hero_id))
            ImGui::TextDisabled("Your contribution: %lld", static_cast<long long>(me->damage));
        if (ImGui::Button("Leave bounty", ImVec2(-1.0f, 0.0f)))
            link->hero().leave_bounty();
    } else {
        hint_text("None yet. Pick one from the bounty board.");
    }
    end_panel();

    if (h.state == HeroState::dead) {
        // Under every window, over the scene; the world labels keep off the backing.
        ImDrawList* list = ImGui::GetBackgroundDrawList();
        const DeathBanner banner = death_banner(view_w, view_h, respawn_line(world, h));
        list->AddRectFilled(ImVec2(banner.min.x, banner.min.y), ImVec2(banner.max.x, banner.max.y),
                            banner_backing_colour, 6.0f * s);
        banner_text(list, font_or_default(fonts().title), view_w, s, banner.y, "You have fallen", fallen_colour);
        if (!banner.countdown.empty())
            banner_text(list, font_or_default(fonts().bold), view_w, s, banner.y2, banner.countdown,
                        countdown_banner_colour);
    }
}

void WorldView::objective_panel() {
    const World& world = link->world();
    vh::client::objective_panel(world, view_w, hero_objective_words, [this](const Site*) {
        if (link->waiting_for_ruler())
            ImGui::TextColored(gold, "Paused: waiting for the ruler to (re)join.");
        connection_line(link->status_text());
    });
}

void WorldView::controls_panel() {
    if (ImGui::IsKeyPressed(GLFW_KEY_H, false) && !ImGui::GetIO().WantCaptureKeyboard)
        show_help = !show_help;
    const float s = ui_scale();
    const float m = panel_margin();
    begin_panel("##controls", "", ImVec2(m, view_h - m), ImVec2(0.0f, 1.0f), hero_panel_width * s, 0.0f, 0.0f);
    controls_top = ImGui::GetWindowPos().y;
    if (show_help) {
        section_heading("Controls");
        static constexpr const char* rows[5][2] = {{"WASD", "Move"},
                                                   {"Left mouse, F", "Attack what's in reach"},
                                                   {"Right-drag, Q/E", "Turn the camera"},
                                                   {"Wheel", "Zoom"},
                                                   {"Ctrl + / -", "Text size"}};
        // The actions start 6.5 font sizes in, or past the widest key where the
        // bold face runs wider, so the two columns never overlap; an action too
        // long for what is left of the panel wraps instead of being cut off.
        float widest_key = 0.0f;
        ImGui::PushFont(fonts().bold);
        for (const auto& row : rows)
            widest_key = std::max(widest_key, ImGui::CalcTextSize(row[0]).x);
        ImGui::PopFont();
        const float action_x = std::max(6.5f * ImGui::GetFontSize(),
                                        ImGui::GetCursorPosX() + widest_key + ImGui::GetStyle().ItemSpacing.x);
        for (const auto& row : rows) {
            ImGui::PushFont(fonts().bold);
            ImGui::TextColored(gold, "%s", row[0]);
            ImGui::PopFont();
            ImGui::SameLine(action_x);
            ImGui::TextWrapped("%s", row[1]);
        }
        hint_text("You heal in town.");
        ImGui::Spacing();
    }
    const float w = (ImGui::GetContentRegionAvail().x - ImGui::GetStyle().ItemSpacing.x) / 2.0f;
    if (ImGui::Button(show_help ? "Hide help (H)" : "Help (H)", ImVec2(w, 0.0f)))
        show_help = !show_help;
    ImGui::SameLine();
    if (ImGui::Button("Leave game", ImVec2(w, 0.0f)))
        leave = true;
    end_panel();
}

void WorldView::bounty_board() {
    const World& world = link->world();
    const Hero& h = my_hero();
    const float s = ui_scale();
    const float m = panel_margin();
    begin_panel("##bounties", "Bounty board", ImVec2(view_w - m, m), ImVec2(1.0f, 0.0f), bounty_board_width * s,
                0.0f, view_h - 300.0f * s - 3.0f * m);
    int rows = 0;
    if (ImGui::BeginTable("bounties", 3,
                          ImGuiTableFlags_RowBg | ImGuiTableFlags_SizingStretchProp | ImGuiTableFlags_PadOuterX)) {
        ImGui::TableSetupColumn("Bounty", ImGuiTableColumnFlags_WidthStretch, 3.0f);
        ImGui::TableSetupColumn("Gold", ImGuiTableColumnFlags_WidthFixed, 70.0f * s);
        ImGui::TableSetupColumn("", ImGuiTableColumnFlags_WidthFixed, 90.0f * s);
        for (const Bounty& bounty : world.board.bounties) {
            if (bounty.status != BountyStatus::open)
                continue;
            const Site* target = world.find_site(bounty.target);
            if (!target)
                continue;
            ++rows;
            ImGui::PushID(bounty.id);
            ImGui::TableNextRow();
            ImGui::TableNextColumn();
            // Both lines wrap at the column's edge: cut, a number would read as another.
            ImGui::PushTextWrapPos(0.0f);
            ImGui::PushFont(fonts().bold);
            if (bounty.objective)
                ImGui::TextColored(objective_pink, "%s", bounty.title.c_str());
            else
                ImGui::TextUnformatted(bounty.title.c_str());
            ImGui::PopFont();
            const Heading heading = heading_to(h.pos, target->pos);
            ImGui::TextDisabled("%s %d tiles  -  %d on it  -  hp %d", heading.word, heading.tiles,
                                bounty.active_count(), std::max(0, target->hp));
            ImGui::PopTextWrapPos();
            ImGui::TableNextColumn();
            ImGui::PushFont(fonts().bold);
            ImGui::TextColored(gold, "%lld", static_cast<long long>(bounty.reward));
            ImGui::PopFont();
            ImGui::TableNextColumn();
            if (h.bounty != 0 && h.bounty == bounty.id) {
                if (ImGui::Button("Leave", ImVec2(-1.0f, 0.0f)))
                    link->hero().leave_bounty();
            } else {
                ImGui::BeginDisabled(h.state == HeroState::dead || world.outcome != Outcome::running);
                if (ImGui::Button("Sign on", ImVec2(-1.0f, 0.0f)))
                    link->hero().sign_on(bounty.id);
                ImGui::EndDisabled();
            }
            ImGui::PopID();
        }
        ImGui::EndTable();
    }
    if (rows == 0)
        hint_text("No bounties posted right now.");
    ImGui::Spacing();
    hint_text("Rewards are split: one third evenly among everyone who helped, two thirds by damage dealt.");
    end_panel();
}

void WorldView::chronicle_panel() {
    const World& world = link->world();
    const float s = ui_scale();
    const float m = panel_margin();
    begin_panel("##chronicle", "Chronicle", ImVec2(view_w - m, view_h - m), ImVec2(1.0f, 1.0f), chronicle_width * s,
                chronicle_height * s, 0.0f);
    chronicle_list(chronicle_layout, world.log, chronicle_first(world.log.size()));
    end_panel();
}

}  // namespace vh::client
