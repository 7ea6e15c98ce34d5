// Heroes, monster groups, lairs and the beast in the hero view: their models
// with primitive fallbacks, the clip choice and the queued instances.

#include "client/hero/actors.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <string>
#include <system_error>

#include <glm/gtc/matrix_transform.hpp>

#include "model/model.h"
#include "model/normalize.h"
#include "render/meshes.h"

namespace vh::client {
namespace {

constexpr float Pi = std::numbers::pi_v<float>;
constexpr glm::vec3 Up{0.0f, 1.0f, 0.0f};
constexpr glm::vec4 White{1.0f, 1.0f, 1.0f, 1.0f};

// Speed above which an idle actor starts its locomotion, and at or below which
// a moving one stops: the gap keeps the clip from flickering.
constexpr float StartMoving = 0.6f;
constexpr float StopMoving = 0.3f;

// The angle about Up that swings the -z axis onto f, a ground direction held as (x, z). Facing (0,
// -1) gives 0 and (1, 0) gives minus a quarter turn. The length of f drops out, so it need not be
// normalized.
float yaw_of(glm::vec2 f) { return std::atan2(-f.x, -f.y); }

// The rotation applies before the translation, so an actor turns on its own spot and not round the
// scene's origin.
glm::mat4 turned(glm::vec3 position, float yaw) {
    return glm::rotate(glm::translate(glm::mat4(1.0f), position), yaw, Up);
}

// From 1 MiB up the size reads in MB with one decimal, so 1572864 gives "1.5 MB"; below that the
// exact count is kept, which MB would round towards 0.0.
std::string amount(size_t bytes) {
    char text[32];
    if (bytes >= (size_t{1} << 20))
        std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / (1024.0 * 1024.0));
    else
        std::snprintf(text, sizeof text, "%zu bytes", bytes);
    return text;
}

// Units per second from milli-tiles per tick at 20 ticks a second.
float pace(int32_t milli_tiles_per_tick) { return static_cast<float>(milli_tiles_per_tick) * TicksPerSecond / MilliTilesPerTile; }

}  // namespace

// Loads one model and charges it to the shared budget, or returns the handle unfilled so that the
// draw code takes its primitive shapes. A null skeleton_out asks for a rigid mesh; otherwise a
// skeleton the model has is moved there, and the caller must draw the mesh skinned.
ModelHandle load_model(render::Meshes& meshes, const std::filesystem::path& model_dir, const ModelSpec& spec,
                       std::optional<model::Skeleton>* skeleton_out, ModelBudget& budget) {
    ModelHandle handle;
    const std::filesystem::path path = model_dir / spec.file;
    std::error_code error;
    // With an error code passed in, a path that can't be examined counts as not found instead of
    // throwing.
    if (model_dir.empty() || !std::filesystem::exists(path, error)) {
        std::printf("Model %s not found; drawing primitive shapes instead.\n", spec.file);
        return handle;
    }
    auto fall_back = [&](const std::string& reason) {
        std::printf("Model %s failed to load (%s); drawing primitive shapes instead.\n", spec.file, reason.c_str());
        return handle;
    };
    // Textures past what is left are left out before they are decoded.
    model::Model model = model::load_model_file(path, budget.bytes_left);
    if (!model.ok)
        return fall_back(model.error);
    // What it holds: its mesh and clips, those of its textures that no earlier
    // model holds already, and, drawn rigged, the poses and palettes of the
    // actors drawn with it each frame.
    size_t texture_bytes = 0;
    for (const auto& chain : model.mesh.textures)
        for (const render::MipLevel& level : chain)
            texture_bytes += level.rgba.size();
    // A model of 30 MB with 20 MB of textures, 5 MB of them new to meshes, is charged 15 MB.
    size_t bytes = model::model_bytes(model) - texture_bytes + meshes.new_texture_bytes(model.mesh);
    if (skeleton_out && model.skeleton)
        bytes += model::frame_bytes(*model.skeleton) * DrawnActorsPerModel;
    // A model past what is left is refused alone: later ones may still fit.
    if (bytes > budget.bytes_left)
        return fall_back("the models together are past their memory budget: it takes " + amount(bytes) + ", " +
                         amount(budget.bytes_left) + " are left");
    // Charged only once every refusal is behind, so a refused model leaves the budget as it was.
    // The check above also keeps this from going below zero.
    budget.bytes_left -= bytes;
    // A height of 0 or less skips the scaling. It has to come before the skeleton leaves the model
    // and before add_mesh reads the vertices.
    if (spec.height > 0.0f)
        model::normalize_model(model, spec.height);
    const bool rigged = !model.idle_clip.empty();
    std::printf("Loaded model %s (%zu vertices%s%s).\n", spec.file, model.mesh.vertices.size(),
                rigged ? ", rigged, idle " : "", rigged ? model.idle_clip.c_str() : "");
    for (const std::string& note : model.notes)
        std::printf("Model %s: %s.\n", spec.file, note.c_str());
    if (skeleton_out && model.skeleton)
        *skeleton_out = std::move(model.skeleton);
    else
        // Drawn without a skeleton: its pose and fit go into the vertices, or
        // it would be drawn unfitted and bent by whatever palette is bound.
        model::bake_skeleton(model);
    handle.mesh = static_cast<int32_t>(meshes.add_mesh(model.mesh));
    handle.loaded = true;
    return handle;
}

