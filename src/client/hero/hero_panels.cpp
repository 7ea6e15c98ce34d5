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

// Fonts are null until the first build; Dear ImGui's default stands in.
ImFont* font_or_default(ImFont* font) { return font ? font : ImGui::GetFont(); }

constexpr float NeverScrolls = 1.0e6f;
// The controls scroll rather than fold, down to their heading and two rows.
constexpr float ControlsLeastHeight = 120.0f;

constexpr const char* NoBountyText = "None yet. Pick one from the bounty board.";
constexpr const char* PausedText = "Paused: waiting for the ruler to (re)join.";

// The help rows: keys and what they do.
constexpr const char* HelpRows[5][2] = {{"WASD", "Move"},
                                        {"Left mouse, F", "Attack what's in reach"},
                                        {"Right-drag, Q/E", "Turn the camera"},
                                        {"Wheel", "Zoom"},
                                        {"Ctrl + / -", "Text size"}};

float text_width(ImFont* font, const char* text) {
    font = font_or_default(font);
    return font->CalcTextSizeA(font->FontSize, FLT_MAX, 0.0f, text).x;
}

// Where the help rows' actions start, from the panel's left edge: 6.5 font
// sizes in, or past the widest key where the bold face runs wider, so the two
// columns never overlap.
float help_action_x() {
    float widest_key = 0.0f;
    for (const auto& row : HelpRows) widest_key = std::max(widest_key, text_width(fonts().bold, row[0]));
    const ImGuiStyle& style = ImGui::GetStyle();
    return std::max(6.5f * ImGui::GetFontSize(), style.WindowPadding.x + widest_key + style.ItemSpacing.x);
}

// The rows of the hero panel and of the controls that keep to one line where
// they can: the hint without a bounty, and each help row's key and action.
float hero_line_width() { return text_width(fonts().regular, NoBountyText); }
float controls_line_width() {
    float widest_action = 0.0f;
    for (const auto& row : HelpRows) widest_action = std::max(widest_action, text_width(fonts().regular, row[1]));
    return help_action_x() - ImGui::GetStyle().WindowPadding.x + widest_action;
}

// Where the screen is too full for the banner at its size, it is drawn
// smaller, down to this share of it.
constexpr float SmallestBanner = 0.45f;

// The banner at `size` times its size where nothing is in the way: centred,
// its first line at a third of the height.
DeathBanner banner_at_rest(float view_w, float view_h, const std::string& countdown, float size) {
    const float s = ui_scale() * size;
    ImFont* title = font_or_default(fonts().title);
    ImFont* bold = font_or_default(fonts().bold);
    const float title_px = title->FontSize * size;
    const float bold_px = bold->FontSize * size;
    DeathBanner banner;
    banner.size = size;
    banner.y = view_h * 0.32f;
    banner.y2 = banner.y + 1.2f * title_px;
    banner.centre_x = view_w / 2.0f;
    banner.countdown = countdown;
    const float wide = std::max(title->CalcTextSizeA(title_px, FLT_MAX, 0.0f, "You have fallen").x,
                                bold->CalcTextSizeA(bold_px, FLT_MAX, 0.0f, countdown.c_str()).x);
    banner.min = {(view_w - wide) / 2.0f - 18.0f * s, banner.y - 10.0f * s};
    // Without a countdown the backing ends under the first line.
    const float bottom = countdown.empty() ? banner.y + title_px : banner.y2 + bold_px;
    banner.max = {(view_w + wide) / 2.0f + 20.0f * s, bottom + 12.0f * s};
    return banner;
}

// One line of the banner centred on `centre_x`, with its shadow.
void banner_line(ImDrawList* list, ImFont* font, float px, float centre_x, float s, float y, const std::string& text,
                 ImU32 colour) {
    font = font_or_default(font);
    const ImVec2 size = font->CalcTextSizeA(px, FLT_MAX, 0.0f, text.c_str());
    const float x = centre_x - size.x / 2.0f;
    list->AddText(font, px, ImVec2(x + 2.0f * s, y + 2.0f * s), colour::TextShadow, text.c_str());
    list->AddText(font, px, ImVec2(x, y), colour, text.c_str());
}

}  // namespace

