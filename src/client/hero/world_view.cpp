/*
 * Turns the kingdom the link mirrors into the hero's third-person view: camera, own input,
 * on-screen panels and the list of mesh instances for each frame. The constructor loads meshes and
 * models once and plants the forest; after that update() samples the keys, hands them to the link
 * and advances it, draw_hud() stores the screen size and moves the camera, and draw() rebuilds the
 * instances. The free functions at the top hold the geometry and keep no state. Camera, scenery
 * fading and light share one eye position from camera_eye(), so they agree within a frame.
 */
#include "client/hero/world_view.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <span>
#include <string_view>

#include <imgui.h>
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <glm/gtc/matrix_transform.hpp>

#include "client/ui_kit.h"
#include "render/meshes.h"
#include "render/primitives.h"

namespace vh::client {
namespace {

using Names = std::span<const std::string_view>;

// Clip candidates by family: the first one a skeleton has wins.
constexpr std::string_view DeathClips[] = {"Death", "Death01", "Dragon_Death", "Spider_Death"};

constexpr std::string_view KnightIdle[] = {"Idle", "Idle_Neutral"};
constexpr std::string_view KnightWalk[] = {"Walk"};
constexpr std::string_view KnightRun[] = {"Run"};
constexpr std::string_view KnightAttack[] = {"Sword_Slash", "Punch_Right", "Punch"};

constexpr std::string_view OrcIdle[] = {"Idle"};
constexpr std::string_view OrcWalk[] = {"Walk"};
constexpr std::string_view OrcRun[] = {"Run"};
constexpr std::string_view OrcAttack[] = {"Weapon", "Punch", "Attack", "Bite_Front"};

// A skeleton without Fast_Flying runs with Dragon_Flying, the first choice for its walk.
constexpr std::string_view DragonIdle[] = {"Flying_Idle", "Idle"};
constexpr std::string_view DragonWalk[] = {"Dragon_Flying", "Walk"};
constexpr std::string_view DragonRun[] = {"Fast_Flying", "Dragon_Flying"};
constexpr std::string_view DragonAttack[] = {"Headbutt", "Dragon_Attack", "Punch"};

constexpr std::string_view VariantIdle[] = {"Idle_Loop"};
constexpr std::string_view VariantWalk[] = {"Walk_Loop"};
constexpr std::string_view VariantRun[] = {"Jog_Fwd_Loop"};
constexpr std::string_view VariantAttack[] = {"Sword_Regular_A", "Sword_Attack"};

// One set of lists serves every lair kind, so it mixes the clip names of different skeletons;
// Spider_Walk also stands in for a run where neither Run nor Gallop exists.
constexpr std::string_view LairIdle[] = {"Idle", "Spider_Idle"};
constexpr std::string_view LairWalk[] = {"Walk", "Spider_Walk"};
constexpr std::string_view LairRun[] = {"Run", "Gallop", "Spider_Walk"};
constexpr std::string_view LairAttack[] = {"Weapon", "Attack", "Sword_Slash", "Spider_Attack", "Punch", "Bite_Front"};

// Call it after load_model has filled the skeleton: the clips are looked up in that skeleton, and
// without one the set keeps its initial values.
void resolve_clips(AnimSet& set, Names idle, Names walk, Names run, Names attack) {
    if (!set.skeleton) return;
    const auto& clips = set.skeleton->clips;
    set.idle = model::find_clip(clips, idle);
    set.walk = model::find_clip(clips, walk);
    set.run = model::find_clip(clips, run);
    set.attack = model::find_clip(clips, attack);
    set.death = model::find_clip(clips, Names(DeathClips));
}

bool key_down(int key) { return ImGui::IsKeyDown(key); }

}  // namespace

// Turns key directions (-1, 0 or 1) into a world move relative to the camera, in thousandths. At
// yaw 0 the camera looks toward world +y, so forward alone gives (0, 1000); forward and right
// together give (1000, 1000), as the diagonal is not shortened here.
HeroInput steering_input(int32_t forward, int32_t strafe, float yaw) {
    const float c = std::cos(yaw);
    const float s = std::sin(yaw);
    const float f = static_cast<float>(forward);
    const float r = static_cast<float>(strafe);
    HeroInput input;
    input.dx = static_cast<int32_t>(std::lroundf(1000.0f * (c * r - s * f)));
    input.dy = static_cast<int32_t>(std::lroundf(1000.0f * (s * r + c * f)));
    return input;
}

// Picks where the player's hero looks, as a unit vector in scene (x, z): the steering direction
// first, then the site being fought, then the facing from before.
glm::vec2 own_facing(glm::vec2 facing, const HeroInput& input, const Hero& hero, const World& world) {
    // World y grows opposite to scene z, hence the minus. The test also keeps normalize from a
    // zero vector.
    if (input.dx != 0 || input.dy != 0)
        return glm::normalize(glm::vec2(static_cast<float>(input.dx), -static_cast<float>(input.dy)));
    if (hero.state == HeroState::fighting) {
        if (const Site* site = world.find_site(hero.target)) {
            const glm::vec2 v = scene_ground(site->pos) - scene_ground(hero.pos);
            // Standing on the target leaves no direction to normalise, so the old facing stays.
            if (glm::length(v) > 0.01f) return glm::normalize(v);
        }
    }
    return facing;
}

void drag_camera(glm::vec2 mouse_delta, float& yaw, float& pitch) {
    yaw -= mouse_delta.x * 0.006f;
    // The upper limit stays under a quarter turn (about 1.571), so the orbit never stands straight
    // above the hero, where lookAt with a vertical up vector has no answer.
    pitch = std::clamp(pitch + mouse_delta.y * 0.005f, 0.08f, 1.35f);
}

// Each wheel step scales the distance instead of adding to it, so zooming feels even near and far:
// from 20, one step in gives 17.6. The result stays within 4 to 45.
float zoom_camera(float distance, float wheel) {
    return std::clamp(distance * std::pow(0.88f, wheel), 4.0f, 45.0f);
}

// World milli-tiles to scene units, one unit a tile. The second component is scene z, which is
// world y negated; all code that mixes the two spaces must keep this flip.
glm::vec2 scene_ground(Point p) {
    return {static_cast<float>(p.x) / MilliTilesPerTile, -static_cast<float>(p.y) / MilliTilesPerTile};
}

glm::vec3 scene_point(Point p) {
    const glm::vec2 g = scene_ground(p);
    return {g.x, terrain_height(g.x, g.y), g.y};
}

glm::vec3 camera_target(Point hero) { return scene_point(hero) + glm::vec3(0.0f, 1.4f, 0.0f); }

// Yaw 0 puts the eye on the +z side of the target; pitch lifts it. The eye lies exactly `distance`
// away whatever the angles.
glm::vec3 orbit_eye(glm::vec3 target, float yaw, float pitch, float distance) {
    return {target.x + std::sin(yaw) * std::cos(pitch) * distance, target.y + std::sin(pitch) * distance,
            target.z + std::cos(yaw) * std::cos(pitch) * distance};
}

// Raises the eye until the line to the target clears the ground. Only y changes, so the sampled
// ground points stay the same however far the eye rises, and one pass is enough.
glm::vec3 eye_over_ground(glm::vec3 target, glm::vec3 eye) {
    // Samples every half unit along the line from the target out to the eye:
    // each must lie `clearance` under the line, which pivots on the target.
    constexpr float clearance = 0.5f;
    const int samples = std::clamp(static_cast<int>(std::ceil(glm::length(eye - target) * 2.0f)), 16, 256);
    float lowest = eye.y;
    for (int k = 1; k <= samples; ++k) {
        const float t = static_cast<float>(k) / samples;
        const glm::vec3 at = target + (eye - target) * t;
        const float ground = terrain_height(at.x, at.z) + clearance;
        // The line's height at t is target.y + (eye.y - target.y) * t, solved here for eye.y. With
        // the target at 2 and a required height of 3 halfway out, the eye must be at 4 or more.
        // Starting at k = 1 keeps t above zero.
        lowest = std::max(lowest, target.y + (ground - target.y) / t);
    }
    eye.y = lowest;
    return eye;
}

// Pulls the eye back along its line to the target, to `distance` at most and inside the terrain.
// Moving along the line rather than sideways keeps the view direction that eye_over_ground settled
// on.
glm::vec3 eye_within_reach(glm::vec3 target, glm::vec3 eye, float distance) {
    const glm::vec3 out = eye - target;
    const float length = glm::length(out);
    // Eye and target at the same point, or a NaN length, leave nothing to scale.
    if (!(length > 0.0f)) return eye;
    float keep = length > distance ? std::max(distance, 0.0f) / length : 1.0f;
    // Over the last row of the mesh at most, measured from a hero standing on it.
    constexpr float edge = TerrainExtent - TerrainSpacing;
    // Each axis works with the `keep` already cut by the one before, so the shorter reach wins.
    // With the target at x = 160 and the eye 20 further out, 180 is past the edge at 168 and keep
    // becomes 8 / 20 = 0.4.
    for (const int axis : {0, 2}) {
        const float to = target[axis] + out[axis] * keep;
        // A target already at or past the edge is skipped, as no point outward along that axis
        // would come back inside. For the others out[axis] cannot be zero here, since the line
        // crosses the edge.
        if (std::fabs(to) > edge && std::fabs(target[axis]) < edge)
            keep = std::min(keep, (std::copysign(edge, to) - target[axis]) / out[axis]);
    }
    return target + out * keep;
}

// True when at least one line from the eye to the hero's points passes through the box lo..hi of a
// mesh placed by `model`. A model flattened to no volume, such as a wall piece of zero length, has
// no inverse and counts as not in the way.
bool SightLines::crossed_by(const glm::mat4& model, glm::vec3 lo, glm::vec3 hi) const {
    // Each line in the mesh's own space against the box, slab by slab.
    if (!(std::fabs(glm::determinant(model)) > 1e-12f)) return false;
    // Moving the lines into the mesh's space lets a turned or stretched box be tested as an
    // upright one. The mapping keeps proportions along a line, so 0 is still the eye and 1 the
    // hero's point.
    const glm::mat4 to_own = glm::inverse(model);
    const glm::vec3 a = glm::vec3(to_own * glm::vec4(eye, 1.0f));
    for (const glm::vec3& point : hero) {
        const glm::vec3 d = glm::vec3(to_own * glm::vec4(point, 1.0f)) - a;
        // enter and leave bound the part of the line inside all slabs so far. Starting them at 0
        // and 1 ignores boxes behind the eye or beyond the hero.
        float enter = 0.0f;
        float leave = 1.0f;
        for (int axis = 0; axis < 3 && enter <= leave; ++axis) {
            // A line parallel to the slab would divide by almost zero: it is either between the
            // two planes all the way or misses the box, and leave = -1 ends the loop as a miss.
            if (std::fabs(d[axis]) < 1e-6f) {
                if (a[axis] < lo[axis] || a[axis] > hi[axis]) leave = -1.0f;
                continue;
            }
            float t0 = (lo[axis] - a[axis]) / d[axis];
            float t1 = (hi[axis] - a[axis]) / d[axis];
            // A line running toward the negative side meets the hi plane first.
            if (t0 > t1) std::swap(t0, t1);
            enter = std::max(enter, t0);
            leave = std::min(leave, t1);
        }
        if (enter <= leave) return true;
    }
    return false;
}

// Three points up the hero's body, so an obstacle that covers only the legs or only the head still
// counts as in the way.
SightLines sight_lines(glm::vec3 eye, glm::vec3 hero_feet) {
    SightLines lines;
    lines.eye = eye;
    lines.hero = {hero_feet + glm::vec3(0.0f, 0.2f, 0.0f), hero_feet + glm::vec3(0.0f, 1.0f, 0.0f),
                  hero_feet + glm::vec3(0.0f, 1.8f, 0.0f)};
    return lines;
}

// `aim` is in pixels. Clip space is 2 wide across the screen, so 96 pixels on a width of 1920 is a
// shift of 0.1.
glm::mat4 hero_projection(float view_w, float view_h, glm::vec2 aim) {
    // In clip space x' = x + 2 aim.x / w times the clip w (and likewise y): after the
    // divide, every point moves by the same pixels.
    const glm::vec3 shift(2.0f * aim.x / std::max(1.0f, view_w), 2.0f * aim.y / std::max(1.0f, view_h), 0.0f);
    return glm::translate(glm::mat4(1.0f), shift) * hero_projection(view_w, view_h);
}

// Perspective with a vertical field of 68 degrees, its half angle of 34 given in radians. The clip
// w it yields is the distance ahead of the eye, negative for points behind it; hero_clearance
// relies on that.
glm::mat4 hero_projection(float view_w, float view_h) {
    const float t = std::tan(0.5934119f);
    const float aspect = view_w / std::max(1.0f, view_h);
    glm::mat4 p(0.0f);
    p[0][0] = 1.0f / (aspect * t);
    // Negative because clip y grows down the screen here; hero_clearance maps it to pixels from
    // the top without another flip.
    p[1][1] = -1.0f / t;
    // Together with p[3][2] this brings depth to 1 at about 1000 units, well beyond the sky
    // sphere's radius of 450.
    p[2][2] = -1.0002f;
    p[2][3] = -1.0f;
    p[3][2] = -0.20004f;
    return p;
}

// Fans out other heroes gathered at the palace so they do not stand inside each other. The
// player's own hero is never moved, since the camera and the sight lines are built on its true
// position.
glm::vec3 spread_position(const Hero& hero, Point palace, bool own) {
    glm::vec3 p = scene_point(hero.pos);
    if (own)
        return p;
    // Full spread within 2 tiles of the palace, fading out by 4 tiles: a hero
    // walking across the circle glides instead of jumping by the offset.
    const float dx = static_cast<float>(hero.pos.x) - static_cast<float>(palace.x);
    const float dy = static_cast<float>(hero.pos.y) - static_cast<float>(palace.y);
    // 3000 milli-tiles from the palace gives (4000 - 3000) / 2000 = 0.5, half the offset.
    const float weight = std::clamp((4000.0f - std::sqrt(dx * dx + dy * dy)) / 2000.0f, 0.0f, 1.0f);
    if (weight > 0.0f) {
        // Unsigned, so that id % 7 cannot turn negative.
        const uint32_t id = static_cast<uint32_t>(hero.id);
        // Steps of about 137.5 degrees, the golden angle, keep neighbouring ids well apart around
        // the circle; the offset depends on the id alone, so a hero keeps its place from frame to
        // frame.
        const float a = static_cast<float>(id) * 2.39996f;
        const float r = (2.0f + 0.35f * static_cast<float>(id % 7u)) * weight;
        p.x += std::cos(a) * r;
        p.z += std::sin(a) * r;
    }
    return p;
}

// Any outcome other than victory or defeat gets the concession text, a running game included, so
// the caller must rule that out first.
OutcomeText outcome_text(Outcome outcome, const Hero& hero) {
    OutcomeText text;
    if (outcome == Outcome::victory) {
        text = {"Victory", "The kingdom is saved.", true, glm::vec4(0.55f, 0.88f, 0.5f, 1.0f), {}};
    } else if (outcome == Outcome::defeat) {
        text = {"Defeat", "The palace has fallen.", true, glm::vec4(0.95f, 0.42f, 0.38f, 1.0f), {}};
    } else {
        text = {"The Crown concedes", "The ruler gave up the fight.", false, glm::vec4(1.0f), {}};
    }
    char line[256];
    // snprintf cuts the line at the buffer's end rather than overrun it, and the casts match %lld
    // whatever width the gold counters have.
    std::snprintf(line, sizeof line,
                  "You earned %lld gold from %d bounties and %lld from loot, with %d kills and %d deaths.",
                  static_cast<long long>(hero.bounty_gold), hero.bounties, static_cast<long long>(hero.loot_gold),
                  hero.kills, hero.deaths);
    text.summary = line;
    return text;
}

WorldView::WorldView(Link* link_in, render::Meshes& meshes, const std::filesystem::path& model_dir)
    : link(link_in), my_hero_id(link_in->my_hero_id()) {
    const World& world = link->world();
    // Must come before the terrain and the trees: both depend on the global radius.
    kingdom_radius = static_cast<float>(world.rules.town_radius) / MilliTilesPerTile;

    terrain_mesh = meshes.add_mesh(build_terrain_mesh(kingdom_radius));
    cube_mesh = meshes.add_mesh(render::make_box());
    cylinder_mesh = meshes.add_mesh(render::make_cylinder(12));
    cone_mesh = meshes.add_mesh(render::make_cone(12));
    sphere_mesh = meshes.add_mesh(render::make_sphere(6, 10));
    sky_mesh = meshes.add_mesh(render::make_sphere(16, 24));

    ModelBudget budget;  // shared by every model of the view
    knight_model = load_model(meshes, model_dir, {"KnightCharacter.glb", 1.9f}, &knight_anim.skeleton, budget);
    resolve_clips(knight_anim, KnightIdle, KnightWalk, KnightRun, KnightAttack);
    knight_anim.walk_speed = 1.15f;
    knight_anim.run_speed = 2.5f;
    orc_model = load_model(meshes, model_dir, {"Orc.glb", 1.5f}, &orc_anim.skeleton, budget);
    resolve_clips(orc_anim, OrcIdle, OrcWalk, OrcRun, OrcAttack);
    orc_anim.walk_speed = 1.0f;
    orc_anim.run_speed = 3.0f;
    dragon_model = load_model(meshes, model_dir, {"Dragon_Evolved.glb", 8.0f}, &dragon_anim.skeleton, budget);
    resolve_clips(dragon_anim, DragonIdle, DragonWalk, DragonRun, DragonAttack);
    dragon_anim.walk_speed = 0.0f;
    dragon_anim.run_speed = 0.0f;

    // Variants that fail to load are left out, so hero_variants may be shorter than the file list
    // or empty; draw() checks for empty before showing fallen heroes.
    for (const char* file : hero_variant_files) {
        AnimSet set;
        const ModelHandle handle = load_model(meshes, model_dir, {file, 1.9f}, &set.skeleton, budget);
        // A variant without a skeleton keeps its mesh but could not play its clips.
        if (!handle.loaded || !set.skeleton) continue;
        resolve_clips(set, VariantIdle, VariantWalk, VariantRun, VariantAttack);
        set.walk_speed = 1.0f;
        set.run_speed = 5.5f;
        hero_variants.push_back(HeroVariant{static_cast<uint32_t>(handle.mesh), std::move(set)});
    }

    for (const LairKindSpec& spec : lair_kinds) {
        // Added before loading and kept even when a model fails, so lair_models stays index for
        // index with lair_kinds.
        LairKind& kind = lair_models.emplace_back();
        kind.monster = load_model(meshes, model_dir, spec.monster, &kind.anim.skeleton, budget);
        kind.lair = load_model(meshes, model_dir, spec.lair, nullptr, budget);
        resolve_clips(kind.anim, LairIdle, LairWalk, LairRun, LairAttack);
        kind.anim.walk_speed = spec.walk_speed;
        kind.anim.run_speed = spec.run_speed;
    }

    market_model = load_model(meshes, model_dir, {"Market.glb", 0.0f}, nullptr, budget);
    smithy_model = load_model(meshes, model_dir, {"Smithy.glb", 0.0f}, nullptr, budget);
    guild_model = load_model(meshes, model_dir, {"Guild.glb", 0.0f}, nullptr, budget);
    smithy_roof_model = load_model(meshes, model_dir, {"Smithy_Roof.glb", 0.0f}, nullptr, budget);
    guild_roof_model = load_model(meshes, model_dir, {"Guild_Roof.glb", 0.0f}, nullptr, budget);
    tavern_model = load_model(meshes, model_dir, {"Tavern.glb", 0.0f}, nullptr, budget);
    tavern_roof_model = load_model(meshes, model_dir, {"Tavern_Roof.glb", 0.0f}, nullptr, budget);
    town_hall_model = load_model(meshes, model_dir, {"TownHall.glb", 0.0f}, nullptr, budget);
    town_hall_roof_model = load_model(meshes, model_dir, {"TownHall_Roof.glb", 0.0f}, nullptr, budget);
    wall_model = load_model(meshes, model_dir, {"Wall.glb", 1.0f}, nullptr, budget);
    tree_model = load_model(meshes, model_dir, {"Tree.glb", 1.0f}, nullptr, budget);

    // Last, as planting reads kingdom_radius and the world's sites.
    place_trees();
}

// Gives an empty default hero while the world has none with the player's id, so callers need no
// null check. Do not keep the reference across link->update(), which may move the records.
const Hero& WorldView::my_hero() const {
    static const Hero nobody{};
    const Hero* hero = link->world().find_hero(my_hero_id);
    return hero ? *hero : nobody;
}

glm::vec3 WorldView::hero_position(const Hero& hero) const {
    return spread_position(hero, link->world().kingdom.palace, hero.id == my_hero_id);
}

// One step of the view: sample input, send it, let the link advance, then animate from the world
// as it stands after that.
void WorldView::update(double dt) {
    // Read anew each frame, as my_hero() and the spread both compare against it.
    my_hero_id = link->my_hero_id();
    clock += dt;
    {
        // The world's records may move once the link updates: read them first.
        const World& world = link->world();
        const Hero& me = my_hero();
        const ImGuiIO& io = ImGui::GetIO();
        HeroInput input;
        // When the hero is dead, the game is over or a text field has the keyboard, the input
        // stays zero and is still sent, so a held key does not leave the hero walking.
        if (me.state != HeroState::dead && world.outcome == Outcome::running && !io.WantCaptureKeyboard) {
            int32_t forward = (key_down(GLFW_KEY_W) || key_down(GLFW_KEY_UP)) ? 1 : 0;
            // Subtracting lets opposite keys cancel out.
            if (key_down(GLFW_KEY_S) || key_down(GLFW_KEY_DOWN)) forward -= 1;
            int32_t strafe = (key_down(GLFW_KEY_D) || key_down(GLFW_KEY_RIGHT)) ? 1 : 0;
            if (key_down(GLFW_KEY_A) || key_down(GLFW_KEY_LEFT)) strafe -= 1;
            input = steering_input(forward, strafe, yaw);
            input.attack = key_down(GLFW_KEY_F) || (!io.WantCaptureMouse && ImGui::IsMouseDown(0));
        }
        // Every frame, zero included: the link decides itself what to resend.
        link->hero().set_input(input);
        facing = own_facing(facing, input, me, world);
    }
    link->update(dt);
    update_animations(static_cast<float>(dt));
}

// Also where the view takes in the screen size and the camera moves, so the projection and
// hero_clearance() work with the values stored here.
void WorldView::draw_hud() {
    const ImGuiIO& io = ImGui::GetIO();
    view_w = io.DisplaySize.x;
    view_h = io.DisplaySize.y;
    if (!io.WantCaptureKeyboard) {
        // Scaled by the frame time: 2 radians a second at any frame rate.
        if (key_down(GLFW_KEY_Q)) yaw += 2.0f * io.DeltaTime;
        if (key_down(GLFW_KEY_E)) yaw -= 2.0f * io.DeltaTime;
    }
    if (!io.WantCaptureMouse) {
        // Right or middle button; the left one attacks. A threshold of -1 means ImGui's default
        // drag distance.
        if (ImGui::IsMouseDragging(1, -1.0f) || ImGui::IsMouseDragging(2, -1.0f))
            drag_camera(glm::vec2(io.MouseDelta.x, io.MouseDelta.y), yaw, pitch);
        if (io.MouseWheel != 0.0f) distance = zoom_camera(distance, io.MouseWheel);
    }

    place_panels();
    draw_labels();
    hero_panel();
    objective_panel();
    controls_panel();
    bounty_board();
    chronicle_panel();

    const World& world = link->world();
    if (world.outcome == Outcome::running || outcome_dismissed) return;
    const OutcomeText text = outcome_text(world.outcome, my_hero());
    // The content is drawn whatever begin_modal answers; end_panel closes it either way.
    begin_modal("##outcome", text.title, ui_scale() * 480.0f);
    if (text.coloured)
        ImGui::TextColored(ImVec4(text.colour.r, text.colour.g, text.colour.b, text.colour.a), "%s", text.line);
    else
        ImGui::TextUnformatted(text.line);
    ImGui::TextWrapped("%s", text.summary.c_str());
    ImGui::Spacing();
    // Two buttons share the row less the gap between them: 640 wide with a gap of 8 makes 316
    // each.
    const float w = (ImGui::GetContentRegionAvail().x - ImGui::GetStyle().ItemSpacing.x) * 0.5f;
    if (hud_button("Back to lobby", w)) leave = true;
    ImGui::SameLine(0.0f, -1.0f);
    if (hud_button("Keep looking", w)) outcome_dismissed = true;
    end_panel();
}

// The orbit position, raised over the ground and then pulled back into reach. The order matters:
// raising the eye lengthens its line to the target, and the second step cuts that back to the
// orbit's own distance.
glm::vec3 WorldView::camera_eye() const {
    const glm::vec3 target = camera_target(my_hero().pos);
    const glm::vec3 orbit = orbit_eye(target, yaw, pitch, distance);
    // Asked for many times a frame (labels, scenery, light): the ground is sampled once.
    if (!(eye_cache.valid && eye_cache.target == target && eye_cache.orbit == orbit))
        eye_cache = {target, orbit,
                     eye_within_reach(target, eye_over_ground(target, orbit), glm::length(orbit - target)), true};
    return eye_cache.eye;
}

// Same camera as in hero_clearance(), with the `aim` shift added.
glm::mat4 WorldView::view_projection() const {
    const glm::vec3 target = camera_target(my_hero().pos);
    return hero_projection(view_w, view_h, aim) * glm::lookAt(camera_eye(), target, glm::vec3(0.0f, 1.0f, 0.0f));
}

// Projects the four corners of an upright rectangle around the hero and returns its screen box. It
// leaves `aim` out, so the answer does not depend on where the hero is currently shifted to.
KeepClear WorldView::hero_clearance() const {
    // Feet to the top of the head, a shoulder's width either side, as the camera
    // sees them aimed at the screen's centre.
    const glm::vec3 target = camera_target(my_hero().pos);
    const glm::vec3 eye = camera_eye();
    const glm::mat4 vp = hero_projection(view_w, view_h) * glm::lookAt(eye, target, glm::vec3(0.0f, 1.0f, 0.0f));
    const glm::vec3 feet = hero_position(my_hero());
    glm::vec3 side = glm::cross(target - eye, glm::vec3(0.0f, 1.0f, 0.0f));
    // Looking almost straight down the cross product vanishes; the x axis then serves as the side.
    side = glm::length(side) > 1e-4f ? glm::normalize(side) * HeroHalfWidth : glm::vec3(HeroHalfWidth, 0.0f, 0.0f);
    // Starts inside out, so the first corner sets both ends; if no corner is in front of the eye
    // it stays so and the result is empty.
    glm::vec2 lo(view_w, view_h);
    glm::vec2 hi(0.0f);
    for (const float up : {0.0f, HeroHeight})
        for (const float across : {-1.0f, 1.0f}) {
            const glm::vec4 clip = vp * glm::vec4(feet + glm::vec3(0.0f, up, 0.0f) + across * side, 1.0f);
            if (clip.w <= 1e-4f) continue;  // behind the eye: not on the screen
            const glm::vec2 p((clip.x / clip.w + 1.0f) * 0.5f * view_w, (clip.y / clip.w + 1.0f) * 0.5f * view_h);
            lo = glm::min(lo, p);
            hi = glm::max(hi, p);
        }
    if (hi.x <= lo.x || hi.y <= lo.y) return KeepClear{};
    // Never more than the screen minus its margins: a hero that big finds no room anyway.
    const float m = panel_margin();
    const ImVec2 size(std::min(hi.x - lo.x, std::max(view_w - 2.0f * m, 1.0f)),
                      std::min(hi.y - lo.y, std::max(view_h - 2.0f * m, 1.0f)));
    return KeepClear{size, ImVec2(std::clamp(lo.x, m, std::max(m, view_w - m - size.x)),
                                  std::clamp(lo.y, m, std::max(m, view_h - m - size.y)))};
}

SightLines WorldView::sight_lines() const { return client::sight_lines(camera_eye(), hero_position(my_hero())); }

// Whether the mesh, placed by `model`, stands between the camera and the hero. The test is coarse
// on purpose of speed: a box around the sphere, not the triangles, so a model may count as in the
// way slightly early.
bool WorldView::hides_hero(const render::Meshes& meshes, const SightLines& sight, uint32_t mesh,
                           const glm::mat4& model) const {
    // The primitives fill the unit box on the ground; a model is taken by its bounding sphere.
    glm::vec3 lo(-0.5f, 0.0f, -0.5f);
    glm::vec3 hi(0.5f, 1.0f, 0.5f);
    const bool primitive = mesh == cube_mesh || mesh == cylinder_mesh || mesh == cone_mesh || mesh == sphere_mesh;
    const auto& entries = meshes.scene().meshes();
    if (!primitive && mesh < entries.size()) {
        lo = entries[mesh].centre - glm::vec3(entries[mesh].radius);
        hi = entries[mesh].centre + glm::vec3(entries[mesh].radius);
    }
    return sight.crossed_by(model, lo, hi);
}

void WorldView::add_scenery(render::Meshes& meshes, const SightLines& sight,
                            std::span<const SceneryPiece> pieces) const {
    const bool blocks = std::any_of(pieces.begin(), pieces.end(), [&](const SceneryPiece& piece) {
        return hides_hero(meshes, sight, piece.mesh, piece.model);
    });
    for (const SceneryPiece& piece : pieces) {
        glm::vec4 colour = piece.colour;
        // min keeps a piece that is already fainter as it is.
        if (blocks) colour.a = std::min(colour.a, SeeThroughAlpha);
        meshes.add_instance(piece.mesh, piece.model, colour);
    }
}

void WorldView::add_scenery(render::Meshes& meshes, const SightLines& sight, uint32_t mesh, const glm::mat4& model,
                            const glm::vec4& colour) const {
    const SceneryPiece piece{mesh, model, colour};
    add_scenery(meshes, sight, std::span<const SceneryPiece>(&piece, 1));
}

render::SceneLight WorldView::scene_light() const {
    render::SceneLight light;
    light.direction = glm::vec3(0.45f, 0.55f, 0.35f);
    light.eye = camera_eye();
    light.fog_distance = 115.0f;
    return light;
}

void WorldView::draw(render::Meshes& meshes) {
    meshes.clear_instances();
    const World& world = link->world();

    // A sphere of radius 450 around the eye; negative alpha marks it as sky.
    const glm::vec3 eye = camera_eye();
    // The sphere mesh stands on y = 0 with a height of 1, so at a scale of 900 it has to drop by
    // 450 to centre on the eye. Following the eye keeps its surface out of reach.
    meshes.add_instance(sky_mesh,
                        glm::scale(glm::translate(glm::mat4(1.0f), eye - glm::vec3(0.0f, 450.0f, 0.0f)),
                                   glm::vec3(900.0f)),
                        glm::vec4(1.0f, 1.0f, 1.0f, -1.0f));
    meshes.add_instance(terrain_mesh, glm::mat4(1.0f), glm::vec4(1.0f));
    draw_trees(meshes);
    draw_town(meshes);

    for (const Site& site : world.sites) {
        if (site.alive) {
            draw_monster(meshes, site);
            continue;
        }
        // A destroyed lair leaves no corpse and disappears at once.
        if (site.kind == SiteKind::lair) continue;
        // A corpse shows for 5 s after the view first saw it dead; one never seen alive has no state.
        const auto it = anim_states.find(site_anim_key(site.id));
        if (it != anim_states.end() && it->second.death_time >= 0.0 && clock - it->second.death_time < 5.0)
            draw_monster(meshes, site);
    }

    const Hero& me = my_hero();
    const Bounty* mine = me.bounty != 0 ? world.board.find(me.bounty) : nullptr;
    const float bob = 0.3f * std::sin(3.0f * static_cast<float>(clock));
    for (const Bounty& bounty : world.board.bounties) {
        if (bounty.status != BountyStatus::open) continue;
        const Site* target = world.find_site(bounty.target);
        // An open bounty whose target is gone or dead gets no marker.
        if (!target || !target->alive) continue;
        const glm::vec3 at = scene_point(target->pos);
        const float x = at.x;
        const float z = at.z;
        const float g = at.y;
        const float lift = target->kind == SiteKind::beast ? 9.0f : target->kind == SiteKind::lair ? 6.0f : 3.5f;
        const glm::vec4 colour = bounty.objective ? glm::vec4(1.0f, 0.35f, 0.9f, 1.0f)
                                                  : glm::vec4(1.0f, 0.8f, 0.15f, 1.0f);
        // The negative y scale turns the cone upside down, so its tip points at the target: with a
        // lift of 3.5 the tip bobs between 3.2 and 3.8 above the ground.
        meshes.add_instance(cone_mesh,
                            glm::scale(glm::translate(glm::mat4(1.0f), glm::vec3(x, g + lift + 1.6f + bob, z)),
                                       glm::vec3(1.0f, -1.6f, 1.0f)),
                            colour);
        // Only the bounty the player has taken gets the tall, thin beam, which can be seen from
        // far off.
        if (mine && mine->id == bounty.id)
            meshes.add_instance(cylinder_mesh,
                                glm::scale(glm::translate(glm::mat4(1.0f), glm::vec3(x, g + lift + 2.0f, z)),
                                           glm::vec3(0.25f, 40.0f, 0.25f)),
                                colour);
    }

    // A fallen hero is shown only by a model that can play its death.
    const bool dead_shown = !hero_variants.empty() || knight_anim.skeleton.has_value();
    for (const Hero& hero : world.heroes) {
        if (hero.state == HeroState::dead && !dead_shown) continue;
        // The unsigned cast keeps the index within 0 to 5 even for a negative id.
        const glm::vec3 colour =
            hero.id == my_hero_id ? OwnHeroColour : hero_colours[static_cast<uint32_t>(hero.id) % 6u];
        draw_hero(meshes, hero, colour);
    }
}

}  // namespace vh::client