// Rows of the two tables belong together by index, and the shorter one bounds the walk. The first
// key found anywhere in the site's name wins, so where a name holds two keys the row order
// decides. On null, callers take the shared orc model or the plain mound.
const LairKind* WorldView::lair_kind_for(const Site& site) const {
    const size_t rows = std::min(lair_kinds.size(), lair_models.size());
    for (size_t i = 0; i < rows; ++i) {
        if (site.name.find(lair_kinds[i].key) != std::string::npos)
            return &lair_models[i];
    }
    return nullptr;
}

void play_action_clip(model::Animator& animator, const AnimSet& set, AnimAction action) {
    // A negative index marks a clip the set doesn't have; if the whole list is missing, the result
    // is -1 as well.
    auto first = [](std::initializer_list<int32_t> clips) {
        for (int32_t clip : clips) {
            if (clip >= 0)
                return clip;
        }
        return -1;
    };
    switch (action) {
    case AnimAction::idle:
        animator.play(set.idle, true, 0.2f);
        break;
    case AnimAction::walk:
        animator.play(first({set.walk, set.run, set.idle}), true, 0.3f);
        break;
    case AnimAction::run:
        animator.play(first({set.run, set.walk, set.idle}), true, 0.3f);
        break;
    case AnimAction::attack:
        animator.play(first({set.attack, set.idle}), true, 0.2f);
        break;
    case AnimAction::death:
        animator.play(first({set.death, set.idle}), false, 0.15f);
        break;
    }
}

// Picks walk or run by whichever recorded speed is closer as a ratio, and returns the playback
// rate. With walk 1.5 and run 6, a speed of 3.5 is 2.33 times the walk but 0.58 of the run, so it
// runs at rate 0.58, though 3.5 lies nearer to 1.5 in plain units. A tie keeps the walk.
float pick_locomotion_clip(model::Animator& animator, const AnimSet& set, float speed) {
    // Only the ratio path takes logarithms, and only of positive ratios.
    if (set.walk_speed > 0.0f && set.run_speed > 0.0f && set.walk >= 0 && set.run >= 0 && speed > 0.0f) {
        const bool run = std::fabs(std::log(speed / set.walk_speed)) > std::fabs(std::log(speed / set.run_speed));
        play_action_clip(animator, set, run ? AnimAction::run : AnimAction::walk);
        // The rate fits the steps to the ground covered, between half and double: speed 5 over a
        // recorded 2 asks for 2.5 and gets 2.
        const float rate = std::clamp(speed / (run ? set.run_speed : set.walk_speed), 0.5f, 2.0f);
        animator.current.speed = rate;
        return rate;
    }
    // Without both clips and both recorded speeds, or at speed 0, there is no ratio to compare.
    // Run is then preferred over walk.
    animator.play(set.run >= 0 ? set.run : set.walk >= 0 ? set.walk : set.idle, true, 0.3f);
    animator.current.speed = 1.0f;
    return 1.0f;
}

