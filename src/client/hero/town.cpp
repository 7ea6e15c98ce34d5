// The hero view's trees and town: a fixed forest grown once, and the town's
// markets, buildings, roofs and wall ring drawn from the kingdom every frame.

#include <algorithm>
#include <cmath>
#include <numbers>

#include <glm/gtc/matrix_transform.hpp>

#include "client/hero/world_view.h"
#include "game/rng.h"
#include "game/town.h"
#include "render/meshes.h"

namespace vh::client {
namespace {

constexpr uint64_t ForestSeed = 1234;
constexpr size_t ForestSize = 450;
// The forest needs a few hundred candidates with any sensible town; a town
// too large for 450 trees stops here instead of searching forever.
constexpr int32_t ForestAttempts = 100000;
// Markets drawn at most: the count comes from the authority and may be anything.
constexpr int32_t MaxDrawnMarkets = 64;
constexpr float Pi = std::numbers::pi_v<float>;

glm::mat4 translate(glm::vec3 p) { return glm::translate(glm::mat4(1.0f), p); }
glm::mat4 turn(const glm::mat4& m, float yaw) { return glm::rotate(m, yaw, glm::vec3(0.0f, 1.0f, 0.0f)); }

// The model's front (+z) toward the door's side.
float door_yaw(int32_t door) {
    switch (door) {
        case 0: return Pi / 2.0f;   // east
        case 1: return Pi;          // north
        case 2: return -Pi / 2.0f;  // west
        default: return 0.0f;       // south
    }
}

// A stand-in building open to the sky: walls 0.3 thick and 3 high centred on
// its outline (as the simulation's), the door's wall in two pieces around a gap
// one tile wide.
std::vector<glm::mat4> stand_in_walls(const Building& building, glm::vec3 pos) {
    constexpr float thick = 0.3f;
    constexpr float high = 3.0f;
    constexpr float gap = 1.0f;
    const float w = 2.0f * static_cast<float>(building.half_width) / MilliTilesPerTile;
    const float d = 2.0f * static_cast<float>(building.half_height) / MilliTilesPerTile;
    std::vector<glm::mat4> walls;
    walls.reserve(5);
    // Sides numbered as doors: +x, the world's +y (scene -z), -x, the world's -y (scene +z).
    for (int32_t side = 0; side < 4; ++side) {
        const float sign = side < 2 ? 1.0f : -1.0f;
        const bool faces_x = side % 2 == 0;
        glm::vec3 centre = pos;
        if (faces_x) centre.x += sign * w * 0.5f;
        else centre.z -= sign * d * 0.5f;
        const glm::vec3 along = faces_x ? glm::vec3(0.0f, 0.0f, 1.0f) : glm::vec3(1.0f, 0.0f, 0.0f);
        const glm::vec3 across = faces_x ? glm::vec3(thick, high, 0.0f) : glm::vec3(0.0f, high, thick);
        const float length = faces_x ? d + thick : w - thick;  // the x walls hold the corners
        auto piece = [&](glm::vec3 c, float l) { return glm::scale(translate(c), across + along * l); };
        if (side != building.door) {
            walls.push_back(piece(centre, length));
            continue;
        }
        const float part = std::max(0.0f, (length - gap) * 0.5f);
        walls.push_back(piece(centre - along * ((length + gap) * 0.25f), part));
        walls.push_back(piece(centre + along * ((length + gap) * 0.25f), part));
    }
    return walls;
}

}  // namespace

std::vector<TreeSpot> plant_forest(const std::vector<Site>& sites) {
    const float clear_of_town = kingdom_radius + 6.0f;
    Rng rng(ForestSeed);
    std::vector<TreeSpot> trees;
    trees.reserve(ForestSize);
    for (int32_t attempt = 0; attempt < ForestAttempts && trees.size() < ForestSize; ++attempt) {
        const uint64_t a = rng.next();
        const uint64_t b = rng.next();
        const uint64_t c = rng.next();
        const uint64_t d = rng.next();
        // The fourth draw gives z's whole part and the third its hundredths.
        const float x = static_cast<float>(static_cast<int32_t>(a % 321) - 160) +
                        static_cast<float>(b % 100) / 100.0f;
        const float z = static_cast<float>(static_cast<int32_t>(d % 321) - 160) +
                        static_cast<float>(c % 100) / 100.0f;
        if (!(std::sqrt(x * x + z * z) > clear_of_town)) continue;
        const bool near_site = std::any_of(sites.begin(), sites.end(), [&](const Site& site) {
            const glm::vec2 at = scene_ground(site.pos);
            const float dx = x - at.x;
            const float dz = z - at.y;
            return !(std::sqrt(dx * dx + dz * dz) > 8.0f);
        });
        if (near_site) continue;
        if (!(terrain_height(x, z) < 22.0f)) continue;
        const uint64_t e = rng.next();
        trees.push_back(TreeSpot{x, z, 0.8f + static_cast<float>(e % 61) / 100.0f});
    }
    return trees;
}

void WorldView::place_trees() { trees = plant_forest(link->world().sites); }

void WorldView::draw_trees(render::Meshes& meshes) {
    const SightLines sight = sight_lines();
    for (const TreeSpot& tree : trees) {
        // Sunk slightly so no root floats on a slope.
        const float g = terrain_height(tree.x, tree.z) - 0.15f;
        const float s = tree.scale;
        if (tree_model.loaded) {
            const glm::mat4 m = glm::scale(turn(translate({tree.x, g, tree.z}), tree.x * 7.0f), glm::vec3(4.2f * s));
            add_scenery(meshes, sight, static_cast<uint32_t>(tree_model.mesh), m, glm::vec4(1.0f));
            continue;
        }
        // Trunk and crown as one: a tree in the way shows whole.
        const SceneryPiece tree_parts[] = {
            {cylinder_mesh, glm::scale(translate({tree.x, g, tree.z}), {0.35f * s, 1.2f * s, 0.35f * s}),
             glm::vec4(0.4f, 0.28f, 0.18f, 1.0f)},
            {cone_mesh, glm::scale(translate({tree.x, g + s, tree.z}), {2.2f * s, 3.2f * s, 2.2f * s}),
             glm::vec4(0.18f, 0.38f, 0.2f, 1.0f)},
        };
        add_scenery(meshes, sight, tree_parts);
    }
}

void WorldView::draw_town(render::Meshes& meshes) {
    const World& world = link->world();
    const Kingdom& kingdom = world.kingdom;
    const glm::vec3 palace = scene_point(kingdom.palace);
    const float px = palace.x;
    const float pz = palace.z;
    const float g = palace.y;
    const glm::vec4 white(1.0f);
    const SightLines sight = sight_lines();

    const int32_t markets = std::min(kingdom.markets, MaxDrawnMarkets);
    for (int32_t i = 0; i < markets; ++i) {
        const float a = 0.7f * static_cast<float>(i) + 0.5f;
        const glm::vec3 pos(px + 7.0f * std::cos(a), g, pz + 7.0f * std::sin(a));
        if (market_model.loaded) {
            // Front (+z) toward the palace.
            add_scenery(meshes, sight, static_cast<uint32_t>(market_model.mesh),
                        turn(translate(pos), std::atan2(std::cos(a), std::sin(a)) + Pi), white);
            continue;
        }
        const SceneryPiece stall[] = {
            {cube_mesh, glm::scale(turn(translate(pos), a), {2.2f, 1.4f, 2.2f}), glm::vec4(0.6f, 0.45f, 0.3f, 1.0f)},
            {cone_mesh, glm::scale(translate(pos + glm::vec3(0.0f, 1.4f, 0.0f)), {3.0f, 1.2f, 3.0f}),
             glm::vec4(0.9f, 0.55f, 0.15f, 1.0f)},
        };
        add_scenery(meshes, sight, stall);
    }

    const Point me = my_hero().pos;
    for (const Building& building : town_layout(kingdom)) {
        const ModelHandle* body = &guild_model;
        const ModelHandle* roof = &guild_roof_model;
        switch (building.kind) {
            case Building::Kind::smithy: body = &smithy_model; roof = &smithy_roof_model; break;
            case Building::Kind::tavern: body = &tavern_model; roof = &tavern_roof_model; break;
            case Building::Kind::town_hall: body = &town_hall_model; roof = &town_hall_roof_model; break;
            default: break;
        }
        const glm::vec3 pos = scene_point(building.centre);
        const bool inside = building.contains(me);
        if (body->loaded) {
            const glm::mat4 m = turn(translate(pos), door_yaw(building.door));
            // The roof lifts off the building the player's hero stands in; a
            // building in the camera's way shows see-through, roof and all.
            const SceneryPiece parts[] = {{static_cast<uint32_t>(body->mesh), m, white},
                                          {static_cast<uint32_t>(roof->mesh), m, white}};
            add_scenery(meshes, sight, std::span<const SceneryPiece>(parts, roof->loaded && !inside ? 2 : 1));
            continue;
        }
        const glm::vec3 size(2.0f * static_cast<float>(building.half_width) / MilliTilesPerTile, 3.0f,
                             2.0f * static_cast<float>(building.half_height) / MilliTilesPerTile);
        const glm::vec4 colour = building.kind == Building::Kind::smithy ? glm::vec4(0.35f, 0.33f, 0.32f, 1.0f)
                                                                          : glm::vec4(0.55f, 0.4f, 0.25f, 1.0f);
        const glm::mat4 box = glm::scale(translate(pos), size);
        if (!inside && !hides_hero(meshes, sight, cube_mesh, box)) {
            meshes.add_instance(cube_mesh, box, colour);
            continue;
        }
        // Around the hero, or in the camera's way: open to the sky, its walls
        // with the door's gap, those in the way see-through.
        for (const glm::mat4& wall : stand_in_walls(building, pos))
            add_scenery(meshes, sight, cube_mesh, wall, colour);
    }

    if (kingdom.walls <= 0) return;
    const float ring = static_cast<float>(world.rules.town_radius) / MilliTilesPerTile - 0.8f;
    // More walls built make the ring taller.
    const float height = static_cast<float>(kingdom.walls) * 0.6f + 1.2f;
    const float segment = ring * (2 * Pi) / 48.0f * 1.04f;
    for (int32_t j = 0; j < 48; ++j) {
        if (j % 12 == 0) continue;  // four gates: toward +x, +z, -x and -z
        const float a = (static_cast<float>(j) + 0.5f) * (2 * Pi) / 48.0f;
        const glm::vec3 pos(px + ring * std::cos(a), g, pz + ring * std::sin(a));
        if (wall_model.loaded) {
            // The model's x axis along the ring's tangent.
            add_scenery(meshes, sight, static_cast<uint32_t>(wall_model.mesh),
                        glm::scale(turn(translate(pos), Pi / 2.0f - a), {segment, height, 0.8f}), white);
            continue;
        }
        add_scenery(meshes, sight, cube_mesh, glm::scale(turn(translate(pos), -a), {0.8f, height, 1.7f}),
                    glm::vec4(0.78f, 0.75f, 0.68f, 1.0f));
    }
}

}  // namespace vh::client
