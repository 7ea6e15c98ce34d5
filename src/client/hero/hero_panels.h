#pragma once
// What the hero's panels say, as pure functions of the world, so the texts
// and the choices behind them can be checked without drawing.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "client/panel_layout.h"
#include "client/shared_panels.h"
#include "game/world.h"

namespace vh::client {

// Compass word and whole tiles (truncated) from one world position to another.
struct Heading {
    const char* word = "E";
    int32_t tiles = 0;
};
Heading heading_to(Point from, Point to);

// The hero panel's gear line: a buy button below the smithy's cap, else the cap hint.
struct GearOffer {
    bool offered = false;  // gear below the cap: `text` labels the button
    bool enabled = false;  // the purchase rule allows it now
    bool town_hint = false;  // "Gear is sold in town." goes under the button
    std::string text;
};
GearOffer gear_offer(const World& world, const Hero& hero);

// The state's name with its first letter upper-cased.
std::string activity_word(HeroState state);

// The respawn countdown banner for the ticks left until the respawn.
std::string respawn_text(int64_t ticks_left);
// The line under "You have fallen" for a dead hero: the countdown while the
// game runs, nothing once it is over (no respawn comes then).
std::string respawn_line(const World& world, const Hero& hero);

// The hero's panels in the view's deck, most important first: where they
// cannot all fit, the later ones give way first.
namespace hero_panel {
inline constexpr size_t Hero = 0;
inline constexpr size_t Bounties = 1;
inline constexpr size_t Objective = 2;
inline constexpr size_t Controls = 3;
inline constexpr size_t Chronicle = 4;
}  // namespace hero_panel
// Their places and sizes at scale 1: the hero's panel and the controls on the
// left, the objective centred, the bounty board and the chronicle on the right.
std::vector<PanelSpec> hero_panel_specs();

// The hero's objective panel in its own words, and its centred line.
inline constexpr ObjectiveWords HeroObjectiveWords{"Objective", "It is marching on the palace!", true};
inline StatusLine objective_line(const World& world) { return objective_line(world, HeroObjectiveWords); }

// The chronicle shows at most the last 60 entries.
inline constexpr size_t ChronicleLines = 60;
inline size_t chronicle_first(size_t count) { return count > ChronicleLines ? count - ChronicleLines : 0; }

}  // namespace vh::client
