// What the ruler reads: the panels' texts and the map's labels, taken back from
// the frame's draw data with their colours and places.

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <random>

#include "client/game_time.h"
#include "client/label_layout.h"
#include "drawn_text.h"
#include "outcome_titles.h"
#include "ruler_fixture.h"
#include "scaled_text.h"

namespace vh::client {
namespace {

using testing::DrawnText;
using testing::find_exact;
using testing::find_spaced;
using testing::find_text;
using testing::make_site;
using testing::outcome_titles_cases;
using testing::OutcomeTitlesCase;

// Uses Dear ImGui's own rounding from float to byte, so the result can be compared for equality
// with a colour read back from a vertex: 0.94 becomes 240, as 0.94 * 255 + 0.5 is 240.2 and the
// fraction is cut off.
ImU32 packed(float r, float g, float b, float a = 1.0f) { return ImGui::ColorConvertFloat4ToU32(ImVec4(r, g, b, a)); }

// These are set before any test runs and so before a Dear ImGui context exists. That works because
// the conversion reads no style or context. The tests compare them exactly, so they have to be
// changed together with the panels' colours.
const ImU32 plain = packed(0.94f, 0.89f, 0.78f);
const ImU32 muted = packed(0.68f, 0.62f, 0.52f); // disabled and hint text
const ImU32 gold = packed(0.86f, 0.7f, 0.36f);
const ImU32 warning = packed(0.95f, 0.42f, 0.38f);
const ImU32 success = packed(0.55f, 0.88f, 0.5f);

// The common ground of the text tests: a test changes the world and connection state in `link` or
// the camera and selection in `view`, calls texts() to draw frames until the layout is steady, and
// searches the texts that come back. The world starts with two sites, the beast with id 1 at index
// 0 and a lair with id 2 at index 1, and several tests reach for the beast as sites[0].
class Texts : public testing::RulerFrames {
protected:
    // Positions are in milli-tiles with y pointing up the map, so the beast stands 110 tiles above
    // the palace and the lair 20 tiles to its right.
    void SetUp() override {
        RulerFrames::SetUp();
        Site beast = make_site(1, SiteKind::beast, {0, 110000});
        beast.name = "the Ashen Wyrm";
        link.game.sites.push_back(beast);
        link.game.sites.push_back(make_site(2, SiteKind::lair, {20000, 0}, 2));
        // The objective is a site's id and not an index: 1 means the beast, which is sites[0].
        link.game.objective = 1;
    }
    // The texts are read from the draw data of the last frame. Each one's `list` is an index into
    // that frame's draw lists, so in_window has to be asked before another frame is drawn.
    std::vector<DrawnText> texts() {
        settle();
        frame(); // a new table fits its columns to its contents over three frames
        return testing::drawn_texts(ImGui::GetDrawData());
    }
    // Fails the test unless `wanted` was drawn in `colour` (0: any colour).
    void expect_text(const std::vector<DrawnText>& drawn, const std::string& wanted, ImU32 colour = 0) {
        // `text` holds a drawn text without its blanks, so the wanted words lose theirs too. A
        // match is a substring: "Market 3" finds "Market3" inside a longer run. Where the blanks
        // matter, tests look at `spaced` instead.
        const std::string w = testing::without_spaces(wanted);
        bool seen = false, coloured = false;
        for (const DrawnText& t : drawn) {
            if (t.text.find(w) == std::string::npos) continue;
            seen = true;
            // One match in the right colour is enough. The same words may well be drawn several
            // times, as a map label is with its shadow.
            coloured |= colour == 0 || t.colour == colour;
        }
        EXPECT_TRUE(seen) << "missing: " << wanted;
        // A text that was not drawn at all has failed above already, so its colour is not reported
        // as a second failure.
        EXPECT_TRUE(!seen || coloured) << "in another colour: " << wanted;
    }
    // The heroes replaced by idle ones with these names, at the palace `spacing` milli-tiles apart.
    void heroes_at_palace(std::initializer_list<const char*> names, int32_t spacing) {
        // Old heroes go first because the ids and places count up from the list's size: with a
        // spacing of 300, four heroes get the ids 1 to 4 and stand at x = 0, 300, 600 and 900.
        link.game.heroes.clear();
        for (const char* name : names) {
            Hero h;
            h.id = static_cast<int32_t>(link.game.heroes.size()) + 1;
            h.name = name;
            // The size is read before the push, so the first hero stands exactly on the palace.
            h.pos = {static_cast<int32_t>(link.game.heroes.size()) * spacing, 0};
            link.game.heroes.push_back(h);
        }
    }
    // The map labels' colours: the palace, sites, the beast and heroes.
    const std::vector<ImU32> map_label_colours = {IM_COL32(255, 230, 160, 255), IM_COL32(230, 210, 200, 255),
                                                  IM_COL32(240, 170, 255, 255), IM_COL32(200, 225, 255, 255)};
    // Colour does not matter here: the words must be missing altogether, their shadow included.
    void expect_no_text(const std::vector<DrawnText>& drawn, const std::string& unwanted) {
        EXPECT_EQ(find_text(drawn, unwanted), nullptr) << "unexpected: " << unwanted;
    }
    // The texts of the last frame drawn by the window `name` or a child of it (a scrolling table is one).
    static std::vector<DrawnText> in_window(const std::vector<DrawnText>& drawn, const char* name) {
        // Finds the window whose draw list a text came from, then climbs from it through the
        // parents until it meets the named window or runs out. Texts in a list that belongs to no
        // window are dropped, and a name that no window has gives an empty result.
        std::vector<DrawnText> out;
        const ImGuiWindow* window = ImGui::FindWindowByName(name);
        const ImDrawData* data = ImGui::GetDrawData();
        for (const DrawnText& t : drawn) {
            for (const ImGuiWindow* w : ImGui::GetCurrentContext()->Windows) {
                // `list` counts in the current frame's draw data, which is why `drawn` has to come
                // from the latest call of texts().
                if (w->DrawList != data->CmdLists[t.list]) continue;
                while (w && w != window) w = w->ParentWindow;
                // `w` is null here when the climb went past the topmost parent without meeting the
                // named window.
                if (w) out.push_back(t);
                break;
            }
        }
        return out;
    }
    // The chronicle's child region: Dear ImGui names it after its parent.
    static ImGuiWindow* chronicle_events() {
        // The child's full name ends in its id in hexadecimal, which is not known here, so only
        // the beginning is compared; rfind from position 0 can match nowhere else. The result is
        // null as long as the chronicle has not been drawn.
        for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows)
            if (std::string(w->Name).rfind("##chronicle/events_", 0) == 0) return w;
        return nullptr;
    }
};

// The cases spell out which word follows the time in a networked game: a finished game shows its
// outcome whatever the connection does, a running one shows "(running)" while the status is empty
// and "(as last heard)" once there is one.
TEST_F(Texts, KingdomStatusLinesFollowTheLink) {
    // `outcome` stands last and has a default so that the rows about a running game can leave it
    // out.
    struct Case {
        bool local, waiting;
        std::string status;
        std::vector<std::pair<std::string, ImU32>> shown;
        std::vector<std::string> hidden;
        Outcome outcome = Outcome::running;
    };
    // The rows with `waiting` set do not list "Pause" as hidden, because "Paused by the server."
    // contains it.
    const Case cases[] = {
        {true,
         false,
         "",
         {{"Pause", plain}, {"1x", plain}, {"4x", plain}, {"16x", plain}, {"64x", plain}},
         {"Networked game", "Connection:", "Paused by the server."}},
        {false, false, "", {{"Networked game", muted}}, {"Pause", "64x", "Connection:", "Paused by the server."}},
        {false, true, "", {{"Paused by the server.", gold}}, {"Connection:"}},
        {false,
         false,
         "the server timed out",
         {{"Connection: the server timed out", warning}},
         {"Paused by the server."}},
        // A running game is claimed only while the server is heard; a finished one stays finished.
        {false, false, "", {{"(running)", muted}}, {"(as last heard)"}},
        {false,
         false,
         "no word from the server for 4 s",
         {{"(as last heard)", muted}, {"Connection: no word from the server for 4 s", warning}},
         {"(running)"}},
        {false, false, "connection lost; reconnecting (attempt 2)...", {{"(as last heard)", muted}}, {"(running)"}},
        {false, true, "no word from the server for 9 s", {{"(as last heard)", muted}}, {"(running)"}},
        {false,
         false,
         "no word from the server for 4 s",
         {{"(victory)", muted}},
         {"(as last heard)"},
         Outcome::victory},
        {false, false, "disconnected from the server", {{"(defeat)", muted}}, {"(as last heard)"}, Outcome::defeat},
    };
    // Each pass sets all four fields, so nothing carries over from the row before, and the rows
    // can be put in another order.
    for (const Case& c : cases) {
        link.game.outcome = c.outcome;
        link.local = c.local;
        link.waiting = c.waiting;
        link.status = c.status;
        const auto drawn = texts();
        for (const auto& [text, colour] : c.shown) expect_text(drawn, text, colour);
        for (const std::string& text : c.hidden) expect_no_text(drawn, text);
        // The autopilot is offered in local and networked games alike, so it is checked for every
        // row.
        expect_text(drawn, "Autopilot (scripted ruler)", plain);
    }
}

TEST_F(Texts, KingdomFiguresBuildingsAndHints) {
    World& w = link.game;
    // The game runs 20 ticks to the second: 20 * 3725 = 74500 ticks, shown as 1:02:05.
    w.tick = 20 * (3600 + 2 * 60 + 5);
    w.kingdom.treasury = 1234;
    w.kingdom.escrow = 56;
    w.kingdom.morale = 73;
    w.kingdom.palace_hp = 340;
    // At its cap the market shows "max" in place of a price, so the loop over the prices below
    // starts at kind 1 and leaves kind 0 out.
    w.kingdom.markets = w.rules.max_markets; // at its cap
    w.kingdom.smithy_level = 1;
    w.kingdom.walls = 2;
    w.kingdom.guilds = 3;
    const auto drawn = texts();
    expect_text(drawn, "Kingdom", gold);
    expect_text(drawn, "Time 1:02:05", plain);
    expect_text(drawn, "(running)", muted);
    expect_text(drawn, "Treasury", gold);
    // The treasury and the reserved gold share a line but not a colour, so they come back as two
    // texts and are looked for separately.
    expect_text(drawn, "1234 gold", gold);
    expect_text(drawn, "56 reserved", muted);
    expect_text(drawn, "Morale 73", plain);
    expect_text(drawn, "Palace 340 / 500", plain);
    expect_text(drawn, "Build", gold);
    expect_text(drawn, "Market " + std::to_string(w.rules.max_markets), plain);
    expect_text(drawn, "max", muted);
    expect_text(drawn, "Smithy 1", plain);
    expect_text(drawn, "Walls 2", plain);
    expect_text(drawn, "Guild 3", plain);
    // The prices are asked of the world after the levels were set, since they are to be those of
    // the next purchase from this state.
    for (int32_t kind = 1; kind < 4; ++kind) expect_text(drawn, std::to_string(w.build_cost(kind)) + " g", plain);
    expect_text(drawn, "Smithy level caps hero gear. Guilds recruit heroes.", muted);
    expect_text(drawn, "Concede...");
    expect_text(drawn,
                "Wheel: zoom. Right-drag or WASD: pan. Click a monster to target it. Space: pause. Ctrl +/-: text size.",
                muted);
}

TEST_F(Texts, ConcedingAsksItsQuestion) {
    // Looked for before the click as well, so that finding it afterwards shows that the button
    // brought it up.
    expect_no_text(texts(), "End the game for everyone, unfinished?");
    // Without the open question the checks below would only repeat this failure, so the test stops
    // here.
    ASSERT_TRUE(click_item("##kingdom", {}, "Concede..."));
    const auto drawn = texts();
    expect_text(drawn, "End the game for everyone, unfinished?", plain);
    expect_text(drawn, "Concede", plain);
    expect_text(drawn, "Keep playing", plain);
}

// The other tests ignore blanks. This one compares `spaced`, where they are kept, so a lost or
// doubled blank shows up, such as the two after "Palace".
TEST_F(Texts, BlanksWhereTheTextsHaveThem) {
    link.game.kingdom.escrow = 40;
    const auto drawn = texts();
    struct Case {
        const char* text;
        ImU32 colour;
    };
    for (const Case& c : {Case{"Palace  500 / 500", plain}, Case{"Time 0:00:00", plain},
                          Case{"Autopilot (scripted ruler)", plain}, Case{"1000 gold", gold}, Case{"40 reserved", muted},
                          Case{"Wheel: zoom. Right-drag or WASD: pan. Click a monster to target it. Space: pause. "
                               "Ctrl +/-: text size.",
                               muted}}) {
        bool seen = false;
        // Colour and words have to belong to the same drawn text.
        for (const DrawnText& t : drawn) seen |= t.colour == c.colour && t.spaced.find(c.text) != std::string::npos;
        EXPECT_TRUE(seen) << c.text;
    }
    // "  %lld reserved" keeps two blanks after the gold on its line: the item spacing (9) and two spaces (7 each).
    const DrawnText* gold_line = find_spaced(drawn, "1000 gold");
    // Both pointers are used for their places below, so the test stops if either text is missing.
    const DrawnText* reserved = find_spaced(drawn, "40 reserved");
    ASSERT_TRUE(gold_line && reserved);
    // That makes 23 pixels. The distance is measured between the boxes of the glyphs, which do not
    // fill their whole advance, hence the slack of 2.
    EXPECT_NEAR(reserved->min.x - gold_line->max.x, 9 + 2 * 7, 2.0f);

    // With a single hero both titles fall to the same one, which gives the whole line with its two
    // blanks between the sentences.
    link.game.outcome = Outcome::victory;
    Hero aldric;
    aldric.name = "Aldric";
    link.game.heroes = {aldric};
    // The vector of texts is gone at the end of this statement, so the result is only compared
    // with null and not kept.
    EXPECT_NE(find_spaced(texts(), "Richest hero: Aldric.  Monster slayer: Aldric."), nullptr);
}

TEST_F(Texts, ObjectiveCountdownAndAlarm) {
    struct Case {
        int64_t tick;
        bool awake;
        int32_t hp;
        const char* line;
        ImU32 colour;
        const char* caption;
    };
    // In ticks, widened to 64 bits before the multiplication. The first case starts at tick 0 and
    // reads 2:30:00, so the default rules wake the beast after 9000 seconds, or 180000 ticks. The
    // second starts 20 * 61 ticks earlier than that and reads 0:01:01.
    const int64_t wake = int64_t{Rules{}.beast_wake_seconds} * 20;
    // The line changes with the `awake` mark and not with the clock: the last two rows have the
    // same tick and differ in the mark. The last also has hit points below zero, which the caption
    // shows as 0.
    const Case cases[] = {
        {0, false, 50, "Wakes in 2:30:00", muted, "50 / 100"},
        {wake - 20 * 61, false, 50, "Wakes in 0:01:01", muted, "50 / 100"},
        {wake + 500, false, 50, "Wakes in 0:00:00", muted, "50 / 100"}, // stops at zero until marked awake
        {wake + 500, true, -7, "It is awake and marching on the palace!", warning, "0 / 100"},
    };
    for (const Case& c : cases) {
        link.game.tick = c.tick;
        // sites[0] is the beast that SetUp put there, the objective of the game.
        link.game.sites[0].awake = c.awake;
        link.game.sites[0].hp = c.hp;
        const auto drawn = texts();
        expect_text(drawn, "Slay the Ashen Wyrm", gold);
        expect_text(drawn, c.line, c.colour);
        expect_text(drawn, c.caption, plain);
        expect_text(drawn, "Find it", plain);
    }
}

TEST_F(Texts, BountyBoardDescribesTheTarget) {
    struct Case {
        SiteKind kind;
        GroupRole role;
        std::string line;
    };
    // The role counts only for groups: the lair and the beast carry `raiders` here and are still
    // described by their kind. The last row has a kind outside the named ones, which leaves the
    // description empty but keeps the rest of the line.
    const Case cases[] = {
        {SiteKind::lair, GroupRole::raiders, "Lair, hp 50/100, attack 9"},
        {SiteKind::group, GroupRole::guard, "Lair guard, hp 50/100, attack 9"},
        {SiteKind::group, GroupRole::prowler, "Prowler, hp 50/100, attack 9"},
        {SiteKind::group, GroupRole::raiders, "Raiding party, hp 50/100, attack 9"},
        {SiteKind::beast, GroupRole::raiders, "The objective, hp 50/100, attack 9"},
        {static_cast<SiteKind>(7), GroupRole::raiders, ", hp 50/100, attack 9"},
    };
    for (const Case& c : cases) {
        // Id 10 is clear of the two sites from SetUp, so the selection below can only mean this
        // one.
        Site target = make_site(10, c.kind, {-30000, 0});
        target.role = c.role;
        target.name = "Grimfang";
        target.attack = 9;
        target.loot = 250;
        link.game.sites.push_back(target);
        view.selected = 10;
        const auto drawn = texts();
        expect_text(drawn, "Grimfang", plain);
        expect_text(drawn, c.line, muted);
        expect_text(drawn, "Carries 250 gold of loot", muted);
        // Taken off again so that the next row's target is the only site with id 10.
        link.game.sites.pop_back();
    }
    // No site has the id 0, so this means that nothing is selected, and the board shows its hint
    // instead of a target.
    view.selected = 0;
    const auto drawn = texts();
    expect_text(drawn, "Click a lair, raiders or the beast on the map to post a bounty on it.", muted);
    expect_text(drawn, "None.", muted);
}

TEST_F(Texts, OpenBountiesWithTheirHelpers) {
    Hero aldric;
    aldric.id = 4;
    aldric.name = "Aldric";
    link.game.heroes = {aldric};
    Bounty posted;
    posted.id = 3;
    posted.target = 2;
    posted.title = "Clear the Den";
    posted.reward = 300;
    // A helper is a hero's id, the contribution and whether he is still on the bounty. Hero 9 is
    // not in the world and has left, so his row reads "? (left)".
    posted.participants = {{4, 40, true}, {9, 10, false}};
    // The copy keeps the reward of 300; only the id, target, title and helpers are replaced.
    Bounty empty = posted;
    empty.id = 5;
    empty.target = 1;
    empty.title = "Slay the Wyrm";
    empty.participants.clear();
    link.game.board.bounties = {posted, empty};
    // The lair is the target of the first bounty, so the board names the reward already offered
    // and does not ask for a new one.
    view.selected = 2;
    auto drawn = texts();
    expect_text(drawn, "Bounty already posted: 300 gold", gold);
    expect_no_text(drawn, "Reward");
    expect_text(drawn, "Open bounties", gold);
    expect_text(drawn, "Bounty Gold On it");
    expect_text(drawn, "Clear the Den", plain);
    expect_text(drawn, "Slay the Wyrm", plain);
    expect_no_text(drawn, "None.");
    // The rows start closed, so no helper may be listed before the clicks.
    expect_no_text(drawn, "contribution");
    // Open both rows: the helpers, by name or "?", and who has left.
    ASSERT_TRUE(click_item("##bounties", {"open_bounties", 3}, "bounty", 0.1f));
    // The ids in the path are the bounties' own and not their rows, so the right row opens
    // wherever it stands in the table.
    ASSERT_TRUE(click_item("##bounties", {"open_bounties", 5}, "bounty", 0.1f));
    drawn = texts();
    expect_text(drawn, "Aldric: 40 contribution", plain);
    expect_text(drawn, "? (left): 10 contribution", plain);
    expect_text(drawn, "Nobody has signed on yet.", muted);
}

// The title must stay one text when it is broken over lines, with the breaks read back as single
// blanks, so that it can be found whole.
TEST_F(Texts, LongBountyTitlesWrapInTheirColumn) {
    Bounty posted;
    posted.id = 3;
    posted.target = 2;
    posted.title = "Clear the Den of the Many-Legged Spiders under the Old Troll Bridge";
    link.game.board.bounties = {posted};
    const auto drawn = texts();
    const DrawnText* title = find_text(drawn, posted.title);
    // Everything below reads through the pointer.
    ASSERT_NE(title, nullptr) << "the whole title is shown";
    EXPECT_EQ(title->colour, plain);
    EXPECT_NE(title->spaced.find(posted.title), std::string::npos);
    // 13 pixels is the height of one line in the font, so a taller box spans at least two.
    EXPECT_GT(title->max.y - title->min.y, 13.0f) << "on more than one line";
    // The row still opens by its tree node.
    ASSERT_TRUE(click_item("##bounties", {"open_bounties", 3}, "bounty", 0.1f));
    expect_text(texts(), "Nobody has signed on yet.", muted);
}

TEST_F(Texts, HeroRowsAndChronicleLines) {
    Hero a;
    a.id = 1;
    a.name = "Aldric";
    a.state = HeroState::travelling;
    a.hp = 80;
    a.max_hp = 100;
    a.gear = 3;
    a.gold = 77;
    a.bounty = 3;
    // The second row differs from the first in name, state and bounty only, so the figures in both
    // rows are the same.
    Hero b = a;
    b.name = "Brenna";
    b.state = HeroState::dead;
    b.bounty = 99; // not on the board
    link.game.heroes = {a, b};
    Bounty posted;
    posted.id = 3;
    posted.title = "Clear the Den";
    link.game.board.bounties = {posted};
    // 20 * 65 ticks are 65 seconds, stamped 0:01:05.
    link.game.log = {{20 * 65, "The Crown builds a market."}};
    const auto drawn = texts();
    expect_text(drawn, "Hero State HP Gear Gold Bounty");
    // 2 and 10 are the numbers of `travelling` and `dead`; the colours are asked for by number.
    const glm::vec4 travelling = hero_state_colour(2);
    expect_text(drawn, "travelling", packed(travelling.r, travelling.g, travelling.b));
    const glm::vec4 dead = hero_state_colour(10);
    expect_text(drawn, "dead", packed(dead.r, dead.g, dead.b));
    expect_text(drawn, "Aldric", plain);
    // Neighbouring cells in one colour come back as one text. The state has a colour of its own,
    // so it splits the row into the name, the state and all that follows: hit points, gear, gold
    // and bounty.
    expect_text(drawn, "80/100 3 77 Clear the Den", plain);
    expect_text(drawn, "80/100 3 77 -", plain); // a bounty that is not on the board
    expect_text(drawn, "Chronicle", gold);
    expect_text(drawn, "0:01:05", muted);
    expect_text(drawn, "The Crown builds a market.", plain);
}

TEST_F(Texts, ASlainBeastIsShownSlainWithoutACountdown) {
    // The reference stays good through the test because nothing is added to the list of sites.
    Site& beast = link.game.sites[0];
    beast.alive = false;
    beast.hp = -40;
    // One minute into the game is long before the beast would wake, so only its death can take the
    // countdown away.
    link.game.tick = 20 * 60;
    const auto drawn = texts();
    expect_text(drawn, "Slay the Ashen Wyrm", gold);
    expect_text(drawn, "0 / 100", plain);
    expect_text(drawn, "It is slain.", success);
    expect_no_text(drawn, "Wakes in");
    beast.awake = true; // slain on the march
    // Being dead has to win over being awake: with both marks set the panel must not warn of a
    // march.
    const auto later = texts();
    expect_text(later, "It is slain.", success);
    expect_no_text(later, "marching");
}

// Relative luminance and contrast ratio as the web's accessibility rules define them.
float luminance(ImVec4 c) {
    // Undoes the gamma curve of one channel, which is a straight line near black and a power above
    // that. The weights add up to 1, so white has luminance 1. Alpha is not looked at: a
    // translucent colour has to be blended before it comes here.
    const auto channel = [](float v) { return v <= 0.03928f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f); };
    return 0.2126f * channel(c.x) + 0.7152f * channel(c.y) + 0.0722f * channel(c.z);
}
// The order of the arguments does not matter. The result runs from 1 for equal colours to 21 for
// black on white: 1.05 / 0.05.
float contrast(ImVec4 a, ImVec4 b) {
    const float la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05f) / (std::min(la, lb) + 0.05f);
}

