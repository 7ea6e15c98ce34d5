/*
 * Turns game records and network messages into bytes and back by walking each record's `fields`
 * list with a visitor. `encode_message` writes an id byte and then lets WireWriter walk the body;
 * `decode_body` lets WireReader walk the same list over a ByteReader and yields a value only if
 * the reader ends complete. WireSize adds up the same widths without writing, and the reader uses
 * it to learn the fewest bytes one list element can take. The bytes carry no field names or tags,
 * so both ends must be built with the same lists and the same member types. A change to one
 * visitor's widths has to be made in the other two as well.
 */
#pragma once
// The wire form of every record, declared once: `fields(record, visit)` names the
// fields in wire order, and the writer, the reader and the size bound are all
// visitors over that one list, so they cannot disagree. Beside each list a tripwire:
// a member added to the record and missed in its list does not build.
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "game/field_count.h"
#include "game/world.h"
#include "net/byte_io.h"
#include "net/client_messages.h"
#include "net/server_messages.h"
#include "net/snapshot.h"

namespace vh::net {

// --- field lists, in declaration order -------------------------------------

// How many fields a record's list names (its own, not those of the records inside).
struct FieldTally {
    std::size_t count = 0;
    // Takes any member by const reference and never reads it, which lets listed_fields() hand it
    // members of a record that was never constructed. A member that is itself a record counts as
    // one, because the tally does not walk into it.
    template <class T>
    constexpr void operator()(const T&) {
        ++count;
    }
};

// Counted on storage that is never made a record: only the members' places are named.
template <class R>
constexpr std::size_t listed_fields() {
    // The union starts with `none` active, so no constructor of R runs and R need not be usable in
    // a constant expression. The empty constructor and destructor are spelled out because a union
    // holding a member with non-trivial ones, such as a string, would otherwise have its own
    // deleted.
    union Storage {
        R record;
        char none;
        constexpr Storage() : none() {}
        constexpr ~Storage() {}
    } storage;
    FieldTally tally;
    // The `fields` overloads are declared further down; this call finds them by argument-dependent
    // lookup, since FieldTally lives in vh::net as they do. A visitor from another namespace could
    // miss them.
    fields(storage.record, tally);
    return tally.count;
}

// Compares the number of fields only. Order, or one member named twice in place of another, is for
// whoever edits the list to get right.
template <class R>
inline constexpr bool ListsEveryField = listed_fields<R>() == FieldCount<R>;

// One template serves both directions: R is deduced as const Point when writing or sizing and as
// Point when reading, and remove_const_t lets both match. It must stay constexpr, as the assertion
// below the list runs it at compile time. The other lists follow the same pattern.
template <class R, class V>
    requires std::same_as<std::remove_const_t<R>, Point>
constexpr void fields(R& p, V& v) {
    v(p.x);
    v(p.y);
}
// Has to come after the list, because listed_fields<Point>() looks for the overload when it is
// instantiated here. The two visits above make the tally 2.
static_assert(ListsEveryField<Point>, "a member of Point is missing from its list");

template <class R, class V>
    requires std::same_as<std::remove_const_t<R>, Traits>
constexpr void fields(R& t, V& v) {
    v(t.greed);
    v(t.nerve);
    v(t.pride);
    v(t.roots);
}
static_assert(ListsEveryField<Traits>, "a member of Traits is missing from its list");

template <class R, class V>
    requires std::same_as<std::remove_const_t<R>, HeroInput>
constexpr void fields(R& i, V& v) {
    v(i.dx);
    v(i.dy);
    v(i.attack);
}
static_assert(ListsEveryField<HeroInput>, "a member of HeroInput is missing from its list");

// The list gives 11 visits. A twelfth member in Kingdom makes the assertion fail until it is named
// here too, and the place it is given here is its place on the wire.
template <class R, class V>
    requires std::same_as<std::remove_const_t<R>, Kingdom>
constexpr void fields(R& k, V& v) {
    v(k.id);
    v(k.palace);
    v(k.treasury);
    v(k.escrow);
    v(k.palace_hp);
    v(k.palace_max_hp);
    v(k.markets);
    v(k.smithy_level);
    v(k.walls);
    v(k.guilds);
    v(k.morale);
}
static_assert(ListsEveryField<Kingdom>, "a member of Kingdom is missing from its list");

// Each member's type picks the visitor's overload. Changing a member from a 32-bit to a 64-bit
// integer therefore changes the wire form with no edit here and without tripping the assertion.
template <class R, class V>
    requires std::same_as<std::remove_const_t<R>, Hero>
constexpr void fields(R& h, V& v) {
    v(h.id);
    v(h.kingdom);
    v(h.name);
    v(h.traits);
    v(h.player);
    v(h.input);
    v(h.pos);
    v(h.hp);
    v(h.max_hp);
    v(h.base_power);
    v(h.gear);
    v(h.gold);
    v(h.state);
    v(h.bounty);
    v(h.target);
    v(h.state_since);
    v(h.respawn_at);
    v(h.busy_until);
    v(h.destination);
    v(h.hunger);
    v(h.fatigue);
    v(h.boredom);
    v(h.scraps);
    v(h.bounty_gold);
    v(h.loot_gold);
    v(h.kills);
    v(h.deaths);
    v(h.bounties);
    v(h.damage);
}
static_assert(ListsEveryField<Hero>, "a member of Hero is missing from its list");

template <class R, class V>
    requires std::same_as<std::remove_const_t<R>, Site>
constexpr void fields(R& s, V& v) {
    v(s.id);
    v(s.kind);
    v(s.name);
    v(s.pos);
    v(s.hp);
    v(s.max_hp);
    v(s.attack);
    v(s.level);
    v(s.alive);
    v(s.engaged);
    v(s.awake);
    v(s.area_attack);
    v(s.target);
    v(s.loot);
    v(s.home);
    v(s.waypoint);
    v(s.role);
    v(s.discovered);
    v(s.next_growth);
    v(s.next_spawn);
}
static_assert(ListsEveryField<Site>, "a member of Site is missing from its list");

template <class R, class V>
    requires std::same_as<std::remove_const_t<R>, Participant>
constexpr void fields(R& p, V& v) {
    v(p.hero);
    v(p.damage);
    v(p.active);
}
static_assert(ListsEveryField<Participant>, "a member of Participant is missing from its list");

template <class R, class V>
    requires std::same_as<std::remove_const_t<R>, Bounty>
constexpr void fields(R& b, V& v) {
    v(b.id);
    v(b.kingdom);
    v(b.kind);
    v(b.target);
    v(b.title);
    v(b.reward);
    v(b.objective);
    v(b.status);
    v(b.posted);
    v(b.participants);
}
static_assert(ListsEveryField<Bounty>, "a member of Bounty is missing from its list");

template <class R, class V>
    requires std::same_as<std::remove_const_t<R>, BountyBoard>
constexpr void fields(R& b, V& v) {
    v(b.bounties);
    v(b.next_id);
}
static_assert(ListsEveryField<BountyBoard>, "a member of BountyBoard is missing from its list");

template <class R, class V>
    requires std::same_as<std::remove_const_t<R>, LogEntry>
constexpr void fields(R& e, V& v) {
    v(e.tick);
    v(e.text);
}
static_assert(ListsEveryField<LogEntry>, "a member of LogEntry is missing from its list");

// Swapping two neighbours still builds, and still works between ends built alike. An end built
// with the old order would put each value in the other's field, with no error if both have the
// same width.
template <class R, class V>
    requires std::same_as<std::remove_const_t<R>, Rules>
constexpr void fields(R& r, V& v) {
    v(r.start_gold);
    v(r.palace_hp);
    v(r.start_heroes);
    v(r.start_morale);
    v(r.base_income);
    v(r.market_income);
    v(r.market_cost);
    v(r.max_markets);
    v(r.smithy_cost);
    v(r.max_smithy_level);
    v(r.walls_cost);
    v(r.walls_hp);
    v(r.max_walls);
    v(r.guild_cost);
    v(r.guild_heroes);
    v(r.max_guilds);
    v(r.hero_hp);
    v(r.hero_power);
    v(r.gear_hp);
    v(r.gear_power);
    v(r.gear_per_smithy);
    v(r.gear_price);
    v(r.hero_speed);
    v(r.reach);
    v(r.town_radius);
    v(r.heal_per_second);
    v(r.respawn_seconds);
    v(r.death_loss_pct);
    v(r.party_wait_seconds);
    v(r.start_lairs);
    v(r.hidden_lairs);
    v(r.start_visible_tiles);
    v(r.lair_min_tiles);
    v(r.lair_max_tiles);
    v(r.start_lair_level);
    v(r.lair_max_level);
    v(r.lair_growth_seconds);
    v(r.lair_hp_per_level);
    v(r.spawn_seconds);
    v(r.spawn_jitter_seconds);
    v(r.spawn_step_seconds);
    v(r.prowler_pct);
    v(r.raid_min_guards);
    v(r.raid_pct_per_guard);
    v(r.guard_wander_tiles);
    v(r.guard_leash_tiles);
    v(r.new_lair_seconds);
    v(r.max_lairs);
    v(r.aggro_radius);
    v(r.lair_reach);
    v(r.beast_reach);
    v(r.chase_radius);
    v(r.group_hp);
    v(r.group_attack);
    v(r.group_speed);
    v(r.max_prowlers);
    v(r.prowler_roam_tiles);
    v(r.guard_speed_pct);
    v(r.beast_distance_tiles);
    v(r.beast_hp);
    v(r.beast_attack);
    v(r.beast_growth_seconds);
    v(r.beast_growth_pct);
    v(r.beast_regen_pct);
    v(r.beast_siege_factor);
    v(r.beast_wake_seconds);
    v(r.beast_speed);
    v(r.lair_loot_per_level);
    v(r.group_loot);
    v(r.beast_loot);
    v(r.raid_theft_pct);
    v(r.hunger_seconds);
    v(r.fatigue_seconds);
    v(r.boredom_seconds);
    v(r.need_threshold);
    v(r.weary_threshold);
    v(r.meal_cost);
    v(r.meal_seconds);
    v(r.sleep_cost);
    v(r.sleep_seconds);
    v(r.carouse_cost);
    v(r.carouse_seconds);
    v(r.discovery_radius);
    v(r.explore_min_tiles);
    v(r.explore_max_tiles);
    v(r.hunt_tiles);
    v(r.cancel_pay_pct);
    v(r.morale_per_death);
    v(r.morale_per_bounty);
}
static_assert(ListsEveryField<Rules>, "a member of Rules is missing from its list");

// `version` comes straight after the message id, so its place stays put when the fields behind it
// change. decode_body() still accepts or refuses the body as a whole.
template <class R, class V>
    requires std::same_as<std::remove_const_t<R>, Hello>
constexpr void fields(R& m, V& v) {
    v(m.version);
    v(m.role);
    v(m.name);
    v(m.token);
}
static_assert(ListsEveryField<Hello>, "a member of Hello is missing from its list");

template <class R, class V>
    requires std::same_as<std::remove_const_t<R>, PostBounty>
constexpr void fields(R& m, V& v) {
    v(m.kind);
    v(m.target);
    v(m.reward);
    v(m.objective);
}
static_assert(ListsEveryField<PostBounty>, "a member of PostBounty is missing from its list");

template <class R, class V>
    requires std::same_as<std::remove_const_t<R>, Welcome>
constexpr void fields(R& m, V& v) {
    v(m.role);
    v(m.hero_id);
    v(m.token);
    v(m.rules);
}
static_assert(ListsEveryField<Welcome>, "a member of Welcome is missing from its list");

template <class R, class V>
    requires std::same_as<std::remove_const_t<R>, LogMessage>
constexpr void fields(R& m, V& v) {
    v(m.first);
    v(m.entries);
}
static_assert(ListsEveryField<LogMessage>, "a member of LogMessage is missing from its list");

// The tally here is 8, however many heroes or sites there are; the writer, the reader and the size
// visitor go on into the members that are records or lists.
template <class R, class V>
    requires std::same_as<std::remove_const_t<R>, Snapshot>
constexpr void fields(R& s, V& v) {
    v(s.tick);
    v(s.outcome);
    v(s.paused);
    v(s.kingdom);
    v(s.heroes);
    v(s.sites);
    v(s.board);
    v(s.objective);
}
static_assert(ListsEveryField<Snapshot>, "a member of Snapshot is missing from its list");

// --- visitors ----------------------------------------------------------------

// Every bool is one byte, every other integer 4 or 8 bytes by its width, every
// enumeration 4 bytes (an 8-bit one zero-extended), every string and list a
// 32-bit count and its contents.
template <class T>
concept WireInteger = std::integral<T> && !std::same_as<T, bool> && (sizeof(T) == 4 || sizeof(T) == 8);

// Holds a reference to the caller's ByteWriter, which must outlive it. The type of each argument
// selects the overload, and nested values come back through the same operator().
struct WireWriter {
    ByteWriter& out;

