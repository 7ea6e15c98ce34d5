// The scripted ruler's decision pass.

#include "game/scripted_ruler.h"

#include <algorithm>
#include <functional>
#include <set>
#include <vector>

#include "game/decision_pace.h"

namespace vh {

namespace {

constexpr int64_t DecisionTicks = 100;
constexpr int64_t ObjectiveLeadSeconds = 1200;  // the objective is posted this long before the beast wakes
constexpr int64_t SpareGold = 80;               // kept back after every purchase or post
constexpr int64_t ObjectiveReward = 900;
constexpr int64_t AwakeMinReward = 150;

int32_t built_count(const Kingdom& k, BuildingKind kind) {
    switch (kind) {
    case BuildingKind::market: return k.markets;
    case BuildingKind::smithy: return k.smithy_level;
    case BuildingKind::walls: return k.walls;
    case BuildingKind::guild: return k.guilds;
    }
    return 0;
}

// Enough heroes, geared enough, to take on the beast before it wakes.
bool army_ready(const World& world) {
    if (world.heroes.size() < 6) return false;
    std::vector<int32_t> gear;
    gear.reserve(world.heroes.size());
    for (const Hero& h : world.heroes) gear.push_back(h.gear);
    std::partial_sort(gear.begin(), gear.begin() + 6, gear.end(), std::greater<>());
    int64_t sum = 0;
    for (size_t i = 0; i < 6; ++i) sum += gear[i];
    return sum >= 42;
}

// The sites that already have a bounty: an open one on the board, or one posted in this
// pass. A local game puts each post on the board at once, so the bounties added since the
// last look are taken in before every answer; on a mirror the board stays as it was.
class Bountied {
public:
    Bountied(const BountyBoard& board, uint64_t& read) : board_(board), read_(read) {}

    bool has(int32_t site) {
        for (; seen_ < board_.bounties.size(); ++seen_, ++read_) {
            const Bounty& b = board_.bounties[seen_];
            if (b.status == BountyStatus::open) add(b.target);
        }
        return sites_.contains(site);
    }
    void add(int32_t site) { sites_.insert(site); }

private:
    const BountyBoard& board_;
    uint64_t& read_;
    size_t seen_ = 0;
    std::set<int32_t> sites_;  // ordered, not hashed: a mirror's ids could all share a bucket
};

}  // namespace

void ScriptedRuler::update(const World& world, RulerCommands& commands) {
    if (world.outcome != Outcome::running || !decision_due(next_tick_, world.tick, DecisionTicks)) return;
    records_read_ = 0;

    post_bounties(world, commands, records_read_);

    for (const BuildStep& row : build_order) {
        if (row.target <= built_count(world.kingdom, row.kind)) continue;
        const int64_t cost = world.build_cost(static_cast<int32_t>(row.kind));
        // treasury - cost >= 80, written so that no value of a mirror overflows.
        const int64_t treasury = world.kingdom.treasury;
        if (cost > 0 && treasury >= cost && treasury - cost >= SpareGold)
            commands.build(static_cast<int32_t>(row.kind));
        break;
    }
}

bool ScriptedRuler::post_bounties(const World& world, RulerCommands& commands, uint64_t& read) {
    Bountied bountied(world.board, read);
    const auto slay = static_cast<int32_t>(BountyKind::slay);
    const auto clear = static_cast<int32_t>(BountyKind::clear);
    bool any = false;

    // Indexed: in a local game a post may change the world under us (never the site list).
    read += world.sites.size();
    for (size_t i = 0; i < world.sites.size(); ++i) {
        const Site& s = world.sites[i];
        if (!s.alive || s.kind != SiteKind::group || s.role != GroupRole::raiders) continue;
        if (bountied.has(s.id)) continue;
        if (commands.post_bounty(slay, s.id, int64_t{s.level} * 15 + 20, false) != 0) {
            bountied.add(s.id);
            any = true;
        }
    }

    read += world.sites.size() + world.heroes.size();
    if (const Site* beast = world.find_site(world.objective); beast && beast->alive && !bountied.has(beast->id)) {
        const bool late =
            world.tick >= (int64_t{world.rules.beast_wake_seconds} - ObjectiveLeadSeconds) * TicksPerSecond;
        const int32_t id = beast->id;
        if ((army_ready(world) || late) && world.kingdom.treasury >= ObjectiveReward) {
            any |= commands.post_bounty(slay, id, ObjectiveReward, true) != 0;
        } else if (beast->awake && world.kingdom.treasury >= AwakeMinReward) {
            any |= commands.post_bounty(slay, id, world.kingdom.treasury, true) != 0;
        }
    }

    const size_t wanted = std::max<size_t>(2, world.heroes.size() / 3);
    size_t open = 0;
    read += world.board.bounties.size();
    for (const Bounty& b : world.board.bounties)
        if (b.status == BountyStatus::open && b.kind == BountyKind::clear) ++open;
    if (open >= wanted) return any;
    // The weakest known lairs first, the first listed among equals: ordered once, so the
    // loop below costs no more than the lairs it can still post on.
    std::vector<size_t> lairs;
    read += world.sites.size();
    for (size_t i = 0; i < world.sites.size(); ++i) {
        const Site& s = world.sites[i];
        if (s.alive && s.discovered && s.kind == SiteKind::lair) lairs.push_back(i);
    }
    std::stable_sort(lairs.begin(), lairs.end(),
                     [&](size_t a, size_t b) { return world.sites[a].level < world.sites[b].level; });
    for (const size_t i : lairs) {
        if (open >= wanted) break;
        const Site& best = world.sites[i];
        if (bountied.has(best.id)) continue;
        // The treasury is read afresh for every lair: each post lowers the next reward.
        const int64_t treasury = world.kingdom.treasury;
        const int64_t reward = (treasury > 880 ? (treasury - 880) / 4 : 0) + 40 * int64_t{best.level} + 60;
        // A reward of 0 or less (a level no game makes, from a mirror) would be refused anyway.
        if (reward <= 0 || reward > treasury || treasury - reward < SpareGold) break;
        const int32_t lair = best.id;
        if (commands.post_bounty(clear, lair, reward, false) == 0) break;
        bountied.add(lair);
        any = true;
        ++open;
    }
    return any;
}

}  // namespace vh