TEST_F(Texts, EveryHeroStateReadsOnThePanel) {
    // The panel's background over the dark map behind it.
    const ImVec4 bg = ImGui::GetStyle().Colors[ImGuiCol_WindowBg];
    const ImVec4 map(0.09f, 0.11f, 0.09f, 1.0f);
    // The usual blend, the panel's colour by its alpha and the map's by the rest, as contrast()
    // needs an opaque colour.
    const ImVec4 panel(bg.x * bg.w + map.x * (1 - bg.w), bg.y * bg.w + map.y * (1 - bg.w),
                       bg.z * bg.w + map.z * (1 - bg.w), 1.0f);
    // 10 is `dead`, the last state this loop knows. A state added after it is checked only if the
    // bound moves along.
    for (int32_t state = 0; state <= 10; ++state) {
        Hero h;
        h.name = "Aldric";
        h.state = static_cast<HeroState>(state);
        link.game.heroes = {h};
        // Only the heroes' panel is searched, so the same word elsewhere on the screen cannot
        // stand in for the table's cell.
        const auto drawn = in_window(texts(), "##heroes");
        const DrawnText* shown = find_exact(drawn, hero_state_name(h.state));
        ASSERT_NE(shown, nullptr) << hero_state_name(h.state);
        // 4.5 to 1 is the least contrast the web's accessibility rules ask for text of normal
        // size.
        EXPECT_GE(contrast(ImGui::ColorConvertU32ToFloat4(shown->colour), panel), 4.5f) << hero_state_name(h.state);
    }
}