    void operator()(bool v) { out.put_bool(v); }
    template <WireInteger T>
    void operator()(T v) {
        // WireInteger admits only widths 4 and 8, so the other branch is the 8-byte one. The
        // unsigned cast keeps the bits: a 32-bit -1 goes out as 0xFFFFFFFF and the reader's cast
        // makes it -1 again.
        if constexpr (sizeof(T) == 4)
            out.put_u32(static_cast<std::uint32_t>(v));
        else
            out.put_u64(static_cast<std::uint64_t>(v));
    }
    template <class E>
        requires std::is_enum_v<E>
    void operator()(E v) {
        using U = std::underlying_type_t<E>;
        // The wire gives an enumeration 4 bytes, so a wider underlying type would lose its upper
        // bits.
        static_assert(sizeof(U) <= 4);
        // Going through the unsigned type of the same width stops sign extension: -1 in a signed
        // 8-bit enumeration is sent as 255, not 0xFFFFFFFF, and the reader narrows 255 back to -1.
        out.put_u32(static_cast<std::uint32_t>(static_cast<std::make_unsigned_t<U>>(static_cast<U>(v))));
    }
    void operator()(const std::string& s) { out.put_string(s); }
    template <class T>
    void operator()(const std::vector<T>& list) {
        // The count goes first because the reader sizes its list before it reads an element.
        out.put_u32(static_cast<std::uint32_t>(list.size()));
        for (const T& e : list) (*this)(e);
    }
    // Strings and vectors are classes too, but overload resolution prefers their own overloads, so
    // records end up here. A nested record adds no length or marker of its own; its fields simply
    // follow in place.
    template <class R>
        requires std::is_class_v<R>
    void operator()(const R& record) {
        fields(record, *this);
    }
};

// Bytes a record takes on the wire as it stands, strings and lists in full.
struct WireSize {
    std::size_t bytes = 0;

