#pragma once
// xoshiro256** seeded through SplitMix64: the simulation's only source of randomness.
// The number and order of draws is part of every rule that uses it.

#include <cstdint>

namespace vh {

struct Rng {
    uint64_t s[4] = {0, 0, 0, 0};

    Rng() = default;

    explicit constexpr Rng(uint64_t seed) {
        for (uint64_t i = 0; i < 4; ++i) {
            uint64_t z = seed + (i + 1) * 0x9E3779B97F4A7C15ull;
            z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
            z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
            s[i] = z ^ (z >> 31);
        }
    }

    constexpr uint64_t next() {
        const uint64_t result = rotl(s[1] * 5, 7) * 9;
        const uint64_t t = s[1] << 17;
        s[2] ^= s[0];
        s[3] ^= s[1];
        s[1] ^= s[2];
        s[0] ^= s[3];
        s[2] ^= t;
        s[3] = rotl(s[3], 45);
        return result;
    }

    friend bool operator==(const Rng&, const Rng&) = default;

private:
    static constexpr uint64_t rotl(uint64_t v, int k) { return (v << k) | (v >> (64 - k)); }
};

}  // namespace vh