TEST_F(Texts, RemoteTextIsDrawnAsTyped) {
    // Names, titles and lines from a server, with what Dear ImGui would read as ids or formats.
    const std::vector<std::string> names = {"###Ragna", "##hidden", "%s##x###y", "\xc3\x85sa %d%%", "Bj\xc3\xb6rn #1 ##"};
    // Every place that shows a name, title, log line or status gets one with such marks: the hero
    // table, the map labels, the objective, the bounty board, the chronicle, the connection line
    // and the results.
    World& w = link.game;
    w.heroes.clear();
    for (size_t i = 0; i < names.size(); ++i) {
        Hero h;
        h.id = static_cast<int32_t>(i + 1);
        h.name = names[i];
        // 15 tiles apart is 180 pixels at the zoom of 12 set below, enough for the labels to stand
        // side by side.
        h.pos = {static_cast<int32_t>(i) * 15000, 5000};
        h.bounty = 7;
        // The earnings fall from 10 to 6 and the kills rise from 0 to 4, so the first hero is the
        // richest and the last the slayer. Both titles therefore carry names with marks in them.
        h.bounty_gold = 10 - static_cast<int64_t>(i);
        h.kills = static_cast<int32_t>(i);
        w.heroes.push_back(h);
    }
    w.sites[0].name = "%n##Wyrm###";
    Bounty posted;
    posted.id = 7;
    posted.target = 2;
    posted.title = "Clear ##the %s den###";
    w.board.bounties = {posted};
    w.log = {{20, "###Ragna signs on to 'Clear ##the %s den###'."}};
    link.status = "the server said: no ##entry %d###";
    // Above both limits from which labels show, 3 for sites and 10 for heroes.
    view.zoom = 12; // map labels for heroes and sites
    view.cam_y = 5;
    const auto drawn = texts();
    // The names also appear on the map, so the table is searched by itself.
    const auto heroes = in_window(drawn, "##heroes");
    for (const std::string& name : names) EXPECT_NE(find_text(heroes, name), nullptr) << "heroes table: " << name;
    for (const std::string& name : names) {
        bool labelled = false;
        // The whole text has to equal the name, and the colour tells the map label from the same
        // name in the table.
        for (const DrawnText& t : drawn)
            labelled |= t.text == testing::without_spaces(name) && t.colour == IM_COL32(200, 225, 255, 255);
        EXPECT_TRUE(labelled) << "map label: " << name;
    }
    expect_text(drawn, "Slay %n##Wyrm###", gold);
    expect_text(drawn, "Clear ##the %s den###");
    expect_text(drawn, "###Ragna signs on to 'Clear ##the %s den###'.", plain);
    expect_text(drawn, "Connection: the server said: no ##entry %d###", warning);

    // The results open only once the game has an outcome, so they need frames of their own.
    w.outcome = Outcome::victory;
    const auto outcome = in_window(texts(), "##outcome");
    for (const std::string& name : names) EXPECT_NE(find_text(outcome, name), nullptr) << "results: " << name;
    EXPECT_NE(find_text(outcome, "Richest hero: ###Ragna.  Monster slayer: Bj\xc3\xb6rn #1 ##."), nullptr);
}

