// The ruler's panels over the map.

#include <algorithm>
#include <cfloat>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "client/game_time.h"
#include "client/link.h"
#include "client/ruler_view.h"
#include "client/shared_panels.h"
#include "client/ui_kit.h"

namespace vh::client {

namespace {

long long ll(int64_t v) { return static_cast<long long>(v); }

void push_font(ImFont* font) { ImGui::PushFont(font ? font : ImGui::GetFont()); }

const char* kind_word(const Site& site) {
    switch (site.kind) {
    case SiteKind::lair: return "Lair";
    case SiteKind::group:
        if (site.role == GroupRole::guard) return "Lair guard";
        if (site.role == GroupRole::prowler) return "Prowler";
        return "Raiding party";
    case SiteKind::beast: return "The objective";
    }
    return "";
}

struct BuildRow {
    BuildingKind kind;
    const char* label;
    int32_t Kingdom::*count;
};

// The least height a panel scrolls in before it folds, at scale 1: its title
// and a few rows. The heroes table keeps its header and two rows.
constexpr float LeastHeight = 160.0f;
constexpr float HeroesLeastHeight = 170.0f;
constexpr float NeverScrolls = 1.0e6f;

// Commands cannot reach the game while the connection is lost: their buttons
// wait for it and say so.
void unreachable_notice() {
    ImGui::PushTextWrapPos(0.0f);
    ImGui::TextColored(colour::Warning, "Commands wait until the connection is back.");
    ImGui::PopTextWrapPos();
}

// The width of the heroes table's name column: every name whole where the
// bounty titles leave room, else the room they don't need, and at least half
// of what both share. Names wider than that wrap, so no two rows read alike.
float name_column_width(float names, float titles, float room) {
    if (names + titles <= room) return names;
    return std::min(names, std::max(room - titles, 0.5f * room));
}

float text_width(std::string_view text) { return ImGui::CalcTextSize(text.data(), text.data() + text.size()).x; }

constexpr const char* BuildHintText = "Smithy level caps hero gear. Guilds recruit heroes.";
constexpr const char* AutopilotText = "Autopilot (scripted ruler)";
constexpr const char* PausedText = "Paused by the server.";

// The kingdom panel's rows that never break: the speed buttons with their
// labels whole, the autopilot's box and words; and with them the rows it keeps
// to one line where it can: the first hint, so the panel fits above the heroes
// table at the base size.
float kingdom_least_line_width() {
    const ImGuiStyle& style = ImGui::GetStyle();
    float label = 0.0f;
    for (const int32_t value : speed_steps)
        label = std::max(label, text_width(value == 0 ? std::string("Pause") : std::to_string(value) + "x"));
    const float speeds = static_cast<float>(speed_steps.size()) * (label + 2.0f * style.FramePadding.x) +
                         static_cast<float>(speed_steps.size() - 1) * 0.5f * style.ItemSpacing.x;
    const float autopilot = ImGui::GetFrameHeight() + style.ItemInnerSpacing.x + text_width(AutopilotText);
    return std::max(speeds, autopilot);
}
float kingdom_line_width() { return std::max(text_width(BuildHintText), kingdom_least_line_width()); }

// A hero's name in a table cell, wrapped at the column's edge rather than cut.
void name_cell(const std::string& name) {
    ImGui::PushTextWrapPos(0.0f);
    ImGui::TextUnformatted(name.c_str());
    ImGui::PopTextWrapPos();
}

constexpr BuildRow BuildRows[] = {
    {BuildingKind::market, "Market", &Kingdom::markets},
    {BuildingKind::smithy, "Smithy", &Kingdom::smithy_level},
    {BuildingKind::walls, "Walls", &Kingdom::walls},
    {BuildingKind::guild, "Guild", &Kingdom::guilds},
};

} // namespace

std::vector<PanelSpec> ruler_panel_specs() {
    return {
        {"##kingdom", PanelAnchor::top_left, 350.0f, 0.0f, LeastHeight, "Kingdom", kingdom_line_width,
         kingdom_least_line_width},
        {"##bounties", PanelAnchor::top_right, 430.0f, 0.0f, LeastHeight, "Bounty board"},
        {"##objective", PanelAnchor::top_centre, 400.0f, 0.0f, NeverScrolls, "Objective"},
        {"##heroes", PanelAnchor::bottom_left, 620.0f, 240.0f, HeroesLeastHeight, "Heroes"},
        {"##chronicle", PanelAnchor::bottom_right, 520.0f, 240.0f, 240.0f, "Chronicle"},
    };
}

OutcomeTitles outcome_titles(const World& world) {
    OutcomeTitles titles;
    if (world.outcome != Outcome::victory || world.heroes.empty()) return titles;
    titles.richest = &world.heroes.front();
    titles.slayer = &world.heroes.front();
    for (const Hero& hero : world.heroes) {
        if (hero.bounty_gold > titles.richest->bounty_gold) titles.richest = &hero;
        if (hero.kills > titles.slayer->kills) titles.slayer = &hero;
    }
    return titles;
}

void RulerView::kingdom_panel() {
    const World& world = link->world();
    const float s = ui_scale();
    const bool running = world.outcome == Outcome::running;
    const std::string status = link->status_text();
    const bool reachable = status.empty();
    // The first panel of the frame: the deck places them all now, and without an
    // objective there is no objective panel to make room for.
    panels.set_present(ruler_panel::Objective, world.find_site(world.objective) != nullptr);
    // Folded, the panel still says that the game is out of reach or paused.
    std::vector<PanelNotice> notices;
    if (!reachable) notices.push_back({connection_text(status), colour::Warning});
    if (link->waiting_for_ruler()) notices.push_back({PausedText, colour::Gold});
    panels.set_notices(ruler_panel::Kingdom, std::move(notices));
    if (!panels.begin(ruler_panel::Kingdom, "Kingdom")) return;
    // Rows a little closer than elsewhere: every control and the last hint fit
    // the room above the heroes table at the base text size, with no scroll bar.
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, 5 * s));

    ImGui::Text("Time %s", format_game_time(world.tick).c_str());
    ImGui::SameLine();
    // Out of touch, a game seen running may have gone on, or ended, since: the
    // time is only what was last heard. An end once heard stays true.
    if (reachable || !running)
        ImGui::TextDisabled("(%s)", outcome_name(world.outcome));
    else
        ImGui::TextDisabled("(as last heard)");

    if (link->is_local()) {
        const ImGuiStyle& style = ImGui::GetStyle();
        const float h = style.ItemSpacing.x * 0.5f;
        const float width = (ImGui::GetContentRegionAvail().x - 4 * h) / 5;
        const int32_t current = link->speed();
        for (size_t i = 0; i < speed_steps.size(); ++i) {
            const int32_t value = speed_steps[i];
            if (i > 0) ImGui::SameLine(0.0f, h);
            const std::string label = value == 0 ? "Pause" : std::to_string(value) + "x";
            const bool active = value == current;
            if (active) ImGui::PushStyleColor(ImGuiCol_Button, style.Colors[ImGuiCol_ButtonActive]);
            if (ImGui::Button(label.c_str(), ImVec2(width, 0))) link->set_speed(value);
            if (active) ImGui::PopStyleColor();
        }
    } else {
        ImGui::AlignTextToFramePadding();
        ImGui::TextDisabled("Networked game");
        // While the game is out of reach its outcome window may never come: the
        // way out is here, beside the words only a networked game shows.
        if (!status.empty()) {
            ImGui::SameLine();
            if (ImGui::Button("Back to lobby")) leave = true;
        }
    }

    bool autopilot = link->autopilot();
    if (ImGui::Checkbox(AutopilotText, &autopilot)) link->set_autopilot(autopilot);
    if (!panels.notices_on_top(ruler_panel::Kingdom)) {
        connection_line(status);
        if (link->waiting_for_ruler()) ImGui::TextColored(colour::Gold, "%s", PausedText);
    }

    const Kingdom& k = world.kingdom;
    section_heading("Treasury");
    push_font(fonts().bold);
    ImGui::TextColored(colour::Gold, "%lld gold", ll(k.treasury));
    ImGui::PopFont();
    ImGui::SameLine();
    ImGui::TextDisabled("  %lld reserved", ll(k.escrow));
    ImGui::Text("Morale %d", k.morale);

    char palace[48];
    std::snprintf(palace, sizeof palace, "Palace  %d / %d", k.palace_hp, k.palace_max_hp);
    progress_bar(bar_fraction(k.palace_hp, k.palace_max_hp), palace, colour::HealthBar, 0.0f);

    section_heading("Build");
    if (ImGui::BeginTable("build", 3, ImGuiTableFlags_SizingStretchProp)) {
        // The button's column keeps the width of its label, whatever the other two hold.
        ImGui::TableSetupColumn("", ImGuiTableColumnFlags_WidthStretch);
        ImGui::TableSetupColumn("", ImGuiTableColumnFlags_WidthStretch);
        ImGui::TableSetupColumn("", ImGuiTableColumnFlags_WidthFixed,
                                ImGui::CalcTextSize("Build").x + 2 * ImGui::GetStyle().FramePadding.x);
        for (const BuildRow& row : BuildRows) {
            const int32_t kind = static_cast<int32_t>(row.kind);
            ImGui::PushID(row.label);
            ImGui::TableNextRow();
            ImGui::TableNextColumn();
            ImGui::Text("%s %d", row.label, k.*row.count);
            ImGui::TableNextColumn();
            const int64_t cost = world.build_cost(kind);
            bool disabled = true;
            if (cost != 0) {
                ImGui::Text("%lld g", ll(cost));
                disabled = k.treasury < cost || !running || !reachable;
            } else {
                ImGui::TextDisabled("max");
            }
            ImGui::TableNextColumn();
            ImGui::BeginDisabled(disabled);
            if (ImGui::Button("Build", ImVec2(-FLT_MIN, 0))) link->ruler().build(kind);
            ImGui::EndDisabled();
            ImGui::PopID();
        }
        ImGui::EndTable();
    }
    hint_text(BuildHintText);
    if (!reachable) unreachable_notice();
    ImGui::Spacing();

    ImGui::BeginDisabled(!running || !reachable);
    if (hud_button("Concede...", -FLT_MIN)) ImGui::OpenPopup("Concede?");
    ImGui::EndDisabled();
    if (begin_popup("Concede?", "Concede?")) {
        // A game that ends under the question leaves nothing to concede, and the
        // question would hold the mouse from the outcome window; a lost
        // connection could not carry the answer.
        if (!running || !reachable) ImGui::CloseCurrentPopup();
        ImGui::TextUnformatted("End the game for everyone, unfinished?");
        if (ImGui::Button("Concede")) {
            link->ruler().concede();
            ImGui::CloseCurrentPopup();
        }
        ImGui::SameLine();
        if (ImGui::Button("Keep playing")) ImGui::CloseCurrentPopup();
        end_popup();
    }
    hint_text("Wheel: zoom. Right-drag or WASD: pan. Click a monster to target it. Space: pause. Ctrl +/-: text size.");
    ImGui::PopStyleVar();
    panels.end(ruler_panel::Kingdom);
}

