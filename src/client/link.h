#pragma once
// What the client's views see of a running game, wherever it runs: the world to
// read, where commands go, and how the game is paced and connected.

#include <cstdint>
#include <string>

#include "game/commands.h"
#include "game/world.h"

namespace vh::client {

class Link {
public:
    virtual ~Link() = default;
    // Elapsed real seconds since the previous call.
    virtual void update(double dt) = 0;
    virtual const World& world() const = 0;
    virtual RulerCommands& ruler() = 0;
    virtual HeroCommands& hero() = 0;
    // 0 when this client has no hero.
    virtual int32_t my_hero_id() const = 0;
    virtual bool is_local() const = 0;
    virtual int32_t speed() const = 0;
    virtual void set_speed(int32_t speed) = 0;
    virtual bool autopilot() const = 0;
    virtual void set_autopilot(bool on) = 0;
    // The authority holds the game until a ruler (re)joins.
    virtual bool waiting_for_ruler() const = 0;
    // Connection line; empty while all is well.
    virtual std::string status_text() const = 0;
};

}  // namespace vh::client