// While the player has not scrolled up, the chronicle shows its newest line
// whole at its bottom, however the lines before it wrapped; and it is filled
// to its top, also when the first lines are the long ones.
TEST_F(Texts, ChronicleKeepsItsNewestLineAtTheBottom) {
    // Long enough to wrap in the chronicle's column, so that the lines differ in height.
    const std::string tale = " rides out past the mill, the ford and the old watchtower, and on into the dark wood "
                             "where the wolves of the north have made their den this winter";
    struct Case {
        const char* what;
        int64_t long_at; // every third line is long, from this tick on
    };
    // Both cases run on the same view: the second clears a log of 97 lines that has been laid out
    // already and begins again with one.
    for (const Case& c : {Case{"short lines first", 200}, Case{"long lines first", 0}}) {
        SCOPED_TRACE(c.what);
        World& w = link.game;
        w.log.clear();
        // Ten game seconds a step for 16 minutes. `tick % 600` goes round 0, 200, 400, so with 200
        // the second line of every three is long, and with 0 the first.
        for (int64_t tick = 0; tick <= 16 * 1200; tick += 200) {
            // The time in the words makes each line different, so an older line cannot pass for
            // the newest.
            const std::string text = "At " + format_game_time(tick) + (tick % 600 == c.long_at ? tale : " all is quiet");
            w.log.push_back({tick, text});
            w.tick = tick;
            // Frames are drawn after each added line, so the chronicle is checked at every length
            // and not only when full.
            const auto drawn = texts();
            ImGuiWindow* events = chronicle_events();
            ASSERT_NE(events, nullptr);
            // The part of the region that can be seen, in screen pixels; the lines' boxes are
            // measured against it.
            const ImRect sight = events->InnerClipRect;
            const auto listed = in_window(drawn, events->Name);
            const DrawnText* newest = find_text(listed, text);
            ASSERT_NE(newest, nullptr) << "the newest line is not drawn whole at " << format_game_time(tick);
            // The glyph boxes of the built-in face reach a pixel below their line.
            EXPECT_LE(newest->max.y, sight.Max.y + 1.5f) << format_game_time(tick);
            EXPECT_GE(newest->min.y, sight.Min.y - 0.5f) << format_game_time(tick);
            // While all lines fit there is nothing to scroll, and the newest line may stand above
            // the bottom with free space under it.
            if (events->ScrollMax.y <= 0) continue;
            EXPECT_GE(newest->max.y, sight.Max.y - ImGui::GetStyle().ItemSpacing.y)
                << "the newest line is not at the bottom at " << format_game_time(tick);
            // The highest line drawn may begin at most one line and its spacing below the region's
            // top; a larger gap would have had room for another line.
            float top = FLT_MAX;
            for (const DrawnText& t : listed) top = std::min(top, t.min.y);
            EXPECT_LE(top, sight.Min.y + ImGui::GetFontSize() + ImGui::GetStyle().ItemSpacing.y + 1)
                << "the region is not filled to its top at " << format_game_time(tick);
        }
    }
}