std::vector<PanelSpec> hero_panel_specs() {
    return {
        {"##hero", PanelAnchor::top_left, 330.0f, 0.0f, 150.0f, "Hero", hero_line_width},
        {"##bounties", PanelAnchor::top_right, 460.0f, 0.0f, 160.0f, "Bounty board"},
        {"##objective", PanelAnchor::top_centre, 420.0f, 0.0f, NeverScrolls, "Objective"},
        {"##controls", PanelAnchor::bottom_left, 330.0f, 0.0f, ControlsLeastHeight, "Controls", controls_line_width},
        {"##chronicle", PanelAnchor::bottom_right, 480.0f, 250.0f, 250.0f, "Chronicle"},
    };
}

const char* compass_word(glm::vec2 direction) {
    static constexpr const char* words[8] = {"E", "NE", "N", "NW", "W", "SW", "S", "SE"};
    const float a = std::atan2(direction.y, direction.x);
    const long n = std::lround(a / (std::numbers::pi_v<float> / 4.0f));
    return words[((n % 8) + 8) % 8];
}

Heading heading_to(Point from, Point to) {
    const float dx = (static_cast<float>(to.x) - static_cast<float>(from.x)) / MilliTilesPerTile;
    const float dy = (static_cast<float>(to.y) - static_cast<float>(from.y)) / MilliTilesPerTile;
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
    banner_line(list, font, font_or_default(font)->FontSize, width / 2.0f, s, y, text, colour);
}

DeathBanner death_banner(float view_w, float view_h, const std::string& countdown) {
    // The panels hold their places (the view's deck leaves room for the banner at
    // its smallest): one in the way moves the banner to the nearest free place,
    // and where none holds it whole, it is drawn smaller.
    const std::vector<ScreenRect>& panels = last_frame_panels();
    const float m = panel_margin();
    for (float size = 1.0f; size >= SmallestBanner - 0.01f; size *= 0.85f) {
        DeathBanner banner = banner_at_rest(view_w, view_h, countdown, size);
        const ScreenRect box{ImVec2(banner.min.x, banner.min.y), ImVec2(banner.max.x, banner.max.y)};
        if (std::all_of(panels.begin(), panels.end(), [&](const ScreenRect& p) { return apart(box, p, m); }))
            return banner;
        ImVec2 at;
        if (!free_place(ImVec2(box.max.x - box.min.x, box.max.y - box.min.y), box.min, panels,
                        ImVec2(view_w, view_h), m, at))
            continue;
        const glm::vec2 shift(at.x - box.min.x, at.y - box.min.y);
        banner.y += shift.y;
        banner.y2 += shift.y;
        banner.centre_x += shift.x;
        banner.min += shift;
        banner.max += shift;
        return banner;
    }
    return banner_at_rest(view_w, view_h, countdown, 1.0f);
}

void WorldView::place_panels() {
    const World& world = link->world();
    const Hero& h = my_hero();
    // Room for the own hero and, while it lies dead, for the banner at its smallest.
    std::vector<KeepClear> keep{hero_clearance()};
    if (h.state == HeroState::dead) {
        const DeathBanner rest = banner_at_rest(view_w, view_h, respawn_line(world, h), SmallestBanner);
        keep.push_back(
            KeepClear{ImVec2(rest.max.x - rest.min.x, rest.max.y - rest.min.y), ImVec2(rest.min.x, rest.min.y)});
    }
    const ImVec2 hero_at = keep.front().at;
    panels.keep_clear(std::move(keep));
    // Folded, the objective panel still says that the game is paused or out of reach.
    std::vector<PanelNotice> notices;
    if (link->waiting_for_ruler()) notices.push_back({PausedText, colour::Gold});
    if (const std::string status = link->status_text(); !status.empty())
        notices.push_back({connection_text(status), colour::Warning});
    panels.set_notices(hero_panel::Objective, std::move(notices));
    // The camera aims where the panels leave the hero room.
    const ImVec2 free = panels.kept(0);
    aim = glm::vec2(free.x - hero_at.x, free.y - hero_at.y);
}

void WorldView::hero_panel() {
    const Hero& h = my_hero();
    if (panels.begin(hero_panel::Hero, h.name))
        hero_panel_contents();
    death_banners();
}

void WorldView::hero_panel_contents() {
    const World& world = link->world();
    const Hero& h = my_hero();

    char caption[48];
    std::snprintf(caption, sizeof caption, "%d / %d", h.hp, h.max_hp);
    progress_bar(bar_fraction(h.hp, h.max_hp), caption, colour::HealthBar, 0.0f);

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
    // A completed or cancelled bounty is the hero's no more, though its record
    // holds it until the next tick (for good once a victory ends the game).
    const Bounty* bounty = h.bounty != 0 ? world.board.find(h.bounty) : nullptr;
    if (bounty && bounty->status != BountyStatus::open)
        bounty = nullptr;
    if (bounty) {
        ImGui::PushFont(fonts().bold);
        ImGui::TextWrapped("%s", bounty->title.c_str());
        ImGui::PopFont();
        ImGui::TextColored(colour::Gold, "%lld gold", static_cast<long long>(bounty->reward));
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
        hint_text(NoBountyText);
    }
    panels.end(hero_panel::Hero);
}

