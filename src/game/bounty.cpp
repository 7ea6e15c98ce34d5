// Bounty board operations and the reward split.

#include "game/bounty.h"

#include <algorithm>
#include <cstddef>
#include <utility>

namespace vh {

// Keeps the bounty board from posting to payout. While a bounty is open, heroes sign on and gather
// damage; resolve or cancel then settles it and hands that damage to split_reward. No gold moves
// here: the caller receives payouts and must pay them itself. Hold ids rather than pointers
// between calls, since posting can drop settled entries and shift the others within the vector.
const char* bounty_kind_name(BountyKind kind) {
    switch (kind) {
    case BountyKind::slay: return "Slay";
    case BountyKind::clear: return "Clear";
    }
    return "?";
}

int32_t Bounty::active_count() const {
    return static_cast<int32_t>(
        std::count_if(participants.begin(), participants.end(), [](const Participant& p) { return p.active; }));
}

const Participant* Bounty::find_participant(int32_t hero) const {
    for (const Participant& p : participants)
        if (p.hero == hero) return &p;
    return nullptr;
}

Participant* Bounty::find_participant(int32_t hero) {
    return const_cast<Participant*>(static_cast<const Bounty*>(this)->find_participant(hero));
}

int32_t BountyBoard::post(int32_t kingdom, int32_t kind, int32_t target, std::string title, int64_t reward,
                          bool objective, int64_t posted) {
    // The oldest settled bounties leave, so the history keeps fewer than SettledBountiesKept
    // before this one joins.
    const size_t settled = bounties.size() - open_count();
    if (settled >= SettledBountiesKept) {
        // With 64 settled, leaving is 1, so 63 stay and there is room for the new bounty to settle
        // later. Open entries are passed over whatever their age.
        size_t leaving = settled - SettledBountiesKept + 1;
        size_t kept = 0;
        for (size_t i = 0; i < bounties.size(); ++i) {
            if (leaving > 0 && bounties[i].status != BountyStatus::open) {
                --leaving;
                continue;
            }
            // Survivors slide forward in place, so posting order holds. The test keeps an entry
            // that has not shifted from being moved onto itself, which could empty its title and
            // participants.
            if (kept != i) bounties[kept] = std::move(bounties[i]);
            ++kept;
        }
        bounties.erase(bounties.begin() + static_cast<std::ptrdiff_t>(kept), bounties.end());
    }

    Bounty b;
    // Ids count up and are not reused, so the id of a dropped bounty finds nothing instead of a
    // later one.
    b.id = next_id++;
    b.kingdom = kingdom;
    b.kind = static_cast<BountyKind>(kind);
    b.target = target;
    b.title = std::move(title);
    b.reward = reward;
    b.objective = objective;
    b.status = BountyStatus::open;
    b.posted = posted;
    bounties.push_back(std::move(b));
    return bounties.back().id;
}

const Bounty* BountyBoard::find(int32_t id) const {
    for (const Bounty& b : bounties)
        if (b.id == id) return &b;
    return nullptr;
}

Bounty* BountyBoard::find(int32_t id) {
    return const_cast<Bounty*>(static_cast<const BountyBoard*>(this)->find(id));
}

size_t BountyBoard::open_count() const {
    return static_cast<size_t>(std::count_if(bounties.begin(), bounties.end(),
                                             [](const Bounty& b) { return b.status == BountyStatus::open; }));
}

std::vector<int32_t> BountyBoard::open_on(int32_t site) const {
    std::vector<int32_t> ids;
    for (const Bounty& b : bounties)
        if (b.status == BountyStatus::open && b.target == site) ids.push_back(b.id);
    return ids;
}

bool BountyBoard::sign_on(int32_t bounty, int32_t hero) {
    Bounty* b = find(bounty);
    if (!b || b->status != BountyStatus::open) return false;
    if (Participant* p = b->find_participant(hero))
        p->active = true;  // a returning hero keeps the damage already dealt
    else
        b->participants.push_back(Participant{hero, 0, true});
    return true;
}

void BountyBoard::leave(int32_t bounty, int32_t hero) {
    Bounty* b = find(bounty);
    if (!b) return;
    for (Participant& p : b->participants)
        if (p.hero == hero) p.active = false;
}

// Damage counts only for a hero signed on at the moment. sign_on keeps one entry per hero, so the
// first match is enough.
void BountyBoard::add_damage(int32_t bounty, int32_t hero, int64_t amount) {
    Bounty* b = find(bounty);
    if (!b || b->status != BountyStatus::open || amount <= 0) return;
    for (Participant& p : b->participants) {
        if (p.hero == hero && p.active) {
            p.damage += amount;
            return;
        }
    }
}

std::vector<Payout> BountyBoard::resolve(int32_t bounty) {
    Bounty* b = find(bounty);
    if (!b || b->status != BountyStatus::open) return {};
    // Changing the status first means a bounty settles once: a second resolve or cancel finds it
    // no longer open and returns no payouts.
    b->status = BountyStatus::completed;
    return split_reward(b->reward, b->participants);
}

std::vector<Payout> BountyBoard::cancel(int32_t bounty, int32_t pay_pct) {
    Bounty* b = find(bounty);
    if (!b || b->status != BountyStatus::open) return {};
    b->status = BountyStatus::cancelled;
    const int64_t pct = std::clamp(pay_pct, 0, 100);
    // Rounds down: 25 percent of 50 shares out 12.
    return split_reward(pct * b->reward / 100, b->participants);
}

std::vector<Payout> split_reward(int64_t reward, std::span<const Participant> participants) {
    std::vector<Payout> payees;
    int64_t total = 0;
    size_t top = 0;
    int64_t top_damage = 0;
    for (const Participant& p : participants) {
        if (p.damage <= 0) continue;  // leaving does not forfeit a share; dealing no damage does
        // Only strictly greater damage replaces the leader, so in a tie the earliest sign-on keeps
        // the remainder.
        if (payees.empty() || p.damage > top_damage) {
            top = payees.size();
            top_damage = p.damage;
        }
        payees.push_back(Payout{p.hero, 0, 0});
        total += p.damage;
    }
    // Also keeps the divisions by payees.size() and total below from dividing by zero.
    if (payees.empty() || reward <= 0) return {};

    // For 100 gold and damage of 30 and 10, third is 33, even is 16, and the damage shares of the
    // other 67 are 50 and 16. That pays 98, so the top dealer gets 2 more: 68 and 32 in all.
    const int64_t third = reward / 3;
    const int64_t even = third / static_cast<int64_t>(payees.size());
    int64_t paid = 0;
    size_t i = 0;
    for (const Participant& p : participants) {
        // Must skip the same participants as the first pass, or i would pair a hero with another's
        // payout.
        if (p.damage <= 0) continue;
        Payout& out = payees[i++];
        out.even_share = even;
        out.damage_share = (reward - third) * p.damage / total;
        paid += out.even_share + out.damage_share;
    }
    payees[top].damage_share += reward - paid;
    return payees;
}

}  // namespace vh