// One line per game second. Drawing must cost by what is in sight and not by the length of the
// log.
TEST_F(Texts, ALongChronicleLaysOutOnlyTheLinesInSight) {
    for (int64_t i = 0; i < 5000; ++i) link.game.log.push_back({i * 20, "Line " + std::to_string(i)});
    const auto drawn = texts();
    ImGuiWindow* events = chronicle_events();
    ASSERT_NE(events, nullptr);
    int stamps = 0;
    // Each line's time is its only muted text, so counting those counts the lines drawn.
    for (const DrawnText& t : in_window(drawn, events->Name)) stamps += t.colour == muted;
    const float pitch = ImGui::GetFontSize() + ImGui::GetStyle().ItemSpacing.y;
    // The region's height over the line pitch is how many lines fit. The slack on either side
    // allows for lines cut at the top and bottom edges.
    EXPECT_GE(stamps, static_cast<int>(events->InnerClipRect.GetHeight() / pitch) - 1);
    EXPECT_LE(stamps, static_cast<int>(events->InnerClipRect.GetHeight() / pitch) + 2);
    EXPECT_NE(find_text(drawn, "Line 4999"), nullptr);
    // Each line is measured once; later frames measure only what is new.
    EXPECT_EQ(view.chronicle_layout.tops.size(), 5001u);
    link.game.log.push_back({100000, "Line 5000"});
    const auto later = texts();
    EXPECT_EQ(view.chronicle_layout.tops.size(), 5002u);
    EXPECT_NE(find_text(later, "Line 5000"), nullptr);
}

TEST_F(Texts, ConnectionLineWrapsInsideItsPanel) {
    for (const char* status : {"connection lost; reconnecting (attempt 17)...",
                               "the server said: this game already has a ruler, and it is not you"}) {
        link.local = false;
        link.status = status;
        // The chronicle or another panel may not answer for this line, so only the kingdom's panel
        // is searched.
        const auto drawn = in_window(texts(), "##kingdom");
        const std::string line = std::string("Connection: ") + status;
        // A wrapped line comes back as one text whose box covers all its rows, so the two checks
        // below hold for each row.
        const DrawnText* shown = find_text(drawn, line);
        ASSERT_NE(shown, nullptr) << line;
        const ImGuiWindow* kingdom = ImGui::FindWindowByName("##kingdom");
        EXPECT_LE(shown->max.x, kingdom->InnerClipRect.Max.x + 0.5f) << line;
        EXPECT_GE(shown->min.x, kingdom->InnerClipRect.Min.x - 0.5f) << line;
    }
}