void WorldView::death_banners() {
    const World& world = link->world();
    const Hero& h = my_hero();
    if (h.state != HeroState::dead)
        return;
    const float s = ui_scale();
    // Under every window, over the scene; the world labels keep off the backing.
    ImDrawList* list = ImGui::GetBackgroundDrawList();
    const DeathBanner banner = death_banner(view_w, view_h, respawn_line(world, h));
    list->AddRectFilled(ImVec2(banner.min.x, banner.min.y), ImVec2(banner.max.x, banner.max.y), colour::BannerBacking,
                        6.0f * s);
    ImFont* title = font_or_default(fonts().title);
    ImFont* bold = font_or_default(fonts().bold);
    const float shadow = s * banner.size;
    banner_line(list, title, title->FontSize * banner.size, banner.centre_x, shadow, banner.y, "You have fallen",
                colour::FallenBanner);
    if (!banner.countdown.empty())
        banner_line(list, bold, bold->FontSize * banner.size, banner.centre_x, shadow, banner.y2, banner.countdown,
                    colour::RespawnBanner);
}

void WorldView::objective_panel() {
    const World& world = link->world();
    vh::client::objective_panel(world, panels, hero_panel::Objective, HeroObjectiveWords, [this](const Site*) {
        if (panels.notices_on_top(hero_panel::Objective)) return;
        if (link->waiting_for_ruler()) {
            ImGui::PushTextWrapPos(0.0f);
            ImGui::TextColored(colour::Gold, "%s", PausedText);
            ImGui::PopTextWrapPos();
        }
        connection_line(link->status_text());
    });
}

void WorldView::controls_panel() {
    if (ImGui::IsKeyPressed(GLFW_KEY_H, false) && !ImGui::GetIO().WantCaptureKeyboard)
        show_help = !show_help;
    if (!panels.begin(hero_panel::Controls, ""))
        return;
    if (show_help) {
        section_heading("Controls");
        // An action too long for what is left of a narrowed panel wraps instead of being cut off.
        const float action_x = help_action_x();
        for (const auto& row : HelpRows) {
            ImGui::PushFont(fonts().bold);
            ImGui::TextColored(colour::Gold, "%s", row[0]);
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
    // Shortened beside the panel in use, it shows its end, so its buttons stay in
    // sight, until the player scrolls it up. In use, it starts at its top, where
    // it tells what the folded panels hold on the link.
    const bool in_use = panels.in_use() == hero_panel::Controls;
    const float scroll = ImGui::GetScrollY();
    const bool follow = !in_use && ((controls_scroll.following && scroll >= controls_scroll.left - 0.5f) ||
                                    scroll >= ImGui::GetScrollMaxY() - 0.5f);
    if (follow) ImGui::SetScrollY(ImGui::GetScrollMaxY());
    controls_scroll = {follow || in_use, follow ? ImGui::GetScrollMaxY() : scroll};
    panels.end(hero_panel::Controls);
}

void WorldView::bounty_board() {
    const World& world = link->world();
    const Hero& h = my_hero();
    const float s = ui_scale();
    if (!panels.begin(hero_panel::Bounties, "Bounty board"))
        return;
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
                ImGui::TextColored(colour::ObjectiveTitle, "%s", bounty.title.c_str());
            else
                ImGui::TextUnformatted(bounty.title.c_str());
            ImGui::PopFont();
            const Heading heading = heading_to(h.pos, target->pos);
            ImGui::TextDisabled("%s %d tiles  -  %d on it  -  hp %d", heading.word, heading.tiles,
                                bounty.active_count(), std::max(0, target->hp));
            ImGui::PopTextWrapPos();
            ImGui::TableNextColumn();
            ImGui::PushFont(fonts().bold);
            ImGui::TextColored(colour::Gold, "%lld", static_cast<long long>(bounty.reward));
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
    panels.end(hero_panel::Bounties);
}

void WorldView::chronicle_panel() {
    const World& world = link->world();
    client::chronicle_panel(world, panels, hero_panel::Chronicle, chronicle_layout, chronicle_first(world.log.size()));
}

}  // namespace vh::client