    constexpr void operator()(bool) { bytes += 1; }
    template <WireInteger T>
    constexpr void operator()(T) {
        bytes += sizeof(T);
    }
    template <class E>
        requires std::is_enum_v<E>
    constexpr void operator()(E) {
        bytes += 4;
    }
    constexpr void operator()(const std::string& s) { bytes += 4 + s.size(); }
    // A list of the strings "ab" and "" takes 4 + (4 + 2) + (4 + 0) = 14 bytes.
    template <class T>
    constexpr void operator()(const std::vector<T>& list) {
        bytes += 4;
        for (const T& e : list) (*this)(e);
    }
    template <class R>
        requires std::is_class_v<R>
    constexpr void operator()(const R& record) {
        fields(record, *this);
    }
};

// Works for any type the visitor accepts, not just records: a 32-bit integer gives 4 and an empty
// string 4. min_wire_size() relies on this for lists of plain values.
template <class R>
constexpr std::size_t wire_size(const R& record) {
    WireSize size;
    size(record);
    return size.bytes;
}

// A whole message: the id byte, then its body.
template <class R>
constexpr std::size_t message_size(const R& body) {
    // The 1 stands for the id that encode_message() writes with put_u8.
    return 1 + wire_size(body);
}

// Smallest number of bytes a record can take on the wire: its strings and lists empty, as
// they are in a fresh record.
template <class R>
std::size_t min_wire_size() {
    // Worked out once for each type, since building a fresh record for every list read would be
    // wasted work. A default member value that puts something in a string or list would raise this
    // figure above the true minimum.
    static const std::size_t size = wire_size(R{});
    return size;
}

struct WireReader {
    ByteReader& in;