TEST_F(Texts, OutcomeWindowByOutcome) {
    struct Words {
        const char* title;
        const char* line;
        ImU32 colour;
    };
    // The wording for an outcome. The default stands for a conceded game and must not be reached
    // by other outcomes among the cases.
    const auto words = [](Outcome outcome) {
        switch (outcome) {
            case Outcome::victory: return Words{"Victory", "The kingdom is saved.", success};
            case Outcome::defeat: return Words{"Defeat", "The palace has fallen.", warning};
            default: return Words{"The Crown concedes", "The Crown conceded.", plain};
        }
    };
    for (const OutcomeTitlesCase& c : outcome_titles_cases()) {
        const Words w = words(c.outcome);
        link.game.outcome = c.outcome;
        link.game.heroes = c.heroes;
        // 754 seconds, shown as 0:12:34.
        link.game.tick = 20 * 754;
        const auto drawn = texts();
        expect_text(drawn, w.title, gold);
        expect_text(drawn, w.line, w.colour);
        expect_text(drawn, "After 0:12:34.", plain);
        expect_text(drawn, "Hero Earned Loot Bounties Kills Deaths");
        // `richest` is null where no titles are given. The test for it has to come first, since a
        // std::string cannot be joined with a null pointer.
        if (c.richest) {
            expect_text(drawn, std::string("Richest hero: ") + c.richest + ".  Monster slayer: " + c.slayer + ".",
                        plain);
        } else {
            expect_text(drawn, "No titles: the kingdom did not win.", muted);
        }
        expect_text(drawn, "Back to lobby");
        expect_text(drawn, "Keep looking");
    }
}

TEST_F(Texts, MapLabelsByZoom) {
    Site& beast = link.game.sites[0];
    beast.awake = true;
    // Moved from 110 tiles up to 20 tiles below the palace, where its label is on the screen at
    // the zooms used here.
    beast.pos = {0, -20000};
    Site hidden = make_site(3, SiteKind::group, {-20000, 0});
    hidden.name = "Hidden band";
    hidden.discovered = false;
    link.game.sites.push_back(hidden);
    Hero a;
    a.name = "Aldric";
    a.pos = {0, 10000};
    // Copied while alive, so the two heroes differ only in name and state and stand on the same
    // spot.
    Hero b = a;
    b.name = "Brenna";
    b.state = HeroState::dead;
    link.game.heroes = {a, b};
    const ImU32 shadow = IM_COL32(0, 0, 0, 200);
    struct Case {
        float zoom;
        bool sites, heroes;
    };
    // Both limits belong to the upper side: sites are named at exactly 3.0 but not at 2.9, heroes
    // at exactly 10.0.
    for (const Case& c : {Case{2.9f, false, false}, Case{3.0f, true, false}, Case{10.0f, true, true}}) {
        view.zoom = c.zoom;
        const auto drawn = texts();
        // "Palace" hangs below the point (1.5 tiles + 4 pixels) under the palace, centred on it.
        const DrawnText* palace = find_exact(drawn, "Palace");
        ASSERT_NE(palace, nullptr);
        EXPECT_EQ(palace->colour, IM_COL32(0, 0, 0, 200)); // the shadow comes first
        // The first match is the shadow, so the label itself has to be picked by its colour.
        const DrawnText* label = nullptr;
        for (const DrawnText& t : drawn)
            if (t.text == "Palace" && t.colour == IM_COL32(255, 230, 160, 255)) label = &t;
        ASSERT_NE(label, nullptr);
        // Dividing by the zoom keeps the gap at 4 pixels. At zoom 3 the label hangs 1.5 * 3 + 4 =
        // 8.5 pixels under the palace, at zoom 10 it is 19.
        const glm::vec2 at = map_to_screen(view, {0.0f, -(1.5f + 4.0f / c.zoom)});
        EXPECT_NEAR((label->min.x + label->max.x) / 2, at.x, 1.5f);
        EXPECT_NEAR(label->min.y, at.y, 3.0f); // the glyphs' tops sit a little below the line's top
        EXPECT_GE(label->min.y, at.y);
        // The shadow is the same text one pixel to the right and one down.
        EXPECT_NEAR(palace->min.x - label->min.x, 1.0f, 0.01f);
        EXPECT_NEAR(palace->min.y - label->min.y, 1.0f, 0.01f);

        // Labels are compared without blanks. A lair carries its level in brackets, and the beast
        // a suffix while it is awake.
        const DrawnText* lair = find_exact(drawn, "Site2(2)");
        const DrawnText* wyrm = find_exact(drawn, "theAshenWyrm-AWAKE");
        EXPECT_EQ(lair != nullptr, c.sites) << c.zoom;
        EXPECT_EQ(wyrm != nullptr, c.sites) << c.zoom;
        if (c.sites) {
            bool lair_coloured = false, wyrm_coloured = false, shadowed = false;
            for (const DrawnText& t : drawn) {
                lair_coloured |= t.text == "Site2(2)" && t.colour == IM_COL32(230, 210, 200, 255);
                wyrm_coloured |= t.text == "theAshenWyrm-AWAKE" && t.colour == IM_COL32(240, 170, 255, 255);
                shadowed |= t.text == "Site2(2)" && t.colour == shadow;
            }
            EXPECT_TRUE(lair_coloured && wyrm_coloured && shadowed);
        }
        // A site that has not been discovered is not named at any zoom.
        EXPECT_EQ(find_text(drawn, "Hiddenband"), nullptr);
        // Both heroes also stand in the heroes' table, the dead one included, so only texts in the
        // map's own colour count.
        bool named = false, dead_named = false;
        for (const DrawnText& t : drawn) {
            named |= t.text == "Aldric" && t.colour == IM_COL32(200, 225, 255, 255);
            dead_named |= t.text == "Brenna" && t.colour == IM_COL32(200, 225, 255, 255);
        }
        EXPECT_EQ(named, c.heroes) << c.zoom;
        EXPECT_FALSE(dead_named); // the dead are not named
    }
}

TEST_F(Texts, MapLabelsNeverPrintOverOneAnother) {
    // Six guard groups on their lair, and four heroes idling at the palace; the
    // lair clear of the panels at every zoom.
    Site bridge = make_site(3, SiteKind::lair, {-10000, 6000}, 3);
    bridge.name = "Troll bridge";
    link.game.sites.push_back(bridge);
    // All six stand on the lair's own spot, so without any sorting out, seven labels would fall on
    // one another.
    for (int32_t id : {4, 5, 6, 7, 8, 9}) {
        Site guard = make_site(id, SiteKind::group, {-10000, 6000}, 2);
        guard.name = "Guard of the Troll bridge";
        guard.role = GroupRole::guard;
        link.game.sites.push_back(guard);
    }
    // 40 milli-tiles apart is 1.2 pixels even at zoom 30, so the four names want the same place.
    heroes_at_palace({"Aldric", "Brenna", "Cedric", "Dagny"}, 40);
    for (const float zoom : {6.0f, 12.0f, 30.0f}) {
        SCOPED_TRACE(zoom);
        view.zoom = zoom;
        const auto drawn = texts();
        const DrawnText* palace = find_exact(drawn, "Palace");
        ASSERT_NE(palace, nullptr);
        // The result names the labels that run into each other, so an empty one means there are
        // none. "Palace" is drawn on the map, so its draw list is the one to search.
        EXPECT_EQ(testing::overprinted(drawn, palace->list, map_label_colours), "");
        // The lair keeps its own place under its disc; the guards are named once, as a
        // column of the same name says nothing more.
        const DrawnText* lair = nullptr;
        int guards = 0, heroes = 0;
        for (const DrawnText& t : drawn) {
            // Leaves out the shadows, which would count each label twice, and the names in the
            // panels.
            if (t.colour != IM_COL32(230, 210, 200, 255) && t.colour != IM_COL32(200, 225, 255, 255)) continue;
            if (t.text == "Trollbridge(3)") lair = &t;
            guards += t.text == "GuardoftheTrollbridge";
            heroes += t.text == "Aldric" || t.text == "Brenna" || t.text == "Cedric" || t.text == "Dagny";
        }
        ASSERT_NE(lair, nullptr);
        // The lair's disc has a radius of 0.35 tiles for each of its 3 levels and 1 more, 2.05 in
        // all. At zoom 6 the label's top is 2.05 * 6 + 4 = 16.3 pixels under the centre.
        const glm::vec2 at = map_to_screen(view, {-10.0f, 6.0f - (3 * 0.35f + 1.0f + 4.0f / zoom)});
        EXPECT_NEAR(lair->min.y, at.y, 3.0f);
        EXPECT_EQ(guards, 1);
        // Below zoom 10 heroes have no labels at all; from there on none of the four may be
        // dropped, as their names differ.
        EXPECT_EQ(heroes, zoom >= 10.0f ? 4 : 0);
    }
}