void RulerView::objective_panel() {
    const World& world = link->world();
    static constexpr ObjectiveWords words{nullptr, "It is awake and marching on the palace!", false};
    vh::client::objective_panel(world, panels, ruler_panel::Objective, words, [this](const Site* beast) {
        ImGui::SameLine();
        ImGui::SetCursorPosX(ImGui::GetContentRegionMax().x - ImGui::CalcTextSize("Find it").x -
                             4 * ImGui::GetStyle().FramePadding.x);
        if (ImGui::Button("Find it")) {
            const glm::vec2 at = to_map(beast->pos);
            cam_x = at.x;
            cam_y = at.y;
            selected = beast->id;
        }
    });
}

void RulerView::bounty_board() {
    const World& world = link->world();
    const float s = ui_scale();
    const bool reachable = link->status_text().empty();
    // A target newly picked (on the map, or found) is one to post a bounty on:
    // the bounty board is the panel in use.
    if (selected != selected_seen && selected != 0) panels.use(ruler_panel::Bounties);
    selected_seen = selected;
    if (!panels.begin(ruler_panel::Bounties, "Bounty board")) return;

    const Site* target = selected != 0 ? world.find_site(selected) : nullptr;
    if (!target || !target->alive) {
        selected = 0;
        hint_text("Click a lair, raiders or the beast on the map to post a bounty on it.");
    } else {
        // A long name wraps in a narrowed panel rather than run past its edge.
        push_font(fonts().bold);
        ImGui::PushTextWrapPos(0.0f);
        ImGui::TextUnformatted(target->name.c_str());
        ImGui::PopTextWrapPos();
        ImGui::PopFont();
        ImGui::TextDisabled("%s, hp %d/%d, attack %d", kind_word(*target), target->hp, target->max_hp,
                            target->attack);
        ImGui::TextDisabled("Carries %lld gold of loot", ll(target->loot));

        const std::vector<int32_t> open = world.board.open_on(target->id);
        if (!open.empty()) {
            const Bounty* first = world.board.find(open.front());
            ImGui::TextColored(colour::Gold, "Bounty already posted: %lld gold", ll(first ? first->reward : 0));
        } else {
            ImGui::SetNextItemWidth(170 * s);
            ImGui::InputInt("Reward", &reward, 10, 100);
            reward = std::clamp(reward, 1, 1000000);
            const BountyKind kind = target->kind == SiteKind::lair ? BountyKind::clear : BountyKind::slay;
            const bool objective = target->kind == SiteKind::beast;
            const std::string label = std::string("Post '") + bounty_kind_name(kind) + "' bounty";
            // Past the open bound the server refuses a post: say so rather than let the
            // button do nothing.
            const bool board_full = world.board.open_count() >= MaxOpenBounties;
            ImGui::BeginDisabled(world.kingdom.treasury < reward || board_full ||
                                 world.outcome != Outcome::running || !reachable);
            if (hud_button(label.c_str(), -FLT_MIN))
                link->ruler().post_bounty(static_cast<int32_t>(kind), target->id, reward, objective);
            ImGui::EndDisabled();
            if (board_full)
                hint_text("The board is full: at most " + std::to_string(MaxOpenBounties) +
                          " bounties can be open at once. One must end or be cancelled first.");
        }
    }

    section_heading("Open bounties");
    bool listed = false;
    int32_t cancel = 0;
    bool cancel_clicked = false;
    if (ImGui::BeginTable("open_bounties", 4, ImGuiTableFlags_SizingStretchProp | ImGuiTableFlags_RowBg)) {
        ImGui::TableSetupColumn("Bounty", ImGuiTableColumnFlags_WidthStretch);
        ImGui::TableSetupColumn("Gold", ImGuiTableColumnFlags_WidthFixed);
        ImGui::TableSetupColumn("On it", ImGuiTableColumnFlags_WidthFixed);
        ImGui::TableSetupColumn("", ImGuiTableColumnFlags_WidthFixed);
        ImGui::TableHeadersRow();
        for (const Bounty& bounty : world.board.bounties) {
            if (bounty.status != BountyStatus::open) continue;
            listed = true;
            ImGui::PushID(bounty.id);
            ImGui::TableNextRow();
            ImGui::TableNextColumn();
            // A tree node never wraps its label: the node draws only its arrow and the
            // title follows where the label would stand, wrapped at the column's edge.
            const bool expanded = ImGui::TreeNodeEx("bounty", ImGuiTreeNodeFlags_SpanAvailWidth, "%s", "");
            ImGui::SameLine(0.0f, 2.0f * ImGui::GetStyle().FramePadding.x);
            ImGui::PushTextWrapPos(0.0f);
            ImGui::TextUnformatted(bounty.title.c_str());
            ImGui::PopTextWrapPos();
            ImGui::TableNextColumn();
            ImGui::Text("%lld", ll(bounty.reward));
            ImGui::TableNextColumn();
            ImGui::Text("%d", bounty.active_count());
            ImGui::TableNextColumn();
            // Commands wait until the list is drawn: a local game changes the board at once.
            ImGui::BeginDisabled(!reachable);
            if (ImGui::Button("Cancel")) {
                cancel = bounty.id;
                cancel_clicked = true;
            }
            ImGui::EndDisabled();
            if (expanded) {
                ImGui::TableNextRow();
                ImGui::TableNextColumn();
                if (bounty.participants.empty()) ImGui::TextDisabled("Nobody has signed on yet.");
                for (const Participant& p : bounty.participants) {
                    const Hero* hero = world.find_hero(p.hero);
                    ImGui::PushTextWrapPos(0.0f);
                    ImGui::Text("%s%s: %lld contribution", hero ? hero->name.c_str() : "?", p.active ? "" : " (left)",
                                ll(p.damage));
                    ImGui::PopTextWrapPos();
                }
                ImGui::TreePop();
            }
            ImGui::PopID();
        }
        ImGui::EndTable();
    }
    if (!listed) hint_text("None.");
    if (!reachable) unreachable_notice();
    if (cancel_clicked) link->ruler().cancel_bounty(cancel);
    panels.end(ruler_panel::Bounties);
}