void follow_position(AnimState& state, glm::vec3 position, float dt) {
    // Without this, the distance from the state's initial position would count as one frame's
    // movement and throw off speed and facing.
    if (!state.has_position) {
        state.last_position = position;
        state.has_position = true;
    }
    const glm::vec2 d{position.x - state.last_position.x, position.z - state.last_position.z};
    const float length = std::sqrt(d.x * d.x + d.y * d.y);
    const float instant = dt > 0.0f ? length / dt : 0.0f;
    // An actor standing still keeps its last facing, and the division never meets a zero length.
    if (length > 0.0001f)
        state.facing = d / length;
    // The speed moves a share of the way to the measured one: at dt 0.02 the share is 0.2, so from
    // 0 towards 5 it reads 1, then 1.8. Frames of 0.1 s or longer take the measured speed whole;
    // the cap at 1 prevents overshooting.
    const float blend = std::min(dt * 10.0f, 1.0f);
    // A jump (a respawn, a spread offset) counts at most 50 units per second.
    state.speed += (std::min(50.0f, instant) - state.speed) * blend;
    // Stored only after the distance is taken. The animator then advances on the clip chosen last
    // frame, since update_animations calls choose_clip afterwards.
    state.last_position = position;
    state.animator.advance(dt);
}

// Two speeds play a part: the smoothed state.speed decides only whether the actor moves, while
// pace_units picks the clip and its rate. Jitter in the drawn position therefore doesn't alter the
// playback rate.
void choose_clip(AnimState& state, const AnimSet& set, bool dead, bool fighting, float pace_units) {
    if (dead || fighting) {
        play_action_clip(state.animator, set, dead ? AnimAction::death : AnimAction::attack);
        // Attack and death play at their own rate, whatever rate locomotion set before.
        state.animator.current.speed = 1.0f;
        return;
    }
    // At a speed of 0.45 a moving actor keeps moving and a standing one keeps standing.
    state.moving = state.speed > (state.moving ? StopMoving : StartMoving);
    if (state.moving) {
        pick_locomotion_clip(state.animator, set, pace_units);
    } else {
        play_action_clip(state.animator, set, AnimAction::idle);
        state.animator.current.speed = 1.0f;
    }
}

// Brings the animation states of heroes, groups and the beast up to this frame; lairs have none.
// The draw methods pose from the same anim_states, so they would show the previous frame's clips
// if they ran first.
void WorldView::update_animations(float dt) {
    const World& world = link->world();
    const float hero_pace = pace(world.rules.hero_speed);
    const float group_pace = pace(world.rules.group_speed);

    for (const Hero& hero : world.heroes) {
        AnimState& state = anim_states[hero_anim_key(hero.id)];
        // The unsigned cast keeps the index in range for a negative id: with 3 variants, id -1
        // gives 0. draw_hero must pick by the same formula, because clip indices belong to one
        // variant's skeleton.
        const AnimSet& set =
            hero_variants.empty()
                ? knight_anim
                : hero_variants[static_cast<uint32_t>(hero.id) % hero_variants.size()].anim;
        follow_position(state, hero_position(hero), dt);
        choose_clip(state, set, hero.state == HeroState::dead, hero.state == HeroState::fighting, hero_pace);
    }

    for (const Site& site : world.sites) {
        if (site.kind != SiteKind::group && site.kind != SiteKind::beast)
            continue;
        const AnimSet* set = &dragon_anim;
        // A group takes its own row's clips only if that row's monster model loaded. draw_monster
        // makes the same test, so that clips and skeleton come from one model.
        if (site.kind == SiteKind::group) {
            const LairKind* row = lair_kind_for(site);
            set = row && row->monster.loaded ? &row->anim : &orc_anim;
        }
        const uint64_t key = site_anim_key(site.id);
        if (site.alive) {
            AnimState& state = anim_states[key];
            follow_position(state, scene_point(site.pos), dt);
            // The beast's pace is 0: it always takes the run clip at rate 1.
            choose_clip(state, *set, false, site.engaged, site.kind == SiteKind::group ? group_pace : 0.0f);
            continue;
        }
        // A site first seen dead never gets a state, so it is never drawn.
        const auto found = anim_states.find(key);
        if (found == anim_states.end())
            continue;
        AnimState& state = found->second;
        // A negative death_time means the death hasn't been shown yet. Setting it here starts the
        // clip once, on the first frame the site is seen dead, and not again on each later one.
        if (state.death_time < 0.0) {
            state.death_time = clock;
            state.animator.play(set->death >= 0 ? set->death : set->idle, false, 0.15f);
        }
        // follow_position isn't called for a dead site, so without this the death clip would stand
        // still.
        state.animator.advance(dt);
    }
}

// Returns the index by which a skinned instance finds this actor's joints. pose and palette are
// scratch members that the next call overwrites, so keep only the index.
uint32_t WorldView::pose_skinned(render::Meshes& meshes, const model::Skeleton& skeleton,
                                 model::Animator& animator) {
    animator.evaluate(skeleton, pose);
    skeleton.joint_matrices(pose, palette);
    return meshes.add_joints(palette);
}