// Bars of hit points that would overlap are left out, the later in the site list
// giving way: guards standing on their lair would stack into a block no one can
// read. Zoomed in they part, and each shows its own.
TEST(MapBars, ABarThatWouldOverlapAnEarlierOneIsLeftOut) {
    // Centres are in tiles and widths in pixels, hence the division by the zoom. A bar is drawn 2
    // pixels wider than its width and 6 high, so two bars overlap when their centres are less than
    // half of both drawn widths apart and less than 6 pixels in height. Two of 30 pixels at zoom 6
    // meet within 64 / 12 = 5.3 tiles across and 1 tile up.
    const auto meet = [](const MapBar& a, const MapBar& b, float zoom) {
        const glm::vec2 d = glm::abs(a.centre - b.centre);
        return d.x < (a.width_px + b.width_px + 4.0f) / (2.0f * zoom) && d.y < 6.0f / zoom;
    };
    // A lair with six guards around it, four tiles out.
    World lair;
    lair.sites.push_back(make_site(1, SiteKind::lair, {40000, 0}, 3));
    for (int32_t k = 0; k < 6; ++k) {
        // About a sixth of a turn, which spreads the six guards evenly around the lair.
        const double a = k * 1.047;
        lair.sites.push_back(make_site(2 + k, SiteKind::group,
                                       {40000 + static_cast<int32_t>(4000 * std::cos(a)),
                                        static_cast<int32_t>(4000 * std::sin(a))}, 2));
    }
    // The result points into the world's own list of sites, so the world has to outlive it and
    // must not gain sites meanwhile.
    const std::vector<const Site*> far = sites_with_bars(lair, 6.0f);
    ASSERT_FALSE(far.empty());
    EXPECT_EQ(far.front()->id, 1);  // the lair's own
    EXPECT_LT(far.size(), 7u);
    // At ten times the zoom the same distances are ten times as many pixels, and all seven bars
    // find room.
    EXPECT_EQ(sites_with_bars(lair, 60.0f).size(), 7u);
    // However many stand on one spot, one bar shows there.
    World crowd;
    for (int32_t id = 1; id <= 20000; ++id) crowd.sites.push_back(make_site(id, SiteKind::group, {-5000, 5000}, 2));
    EXPECT_EQ(sites_with_bars(crowd, 6.0f).size(), 1u);

    // Any world at any zoom: no two bars drawn overlap, each left out meets one
    // drawn before it, and hidden or dead sites have none.
    std::mt19937 rng(11);
    std::uniform_int_distribution<int32_t> spot(-30000, 30000);
    for (int round = 0; round < 40; ++round) {
        World w;
        // Every fifth site is a lair and the levels run from 1 to 4. Every seventh is dead and
        // every eleventh undiscovered, which leaves 32 of the 40 that may show a bar.
        for (int32_t id = 1; id <= 40; ++id) {
            Site site = make_site(id, id % 5 == 0 ? SiteKind::lair : SiteKind::group, {spot(rng), spot(rng)},
                                  1 + id % 4);
            site.alive = id % 7 != 0;
            site.discovered = id % 11 != 0;
            w.sites.push_back(site);
        }
        for (const float zoom : {1.5f, 3.0f, 6.0f, 12.0f, 30.0f, 60.0f}) {
            const std::vector<const Site*> kept = sites_with_bars(w, zoom);
            for (size_t i = 0; i < kept.size(); ++i) {
                EXPECT_TRUE(kept[i]->alive && kept[i]->discovered);
                for (size_t j = i + 1; j < kept.size(); ++j)
                    EXPECT_FALSE(meet(site_bar(*kept[i], zoom), site_bar(*kept[j], zoom), zoom));
            }
            for (const Site& site : w.sites) {
                if (!site.alive || !site.discovered) continue;
                // Compared by address, which works because `site` refers to the element in the
                // list and is not a copy.
                if (std::find(kept.begin(), kept.end(), &site) != kept.end()) continue;
                // Sites in one vector lie in list order, so a lower address means an earlier site.
                // Only those already drawn count as a reason for leaving a bar out.
                const bool met = std::any_of(kept.begin(), kept.end(), [&](const Site* k) {
                    return k < &site && meet(site_bar(*k, zoom), site_bar(site, zoom), zoom);
                });
                EXPECT_TRUE(met) << "site " << site.id << " at zoom " << zoom << " lost its bar for nothing";
            }
        }
    }
}