void RulerView::heroes_panel() {
    const World& world = link->world();
    if (!panels.begin(ruler_panel::Heroes, "Heroes")) return;

    // What each column needs: states and numbers take theirs, the name column
    // what the bounty titles leave.
    struct Row {
        std::string hp, gear, gold;
        std::string_view title;
    };
    std::vector<Row> rows(world.heroes.size());
    float names = text_width("Hero");
    float titles = text_width("Bounty");
    float state_w = text_width("State"), hp_w = text_width("HP"), gear_w = text_width("Gear"),
          gold_w = text_width("Gold");
    for (size_t i = 0; i < world.heroes.size(); ++i) {
        const Hero& hero = world.heroes[i];
        // Only a bounty still open is one the hero is on: a completed or cancelled
        // one lingers on the hero's record until its next tick, and a game won
        // with the objective slain has none.
        const Bounty* bounty = hero.bounty != 0 ? world.board.find(hero.bounty) : nullptr;
        if (bounty && bounty->status != BountyStatus::open) bounty = nullptr;
        rows[i] = Row{std::to_string(hero.hp) + "/" + std::to_string(hero.max_hp), std::to_string(hero.gear),
                      std::to_string(hero.gold), bounty ? std::string_view(bounty->title) : std::string_view("-")};
        names = std::max(names, text_width(hero.name));
        titles = std::max(titles, text_width(rows[i].title));
        state_w = std::max(state_w, text_width(hero_state_name(hero.state)));
        hp_w = std::max(hp_w, text_width(rows[i].hp));
        gear_w = std::max(gear_w, text_width(rows[i].gear));
        gold_w = std::max(gold_w, text_width(rows[i].gold));
    }
    const ImGuiStyle& style = ImGui::GetStyle();
    const float room = ImGui::GetContentRegionAvail().x - style.ScrollbarSize - 6 * 2 * style.CellPadding.x -
                       (state_w + hp_w + gear_w + gold_w);
    const float name_width = name_column_width(names, titles, room);

    constexpr ImGuiTableFlags flags =
        ImGuiTableFlags_ScrollY | ImGuiTableFlags_SizingStretchProp | ImGuiTableFlags_RowBg;
    if (ImGui::BeginTable("heroes", 6, flags)) {
        ImGui::TableSetupScrollFreeze(0, 1);
        ImGui::TableSetupColumn("Hero", ImGuiTableColumnFlags_WidthFixed, name_width);
        ImGui::TableSetupColumn("State", ImGuiTableColumnFlags_WidthFixed);
        ImGui::TableSetupColumn("HP", ImGuiTableColumnFlags_WidthFixed);
        ImGui::TableSetupColumn("Gear", ImGuiTableColumnFlags_WidthFixed);
        ImGui::TableSetupColumn("Gold", ImGuiTableColumnFlags_WidthFixed);
        ImGui::TableSetupColumn("Bounty", ImGuiTableColumnFlags_WidthStretch);
        ImGui::TableHeadersRow();
        for (size_t i = 0; i < world.heroes.size(); ++i) {
            const Hero& hero = world.heroes[i];
            ImGui::PushID(static_cast<int>(i)); // ids from a server need not be unique
            ImGui::TableNextRow();
            ImGui::TableNextColumn();
            // A name from the server is only ever text: "##" or "%" in it must show as typed.
            const float name_height =
                ImGui::CalcTextSize(hero.name.c_str(), nullptr, false, ImGui::GetContentRegionAvail().x).y;
            if (ImGui::Selectable("##hero", false, ImGuiSelectableFlags_SpanAllColumns, ImVec2(0.0f, name_height))) {
                const glm::vec2 at = to_map(hero.pos);
                cam_x = at.x;
                cam_y = at.y;
            }
            ImGui::SameLine(0.0f, 0.0f);
            name_cell(hero.name);
            ImGui::TableNextColumn();
            const glm::vec4 c = hero_state_colour(static_cast<int32_t>(hero.state));
            ImGui::TextColored(ImVec4(c.r, c.g, c.b, c.a), "%s", hero_state_name(hero.state));
            ImGui::TableNextColumn();
            ImGui::TextUnformatted(rows[i].hp.c_str());
            ImGui::TableNextColumn();
            ImGui::TextUnformatted(rows[i].gear.c_str());
            ImGui::TableNextColumn();
            ImGui::TextUnformatted(rows[i].gold.c_str());
            ImGui::TableNextColumn();
            ellipsis_text(rows[i].title, ImGui::GetContentRegionAvail().x);
            ImGui::PopID();
        }
        ImGui::EndTable();
    }
    panels.end(ruler_panel::Heroes);
}

