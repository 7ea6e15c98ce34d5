#pragma once
// The bounty board: gold the ruler sets aside for a kill, shared among the heroes who helped.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace vh {

enum class BountyKind : int32_t { slay = 0, clear = 1 };
enum class BountyStatus : int32_t { open = 0, completed = 1, cancelled = 2 };

// "Slay", "Clear"; "?" for any other value.
const char* bounty_kind_name(BountyKind kind);

// One hero's membership of a bounty; leaving keeps the entry and its damage.
struct Participant {
    int32_t hero = 0;
    int64_t damage = 0;
    bool active = true;
};

// One hero's share of a reward; the hero receives both parts.
struct Payout {
    int32_t hero = 0;
    int64_t even_share = 0;
    int64_t damage_share = 0;
};

struct Bounty {
    int32_t id = 0;
    int32_t kingdom = 0;
    BountyKind kind = BountyKind::slay;
    int32_t target = 0;
    std::string title;
    int64_t reward = 0;
    bool objective = false;
    BountyStatus status = BountyStatus::open;
    int64_t posted = 0;
    std::vector<Participant> participants;  // in order of first sign-on

    int32_t active_count() const;
    const Participant* find_participant(int32_t hero) const;
    Participant* find_participant(int32_t hero);
};

// Bounties open on a board at once: scripted games keep at most eight open, a ruler with a
// bounty on every known site about twenty. A post beyond it is refused until one ends or
// is cancelled.
inline constexpr size_t MaxOpenBounties = 128;
// Settled (completed or cancelled) bounties a board keeps, the last posted; the chronicle
// keeps the rest. With the open bound this holds the board, and every snapshot that carries
// it, to MaxOpenBounties + SettledBountiesKept however long a ruler posts and cancels.
inline constexpr size_t SettledBountiesKept = 64;

// Bounties stay in order of posting and only their status changes, until a settled one
// makes room for the history of later ones: every reader finds bounties by id and takes
// one that is gone as settled.
struct BountyBoard {
    std::vector<Bounty> bounties;
    int32_t next_id = 1;

    int32_t post(int32_t kingdom, int32_t kind, int32_t target, std::string title, int64_t reward,
                 bool objective, int64_t posted);
    const Bounty* find(int32_t id) const;
    Bounty* find(int32_t id);
    size_t open_count() const;
    std::vector<int32_t> open_on(int32_t site) const;
    bool sign_on(int32_t bounty, int32_t hero);
    void leave(int32_t bounty, int32_t hero);
    void add_damage(int32_t bounty, int32_t hero, int64_t amount);
    std::vector<Payout> resolve(int32_t bounty);
    std::vector<Payout> cancel(int32_t bounty, int32_t pay_pct);
};

// One third of the reward evenly among those who dealt damage, two thirds by damage;
// the rounding remainder goes to the first top damage dealer so the shares add up exactly.
std::vector<Payout> split_reward(int64_t reward, std::span<const Participant> participants);

}  // namespace vh