    void operator()(bool& v) { in.read_bool(v); }
    template <WireInteger T>
    void operator()(T& v) {
        // After a failed read the field is left as it was. The walk over the record still goes on
        // to the end of its list, so each overload has to cope with a reader that has already
        // failed.
        if (!in.ok) return;
        if constexpr (sizeof(T) == 4) {
            std::uint32_t raw = 0;
            in.read_u32(raw);
            v = static_cast<T>(raw);
        } else {
            std::uint64_t raw = 0;
            in.read_u64(raw);
            v = static_cast<T>(raw);
        }
    }
    // Reads the full 4 bytes whatever the enumeration's own width, to match the writer; reading
    // fewer would shift every field after it.
    template <class E>
        requires std::is_enum_v<E>
    void operator()(E& v) {
        if (!in.ok) return;
        std::uint32_t raw = 0;
        in.read_u32(raw);
        // Narrower enumerations keep the low bits; fixed underlying types make any value defined.
        v = static_cast<E>(static_cast<std::underlying_type_t<E>>(raw));
    }
    void operator()(std::string& s) { in.read_string(s); }
    template <class T>
    void operator()(std::vector<T>& list) {
        // The reader is given the smallest size of one element along with the count, and `ok` is
        // tested before `n` is used to allocate.
        const std::uint32_t n = in.read_count(min_wire_size<T>());
        if (!in.ok) return;
        // Clearing before the resize makes every element a fresh one, so nothing from the list in
        // decode_body()'s `start` is carried into the new elements.
        list.clear();
        list.resize(n);
        for (T& e : list) {
            // Stops at the first element that fails rather than visiting all that remain of `n`.
            if (!in.ok) break;
            (*this)(e);
        }
    }
    template <class R>
        requires std::is_class_v<R>
    void operator()(R& record) {
        fields(record, *this);
    }
};

// A whole message: the id byte, then the body.
template <class T>
std::vector<std::uint8_t> encode_message(MsgId id, const T& body) {
    ByteWriter w;
    w.put_u8(static_cast<std::uint8_t>(id));
    WireWriter{w}(body);
    // A member of a local is not moved by a plain return, so without std::move the whole buffer
    // would be copied.
    return std::move(w.bytes);
}

// Reads a body into a copy of `start` and gives it only when the reader is complete,
// so a rejected message never reaches the caller's state.
template <class T>
std::optional<T> decode_body(ByteReader& r, T start = T{}) {
    // Expects the id byte to have been read already. `start` is this function's own copy, so a
    // walk that fails halfway leaves only that copy partly filled.
    if (r.ok) WireReader{r}(start);
    if (!r.complete()) return std::nullopt;
    return start;
}

}  // namespace vh::net