// Scales first, then turns, then moves; an uneven scale applied after the turn would skew the
// shape.
glm::mat4 model_matrix(glm::vec3 position, glm::vec3 scale, float yaw) {
    glm::mat4 m = glm::translate(glm::mat4(1.0f), position);
    if (yaw != 0.0f)
        m = glm::rotate(m, yaw, Up);
    return glm::scale(m, scale);
}

// Tries the hero's rigged variant, then the knight model, then primitive shapes. The own hero
// faces where the view's facing points; the others are turned by their target or their measured
// movement.
void WorldView::draw_hero(render::Meshes& meshes, const Hero& hero, glm::vec3 colour) {
    const World& world = link->world();
    const glm::vec3 p = hero_position(hero);
    const bool mine = hero.id == my_hero_id;
    const uint64_t key = hero_anim_key(hero.id);
    const bool fighting = hero.state == HeroState::fighting;

    glm::vec2 f = facing;
    if (!mine) {
        const AnimState& state = anim_states[key];
        // Too slow to trust its measured direction, a hero without a target faces -z.
        f = state.speed > StartMoving ? state.facing : glm::vec2(0.0f, -1.0f);
        // Heroes face the site they travel to or fight; target 0 is none, even
        // if a decoded world numbers a site 0.
        if (const Site* site = hero.target != 0 ? world.find_site(hero.target) : nullptr) {
            // A hero standing on its target has no direction to it, so within 0.01 units the
            // facing found above stays.
            const glm::vec2 v = scene_ground(site->pos) - glm::vec2(p.x, p.z);
            const float length = std::sqrt(v.x * v.x + v.y * v.y);
            if (length > 0.01f)
                f = v / length;
        }
    }
    const float yaw = yaw_of(f);

    if (!hero_variants.empty()) {
        const HeroVariant& variant = hero_variants[static_cast<uint32_t>(hero.id) % hero_variants.size()];
        // A variant without a skeleton isn't drawn; the hero goes on to the knight model or the
        // primitives.
        if (variant.anim.skeleton) {
            const uint32_t first = pose_skinned(meshes, *variant.anim.skeleton, anim_states[key].animator);
            // yaw alone points a shape's -z side along f; the added half turn points the mesh's +z
            // side there instead.
            meshes.add_skinned_instance(variant.mesh, turned(p, yaw + Pi), first, White);
            return;
        }
    }

    auto sword = [&](float reach, float height) {
        // In a fight the swing runs between 0.1 and 1.7 radians; at rest it is 0.25. The id shifts
        // the phase, so heroes fighting side by side don't swing in step.
        const float swing =
            fighting ? std::sin(static_cast<float>(clock) * 9.0f + static_cast<float>(static_cast<uint32_t>(hero.id))) *
                               0.8f +
                           0.9f
                     : 0.25f;
        // (cos yaw, -sin yaw) is the hero's right on the ground: at yaw 0, facing -z, the blade is
        // at +x.
        glm::mat4 m = glm::translate(glm::mat4(1.0f), glm::vec3(p.x + std::cos(yaw) * reach, p.y + height,
                                                                p.z - std::sin(yaw) * reach));
        m = glm::rotate(m, yaw, Up);
        // The minus sign tips the blade's top forward, the way the hero faces.
        m = glm::rotate(m, -swing, glm::vec3(1.0f, 0.0f, 0.0f));
        m = glm::scale(m, glm::vec3(0.08f, 0.95f, 0.12f));
        meshes.add_instance(cube_mesh, m, glm::vec4(0.8f, 0.82f, 0.88f, 1.0f));
    };

    if (knight_model.loaded) {
        // Other heroes show 30% of their colour over a base of 0.7, so pure red becomes (1, 0.7,
        // 0.7).
        const glm::vec4 tint = mine ? White : glm::vec4(colour * 0.3f + 0.7f, 1.0f);
        const glm::mat4 m = turned(p, yaw + Pi);
        const uint32_t mesh = static_cast<uint32_t>(knight_model.mesh);
        if (knight_anim.skeleton) {
            const uint32_t first = pose_skinned(meshes, *knight_anim.skeleton, anim_states[key].animator);
            meshes.add_skinned_instance(mesh, m, first, tint);
        } else {
            // A rigid knight has no attack clip to play, so the blade appears just for the fight.
            meshes.add_instance(mesh, m, tint);
            if (fighting)
                sword(0.55f, 0.9f);
        }
        return;
    }

    meshes.add_instance(cylinder_mesh, glm::scale(turned(p, yaw), glm::vec3(0.75f, 1.1f, 0.75f)),
                        glm::vec4(colour, 1.0f));
    meshes.add_instance(sphere_mesh,
                        glm::scale(glm::translate(glm::mat4(1.0f), p + glm::vec3(0.0f, 1.05f, 0.0f)), glm::vec3(0.6f)),
                        glm::vec4(0.92f, 0.75f, 0.6f, 1.0f));
    // Gear 0 adds nothing over the head; gear 1 gives a grey of 0.5 and gear 5 one of 0.7.
    if (hero.gear > 0) {
        // Better gear looks brighter.
        const float k = static_cast<float>(hero.gear) * 0.05f + 0.45f;
        meshes.add_instance(sphere_mesh,
                            glm::scale(glm::translate(glm::mat4(1.0f), p + glm::vec3(0.0f, 1.3f, 0.0f)),
                                       glm::vec3(0.66f, 0.42f, 0.66f)),
                            glm::vec4(k, k, k + 0.05f, 1.0f));
    }
    sword(0.5f, 0.65f);
}