void RulerView::chronicle_panel() {
    const World& world = link->world();
    chronicle_seen = world.log.size();
    client::chronicle_panel(world, panels, ruler_panel::Chronicle, chronicle_layout, 0);
}

void RulerView::outcome_window() {
    const World& world = link->world();
    if (world.outcome == Outcome::running || outcome_dismissed) return;
    const float s = ui_scale();
    const char* title = world.outcome == Outcome::victory  ? "Victory"
                        : world.outcome == Outcome::defeat ? "Defeat"
                                                           : "The Crown concedes";
    begin_modal("##outcome", title, 560 * s);
    if (world.outcome == Outcome::victory)
        ImGui::TextColored(colour::Success, "The kingdom is saved.");
    else if (world.outcome == Outcome::defeat)
        ImGui::TextColored(colour::Warning, "The palace has fallen.");
    else
        ImGui::TextUnformatted("The Crown conceded.");
    ImGui::Text("After %s.", format_game_time(world.tick).c_str());

    const ImGuiStyle& style = ImGui::GetStyle();
    const OutcomeTitles titles = outcome_titles(world);
    const std::string titles_line = titles.richest ? "Richest hero: " + titles.richest->name +
                                                         ".  Monster slayer: " + titles.slayer->name + "."
                                                   : std::string("No titles: the kingdom did not win.");
    // Heroes are never removed, so the list can outgrow the screen: it scrolls
    // within what the window may take, and the buttons below stay in sight.
    const float wrap = ImGui::GetContentRegionAvail().x;
    const float below = ImGui::CalcTextSize(titles_line.c_str(), nullptr, false, wrap).y +
                        3 * style.ItemSpacing.y + ImGui::GetFrameHeight() + style.WindowPadding.y;
    const float room = ImGui::GetIO().DisplaySize.y - 2 * panel_margin() - ImGui::GetCursorPosY() - below;
    const float row = ImGui::GetTextLineHeight() + 2 * style.CellPadding.y;
    const float rows = static_cast<float>(world.heroes.size()) + 1;
    const float table_h = std::max(std::min(rows * row + style.CellPadding.y, room), 3 * row);
    // Padded at its outer edges too, so the last column's header and numbers keep off the frame.
    constexpr ImGuiTableFlags flags = ImGuiTableFlags_SizingStretchProp | ImGuiTableFlags_RowBg |
                                      ImGuiTableFlags_ScrollY | ImGuiTableFlags_PadOuterX;
    if (ImGui::BeginTable("results", 6, flags, ImVec2(0, table_h))) {
        ImGui::TableSetupScrollFreeze(0, 1);
        ImGui::TableSetupColumn("Hero", ImGuiTableColumnFlags_WidthStretch);
        for (const char* header : {"Earned", "Loot", "Bounties", "Kills", "Deaths"})
            ImGui::TableSetupColumn(header, ImGuiTableColumnFlags_WidthFixed);
        ImGui::TableHeadersRow();
        for (const Hero& hero : world.heroes) {
            ImGui::TableNextRow();
            ImGui::TableNextColumn();
            name_cell(hero.name);
            ImGui::TableNextColumn();
            ImGui::Text("%lld", ll(hero.bounty_gold));
            ImGui::TableNextColumn();
            ImGui::Text("%lld", ll(hero.loot_gold));
            ImGui::TableNextColumn();
            ImGui::Text("%d", hero.bounties);
            ImGui::TableNextColumn();
            ImGui::Text("%d", hero.kills);
            ImGui::TableNextColumn();
            ImGui::Text("%d", hero.deaths);
        }
        ImGui::EndTable();
    }

    ImGui::PushTextWrapPos(0.0f);
    if (titles.richest)
        ImGui::TextUnformatted(titles_line.c_str());
    else
        ImGui::TextDisabled("%s", titles_line.c_str());
    ImGui::PopTextWrapPos();

    ImGui::Spacing();
    const float width = (ImGui::GetContentRegionAvail().x - style.ItemSpacing.x) / 2;
    if (ImGui::Button("Back to lobby", ImVec2(width, 0))) leave = true;
    ImGui::SameLine();
    if (ImGui::Button("Keep looking", ImVec2(width, 0))) outcome_dismissed = true;
    end_panel();
}

} // namespace vh::client