// Labels all over the map, some under the panels and past the screen's edges,
// and heroes idling at the palace, on the screens players have at their text
// sizes (the map's pixels per tile grow with the interface scale), with the
// camera moved about and zoomed: every label is whole on the screen, clear of
// the panels and of the bars of hit points, no two come nearer than the gap,
// and each hangs just below what it names (a pile on one spot grows
// downwards), so none names empty ground.
TEST_F(Texts, MapLabelsStandByWhatTheyNameWholeAndInSight) {
    // Ids 1 and 2 are taken by the sites from SetUp.
    int32_t id = 10;
    for (int x = -120; x <= 120; x += 20)
        for (int y = -70; y <= 70; y += 14) {
            Site lair = make_site(id, SiteKind::lair, {x * 1000, y * 1000}, 1);
            // The number goes up only after it has been used for both the site's id and its name.
            lair.name = "Den " + std::to_string(id++);
            link.game.sites.push_back(lair);
        }
    // A prowler and its lair's guards on one spot, as the map shows them.
    for (int32_t k = 0; k < 3; ++k) {
        // One prowler and two guards that share a name, all on one spot, so labels of different
        // and of equal wording pile up together.
        Site group = make_site(id++, SiteKind::group, {-37000, 23000}, 2);
        group.name = k == 0 ? "Prowler from the Goblin warren" : "Guard of the Goblin warren";
        link.game.sites.push_back(group);
    }
    link.game.sites[0].pos = {0, -8000};  // the beast near the palace
    heroes_at_palace({"Kestrel", "Aldric", "Brenna", "Cedric"}, 300);
    // The windows a label has to keep clear of. A panel that is missing here is not checked.
    const std::vector<const char*> panels = {"##kingdom", "##objective", "##bounties", "##heroes", "##chronicle"};
    struct Screen {
        float width, height, scale;
    };
    const Screen screens[] = {
        {1600, 900, 1.0f},  // 1920x1080 at 100 %
        {1408, 792, 1.0f},  // 1600x900
        {1126, 633, 0.85f}, // 1280x720
        {1689, 950, 1.5f},  // 1920x1080 at 150 %
        {2252, 1267, 2.0f}, // 2560x1440 at 200 %
    };
    // In tiles. Moving the camera puts other lairs under the panels and across the screen's edges.
    const glm::vec2 cameras[] = {{0, 0}, {37, -23}, {-53, 41}, {95, 0}};
    int checked = 0;
    // Each screen with each set of faces.
    struct Run {
        testing::FaceSet faces;
        Screen screen;
    };
    std::vector<Run> runs;
    for (const testing::FaceSet& faces : testing::face_sets())
        for (const Screen& screen : screens) runs.push_back({faces, screen});
    for (const auto& [faces, screen] : runs) {
        SCOPED_TRACE(faces.name);
        // Sets the faces, screen size and scale for the frames that follow, so it comes before the
        // first texts() of each run.
        testing::scaled_text(faces, ImVec2(screen.width, screen.height), screen.scale);
        // The gap is given for scale 1 and grows with the interface like the text.
        const float gap = LabelGap * screen.scale;
        for (const glm::vec2 camera : cameras) {
            for (const float zoom : {6.0f, 12.0f}) {
                SCOPED_TRACE(std::to_string(int(screen.width)) + "x" + std::to_string(int(screen.height)) +
                             " at scale " + std::to_string(screen.scale) + ", camera " + std::to_string(camera.x) +
                             ", " + std::to_string(camera.y) + ", zoom " + std::to_string(zoom));
                view.cam_x = camera.x;
                view.cam_y = camera.y;
                view.zoom = zoom;
                const auto drawn = texts();
                // The places computed below rest on this: zoom 6 at scale 1.5 is 9 pixels to the
                // tile.
                ASSERT_FLOAT_EQ(view.pixels_per_tile(), zoom * screen.scale);
                std::vector<const DrawnText*> labels;
                // The map's labels are in the first draw list. The colours leave out their
                // shadows, which may come closer to things than the labels themselves.
                for (const DrawnText& t : drawn)
                    if (t.list == 0 &&
                        std::find(map_label_colours.begin(), map_label_colours.end(), t.colour) != map_label_colours.end())
                        labels.push_back(&t);
                EXPECT_GE(labels.size(), 1u);
                // The bars as the map draws them: (width + 2) by 6 pixels at the interface scale.
                std::vector<ImRect> bars;
                // Turns a bar's centre from tiles into pixels and adds the rectangle it covers to
                // `bars`.
                const auto bar_rect = [&](const MapBar& bar) {
                    const glm::vec2 at = map_to_screen(view, bar.centre);
                    const glm::vec2 half = 0.5f * screen.scale * glm::vec2(bar.width_px + 2.0f, 6.0f);
                    bars.emplace_back(at.x - half.x, at.y - half.y, at.x + half.x, at.y + half.y);
                };
                bar_rect(palace_bar(link.game, zoom));
                // Each site's bar counts, also one that would be left out for overlapping an
                // earlier one.
                for (const Site& site : link.game.sites) bar_rect(site_bar(site, zoom));
                // Heroes have bars from zoom 8 on, so of the two zooms here only 12 adds them. The
                // zoom itself decides, not the pixels per tile.
                for (const Hero& hero : link.game.heroes)
                    if (zoom >= 8.0f) bar_rect(hero_bar(hero, zoom));
                for (size_t i = 0; i < labels.size(); ++i) {
                    const DrawnText& label = *labels[i];
                    const ImRect a(label.min, label.max);
                    ++checked;
                    EXPECT_TRUE(ImRect(0, 0, screen.width, screen.height).Contains(a)) << label.spaced << " is cut";
                    for (const char* name : panels) {
                        const ImGuiWindow* w = ImGui::FindWindowByName(name);
                        // A window that was not drawn in this frame keeps its old place, so the
                        // check would mean nothing.
                        ASSERT_TRUE(w && w->Active) << name;
                        EXPECT_FALSE(ImRect(w->Pos, ImVec2(w->Pos.x + w->Size.x, w->Pos.y + w->Size.y)).Overlaps(a))
                            << label.spaced << " lies under " << name;
                    }
                    for (const ImRect& bar : bars)
                        EXPECT_FALSE(bar.Overlaps(a)) << label.spaced << " lies over a bar";
                    // Starting after `i` looks at each pair once.
                    for (size_t j = i + 1; j < labels.size(); ++j) {
                        ImRect b(labels[j]->min, labels[j]->max);
                        // Growing one box by the gap turns "nearer than the gap" into an overlap;
                        // the half pixel allows for rounding.
                        b.Expand(gap - 0.5f);
                        EXPECT_FALSE(b.Overlaps(a)) << label.spaced << " touches " << labels[j]->spaced;
                    }
                    // What it names: a site whose name it starts with, right above it.
                    bool stands_by = label.text == "Palace";
                    for (const Site& site : link.game.sites) {
                        // A label may carry more after the name, such as the level. "Den 10" also
                        // begins the label of "Den 100", so a name can fit the wrong site; the
                        // place then decides, and one site that fits in both is enough.
                        if (label.text.rfind(testing::without_spaces(site.name), 0) != 0) continue;
                        const glm::vec2 at = map_to_screen(
                            view, to_map(site.pos) - glm::vec2(0.0f, site_radius(site) + 4.0f / zoom));
                        // A label may slide sideways by a share of its own width, and a pile may
                        // push it down by up to seven rows, each as high as the label with a gap
                        // above and below.
                        const float width = label.max.x - label.min.x;
                        const float rows = 7.0f * (label.max.y - label.min.y + 2.0f * gap);
                        stands_by |= std::fabs((label.min.x + label.max.x) / 2 - at.x) <= LabelSlide * width + 2.0f &&
                                     label.min.y >= at.y - 1.0f && label.min.y <= at.y + rows;
                    }
                    for (const Hero& hero : link.game.heroes)
                        stands_by |= label.text == hero.name;
                    EXPECT_TRUE(stands_by) << label.spaced << " at " << label.min.x << ", " << label.min.y
                                           << " names nothing there";
                }
            }
        }
    }
    // The faces and scale outlast a single run, so they are put back for the tests that follow.
    testing::unscaled_text();
    // Guards against a pass with hardly any labels to look at: each set of faces has 5 screens, 4
    // cameras and 2 zooms, 40 views in all.
    EXPECT_GT(checked, 400);
}

} // namespace
} // namespace vh::client