void WorldView::draw_monster(render::Meshes& meshes, const Site& site) {
    const World& world = link->world();
    const glm::vec3 p = scene_point(site.pos);
    const float level = static_cast<float>(site.level);

    if (site.kind == SiteKind::lair) {
        // A lair is scenery: see-through while it stands between the camera and the own hero.
        const SightLines sight = sight_lines();
        // A row may have its monster model but no lair model, so the two are tested apart.
        const LairKind* row = lair_kind_for(site);
        if (row && row->lair.loaded) {
            // Lairs grow with their level; the id turns each one differently.
            const float s = level * 0.1f + 0.85f;
            // The turn is about 137.5 degrees per id, so lairs with neighbouring ids point in
            // clearly different directions.
            add_scenery(meshes, sight, static_cast<uint32_t>(row->lair.mesh),
                        model_matrix(p, glm::vec3(s), static_cast<float>(static_cast<uint32_t>(site.id)) * 2.39996f),
                        White);
            return;
        }
        // Level 1 gives r 2.7 and hm 1.8, level 3 gives 4.1 and 3.0; the dark block moves out with
        // r.
        const float r = level * 0.7f + 2.0f;
        const float hm = level * 0.6f + 1.2f;
        const SceneryPiece mound[] = {
            {cone_mesh, glm::scale(glm::translate(glm::mat4(1.0f), p), glm::vec3(2.0f * r, hm, 2.0f * r)),
             glm::vec4(0.45f, 0.33f, 0.22f, 1.0f)},
            {cube_mesh,
             glm::scale(glm::translate(glm::mat4(1.0f), p + glm::vec3(0.0f, 0.0f, 0.75f * r)), glm::vec3(1.2f, 1.1f, 0.4f)),
             glm::vec4(0.08f, 0.06f, 0.05f, 1.0f)},
        };
        add_scenery(meshes, sight, mound);
        return;
    }
    if (site.kind != SiteKind::group && site.kind != SiteKind::beast)
        return;

    // Groups and the beast face the palace.
    const glm::vec3 palace = scene_point(world.kingdom.palace);
    // The small offset keeps the vector from being zero for a site right on the palace, where
    // normalizing would divide by zero.
    const glm::vec3 d = glm::normalize(palace - p + glm::vec3(0.001f));
    const glm::vec2 f{d.x, d.z};
    const float yaw = yaw_of(f);
    const uint64_t key = site_anim_key(site.id);

    if (site.kind == SiteKind::beast) {
        // The beast dwarfs the hero: in the camera's way, or round the camera, it shows see-through.
        const SightLines sight = sight_lines();
        if (dragon_model.loaded) {
            // An awake beast is tinted red.
            const float s = site.awake ? 0.75f : 1.0f;
            const glm::mat4 m = model_matrix(p, glm::vec3(1.0f), yaw + Pi);
            const uint32_t mesh = static_cast<uint32_t>(dragon_model.mesh);
            // The see-through test takes the same mesh and matrix that are drawn, so it has to
            // follow the placing above.
            const glm::vec4 colour{1.0f, s, s, hides_hero(meshes, sight, mesh, m) ? SeeThroughAlpha : 1.0f};
            if (dragon_anim.skeleton) {
                const uint32_t first = pose_skinned(meshes, *dragon_anim.skeleton, anim_states[key].animator);
                meshes.add_skinned_instance(mesh, m, first, colour);
            } else {
                meshes.add_instance(mesh, m, colour);
            }
            return;
        }
        const glm::vec4 c = site.awake ? glm::vec4(0.62f, 0.18f, 0.28f, 1.0f) : glm::vec4(0.35f, 0.25f, 0.42f, 1.0f);
        const glm::vec3 ahead{f.x, 0.0f, f.y};
        // Entries 3 and 4 are left for the loop below; all five must be set before add_scenery
        // takes the array.
        SceneryPiece body[5] = {
            {sphere_mesh, model_matrix(p, glm::vec3(7.0f, 4.5f, 9.0f), yaw), c},
            {sphere_mesh, model_matrix(p + 5.5f * ahead + glm::vec3(0.0f, 2.5f, 0.0f), glm::vec3(3.0f), 0.0f), c},
            {cone_mesh, model_matrix(p + 6.2f * ahead + glm::vec3(0.0f, 4.8f, 0.0f), glm::vec3(0.6f, 1.6f, 0.6f), 0.0f),
             glm::vec4(0.9f, 0.85f, 0.7f, 1.0f)},
        };
        // The two wings mirror each other through k, which flips both the sideways offset and the
        // tilt. Each outer edge therefore rises by 0.45 radians, about 26 degrees.
        for (int side = 0; side < 2; ++side) {
            const float k = side == 0 ? -1.0f : 1.0f;
            glm::mat4 m = glm::translate(glm::mat4(1.0f), p + 4.0f * k * glm::vec3(std::cos(yaw), 0.0f, -std::sin(yaw)) +
                                                               glm::vec3(0.0f, 3.0f, 0.0f));
            m = glm::rotate(m, yaw, Up);
            m = glm::rotate(m, 0.45f * k, glm::vec3(0.0f, 0.0f, 1.0f));
            m = glm::scale(m, glm::vec3(6.5f, 0.25f, 4.5f));
            body[3 + side] = {cube_mesh, m, glm::vec4(0.8f * c.r, 0.8f * c.g, 0.8f * c.b, 1.0f)};
        }
        add_scenery(meshes, sight, body);
        return;
    }

    // The level sets the head count within limits: level 0 still draws one monster and level 9
    // draws five.
    const int32_t count = std::clamp(site.level, 1, 5);
    const LairKind* row = lair_kind_for(site);
    const bool own_model = row && row->monster.loaded;
    const ModelHandle& model = own_model ? row->monster : orc_model;
    const AnimSet& set = own_model ? row->anim : orc_anim;
    // Posing needs both a loaded mesh and a skeleton; otherwise first is a filler 0 that the other
    // branches don't read.
    const bool rigged = model.loaded && set.skeleton;
    // One pose serves the whole group.
    const uint32_t first = rigged ? pose_skinned(meshes, *set.skeleton, anim_states[key].animator) : 0;
    for (int32_t i = 0; i < count; ++i) {
        // The first monster stands on the site's point, the others on a circle of 0.9 round it.
        // Steps of 2.4 radians leave at least 0.9 radians between any two of the four, so they
        // don't stand in one another.
        const float a = 2.4f * static_cast<float>(i);
        const glm::vec3 m = i == 0 ? p : p + glm::vec3(0.9f * std::cos(a), 0.0f, 0.9f * std::sin(a));
        if (rigged) {
            meshes.add_skinned_instance(static_cast<uint32_t>(model.mesh), turned(m, yaw + Pi), first, White);
        } else if (model.loaded) {
            meshes.add_instance(static_cast<uint32_t>(model.mesh), turned(m, yaw + Pi), White);
        } else {
            meshes.add_instance(cylinder_mesh, glm::scale(turned(m, yaw), glm::vec3(0.6f, 0.8f, 0.6f)),
                                glm::vec4(0.5f, 0.2f, 0.15f, 1.0f));
            meshes.add_instance(sphere_mesh,
                                glm::scale(glm::translate(glm::mat4(1.0f), m + glm::vec3(0.0f, 0.75f, 0.0f)),
                                           glm::vec3(0.55f)),
                                glm::vec4(0.45f, 0.62f, 0.3f, 1.0f));
        }
    }
}

}  // namespace vh::client
