#pragma once
// The simulation of one game: owns the authoritative world, the town's navigation
// map and the random generator; advances time one tick per step.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "game/commands.h"
#include "game/navigation.h"
#include "game/rng.h"
#include "game/world.h"

namespace vh {

inline constexpr std::array<std::string_view, 12> hero_names = {
    "Aldric", "Brenna", "Corwin", "Dagny", "Edric", "Fenna",
    "Garrick", "Hilde", "Ivo", "Jora", "Kestrel", "Lorne"};
inline constexpr std::array<std::string_view, 6> lair_names = {
    "Goblin warren", "Wolf den", "Spider nest", "Bandit camp", "Troll bridge", "Ghoul barrow"};
inline constexpr std::string_view BeastName = "the Ashen Wyrm";

// First character upper-cased (a to z only), for lines that start with a site's name.
std::string capitalize(std::string text);

class Game : public RulerCommands {
public:
    Game(const Rules& rules, uint64_t seed);
    ~Game() override;
    Game(const Game&) = delete;
    Game& operator=(const Game&) = delete;

    const World& world() const { return world_; }

    // One tick; does nothing once the game is over.
    void step();
    // Appends a chronicle line stamped with the current tick.
    void log(std::string text);

    // Ruler commands (game_commands.cpp).
    bool build(int32_t kind) override;
    int32_t post_bounty(int32_t kind, int32_t target, int64_t reward, bool objective) override;
    bool cancel_bounty(int32_t id) override;
    void concede() override;

    // Hero commands, hero id first (player_heroes.cpp).
    void set_input(int32_t hero, const HeroInput& input);
    bool sign_on(int32_t hero, int32_t bounty);
    void leave_bounty(int32_t hero);
    bool buy_gear(int32_t hero);
    int32_t add_player_hero(std::string name);
    // Another player takes over a player's hero whose player has gone: the hero takes the
    // new player's name, and the chronicle says so.
    void hand_over_hero(int32_t hero, std::string name);

    // Creation shared by generation and the running game (game_generation.cpp).
    int32_t add_hero(std::string name, bool player);
    int32_t add_lair(int32_t level);
    int32_t add_site(Site site);

    // Random positions; they advance the generator (game_generation.cpp).
    Point random_point_near(Point centre);
    Point random_point_at_distance(int32_t min_tiles, int32_t max_tiles);

    // Pays the shares of a just resolved or cancelled bounty and reports it (game_bounties.cpp).
    void settle_bounty(const std::vector<Payout>& payouts, const Bounty& bounty, std::string_view word);

private:
    // Tests set up positions through this; nothing else reaches into the members.
    friend struct GameAccess;

    // ---- Town navigation ----
    // Rebuilds the navigation map when the town layout changed (navigation_refresh.cpp).
    void refresh_navigation();

    // ---- Computer-run heroes: states (hero_states.cpp) and needs (hero_needs.cpp) ----
    void update_hero(Hero& hero, bool new_second);
    void update_pursuit(Hero& hero, bool new_second);   // travelling and fighting
    void update_exploring(Hero& hero, bool new_second);
    void update_activity(Hero& hero, bool new_second);  // eating, sleeping, carousing
    void send_home(Hero& hero);
    void grow_needs(Hero& hero);
    bool start_activity(Hero& hero);  // the needs step of think
    Point need_spot(const Hero& hero, bool at_tavern);

    // ---- Computer-run heroes: decisions (hero_decisions.cpp) ----
    void think(Hero& hero);
    void wait_for_party(Hero& hero);
    bool rush_to_defend(Hero& hero);
    int32_t choose_bounty(const Hero& hero);
    bool go_hunting(Hero& hero, int64_t range);
    bool party_can_beat(const Hero& hero, const Site& site, int32_t power, int32_t heads);
    bool can_survive(const Hero& hero, const Site& site, int32_t power, int32_t heads);

    // ---- Player heroes (player_heroes.cpp) ----
    bool purchase_gear(Hero& hero);
    void update_player_hero(Hero& hero, bool new_second);

    // ---- Lairs, groups and raids (lairs.cpp) ----
    void update_lairs();
    void discover_sites();
    int64_t spawn_interval(int32_t level);
    Site spawn_group(const Site& lair, GroupRole role);
    void form_raid(int32_t lair, int32_t size);

    // ---- Monster targets, movement and the beast (monsters.cpp) ----
    void update_beast();
    void choose_monster_targets();
    void move_site(Site& site);
    // A routed step that skips the route search on open ground far from the town.
    Point monster_step(const Site& site, Point to, int32_t speed);

    // ---- Combat, deaths and loot (combat.cpp) ----
    void resolve_combat();
    void resolve_deaths();
    void share_loot(Site& site, const std::vector<Hero*>& attackers, Hero& killer);

    // ---- State ----
    World world_;
    NavMap nav_;  // empty until the first step; rebuilt when the town changes
    Rng rng_;
    int32_t next_hero_id_ = 1;
    int32_t next_site_id_ = 1;
    int64_t next_lair_tick_ = 0;
    int64_t next_growth_tick_ = 0;
    int32_t growth_steps_ = 0;
    int32_t palace_alarm_ = 4;  // lowest quarter of palace hit points announced so far
    // Squared distance from the palace beyond which no building is within a search's look-ahead,
    // and the building count it was measured for (the layout only grows by guild halls).
    int64_t open_ground_sq_ = 0;
    size_t open_ground_buildings_ = SIZE_MAX;
};

}  // namespace vh
