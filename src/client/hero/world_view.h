#pragma once
// The hero player's view: a third-person 3D scene around the player's own hero
// with an orbit camera, the ground, trees and town, every actor (as models
// where their files exist, as primitive shapes where they do not), labels and
// the hero's panels. It reaches the game only through its Link.
//
// The class is spread over several files (scene and camera, terrain and town,
// actors, labels, panels). The run loop sees only the frame's calls; the
// rest is the view's own, and its tests reach it through WorldViewProbe.

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include <glm/glm.hpp>

#include "client/hero/hero_panels.h"
#include "client/hero/terrain.h"
#include "client/link.h"
#include "client/shared_panels.h"
#include "game/world.h"
#include "model/animator.h"
#include "model/skeleton.h"
#include "render/mesh_data.h"

struct ImDrawList;
struct ImFont;
typedef unsigned int ImU32;  // as Dear ImGui declares it

namespace vh::render {
class Meshes;
}

namespace vh::client {

// A model file in the models directory and the height it is normalised to.
struct ModelSpec {
    const char* file = "";
    float height = 0.0f;  // 0 keeps its size
};

struct ModelHandle {
    int32_t mesh = 0;  // meaningful only when loaded
    bool loaded = false;
};

// Memory that the models of one view may hold together (meshes, textures,
// clips, and the poses and palettes of the actors drawn with a rigged model
// each frame). Each file's own budgets grow with its size; this one keeps
// many files from adding up. A model that would pass what is left is not
// loaded; later ones still may be.
inline constexpr size_t ModelMemoryBudget = size_t{256} << 20;
// The actors drawn with one rigged model in a frame that the budget plans
// for: every hero of a full game, or every group of one kind.
inline constexpr size_t DrawnActorsPerModel = 64;
struct ModelBudget {
    size_t bytes_left = ModelMemoryBudget;
};

struct AnimSet {
    std::optional<model::Skeleton> skeleton;  // empty when the model has none
    // Clip indices into the skeleton's clips; -1 = none.
    int32_t idle = -1;
    int32_t walk = -1;
    int32_t run = -1;
    int32_t attack = -1;
    int32_t death = -1;
    // Units per second at which the walk and run clips look right at rate 1.
    float walk_speed = 1.1f;
    float run_speed = 2.7f;
};

struct HeroVariant {
    uint32_t mesh = 0;
    AnimSet anim;
};

struct LairKindSpec {
    const char* key;  // the lair's name; groups carry it in theirs
    ModelSpec monster;
    float walk_speed;
    float run_speed;
    ModelSpec lair;
};

// The loaded form of one lair_kinds row.
struct LairKind {
    ModelHandle monster;
    ModelHandle lair;
    AnimSet anim;  // of the monster model
};

struct TreeSpot {
    float x = 0.0f;  // scene ground position
    float z = 0.0f;
    float scale = 1.0f;
};

// One per hero or site that was ever animated.
struct AnimState {
    model::Animator animator;
    glm::vec3 last_position{0.0f};
    float speed = 0.0f;  // smoothed ground speed, units per second
    glm::vec2 facing{0.0f, -1.0f};  // on the ground plane (x, z)
    bool has_position = false;
    bool moving = false;
    double death_time = -1.0;  // view clock when a group or the beast was first seen dead
};

enum class AnimAction : int32_t { idle = 0, walk = 1, run = 2, attack = 3, death = 4 };

inline constexpr std::array<LairKindSpec, 6> lair_kinds{{
    {"Goblin warren", {"Goblin.glb", 1.2f}, 0.8f, 2.4f, {"Lair_GoblinWarren.glb", 3.5f}},
    {"Wolf den", {"Wolf.glb", 1.1f}, 0.9f, 3.5f, {"Lair_WolfDen.glb", 4.5f}},
    {"Spider nest", {"Spider.glb", 0.9f}, 1.2f, 1.2f, {"Lair_SpiderNest.glb", 4.5f}},
    {"Bandit camp", {"Bandit.glb", 1.8f}, 1.1f, 2.4f, {"Lair_BanditCamp.glb", 2.6f}},
    {"Troll bridge", {"Troll.glb", 2.6f}, 1.7f, 5.2f, {"Lair_TrollBridge.glb", 2.5f}},
    {"Ghoul barrow", {"Ghoul.glb", 1.8f}, 1.2f, 3.6f, {"Lair_GhoulBarrow.glb", 3.0f}},
}};

inline constexpr std::array<const char*, 6> hero_variant_files{
    "Hero_1.glb", "Hero_2.glb", "Hero_3.glb", "Hero_4.glb", "Hero_5.glb", "Hero_6.glb"};

// Tints of other heroes by id mod 6 (unsigned).
inline const std::array<glm::vec3, 6> hero_colours{{
    {0.75f, 0.25f, 0.2f},
    {0.25f, 0.55f, 0.3f},
    {0.6f, 0.45f, 0.2f},
    {0.45f, 0.3f, 0.6f},
    {0.2f, 0.5f, 0.55f},
    {0.55f, 0.55f, 0.5f},
}};
inline const glm::vec3 OwnHeroColour{0.2f, 0.4f, 0.95f};

// Keys of anim_states: a hero's id; a site's id in the low word with 1 in the
// high word, so the two never meet.
inline uint64_t hero_anim_key(int32_t hero_id) { return static_cast<uint32_t>(hero_id); }
inline uint64_t site_anim_key(int32_t site_id) {
    return (uint64_t{1} << 32) | static_cast<uint32_t>(site_id);
}

struct SightLines;

// One mesh of a thing in the scene, placed and tinted.
struct SceneryPiece {
    uint32_t mesh = 0;
    glm::mat4 model{1.0f};
    glm::vec4 colour{1.0f};
};

// The alpha of scenery drawn see-through because it stands between the
// camera and the own hero: enough to show its shape, little enough to show
// the hero behind it.
inline constexpr float SeeThroughAlpha = 0.35f;

// The room a hero's figure takes in the scene (its models stand 1.9 tall): what
// the panels leave free of the own hero.
inline constexpr float HeroHeight = 2.0f;
inline constexpr float HeroHalfWidth = 0.5f;

class WorldView {
public:
    WorldView(Link* link, render::Meshes& meshes, const std::filesystem::path& model_dir);
    WorldView(const WorldView&) = delete;
    WorldView& operator=(const WorldView&) = delete;

    // One frame: the player's input and the view's clock, the panels and
    // labels, then the scene's instances with their light and camera.
    void update(double dt);
    void draw_hud();
    void draw(render::Meshes& meshes);
    render::SceneLight scene_light() const;
    glm::mat4 view_projection() const;
    // The player chose to leave the game; never goes back.
    bool leaving() const { return leave; }

private:
    friend struct WorldViewProbe;  // the tests' seam: set up a situation, read what the view holds

    glm::vec3 camera_eye() const;
    const Hero& my_hero() const;
    glm::vec3 hero_position(const Hero& hero) const;

    // Terrain, trees and town.
    void place_trees();
    void draw_trees(render::Meshes& meshes);
    void draw_town(render::Meshes& meshes);

    // The lines from the camera to the own hero.
    SightLines sight_lines() const;
    // Whether a mesh placed by `model` stands in those lines.
    bool hides_hero(const render::Meshes& meshes, const SightLines& sight, uint32_t mesh,
                    const glm::mat4& model) const;
    // Queues the pieces of one thing (a tree, a building, a lair, the beast):
    // all of them see-through when any stands in the sight lines, so what
    // blocks the hero still shows and the hero shows through it.
    void add_scenery(render::Meshes& meshes, const SightLines& sight, std::span<const SceneryPiece> pieces) const;
    void add_scenery(render::Meshes& meshes, const SightLines& sight, uint32_t mesh, const glm::mat4& model,
                     const glm::vec4& colour) const;

    // Heroes and monsters.
    const LairKind* lair_kind_for(const Site& site) const;
    void update_animations(float dt);
    uint32_t pose_skinned(render::Meshes& meshes, const model::Skeleton& skeleton, model::Animator& animator);
    void draw_hero(render::Meshes& meshes, const Hero& hero, glm::vec3 colour);
    void draw_monster(render::Meshes& meshes, const Site& site);

    // World labels.
    void draw_labels();

    // Panels. place_panels comes first in a frame: it leaves the own hero (and
    // the death banner) room and aims the camera there.
    void place_panels();
    // The own hero's figure on the screen with the camera aimed at the centre.
    KeepClear hero_clearance() const;
    void hero_panel();
    void hero_panel_contents();
    void death_banners();
    void objective_panel();
    void controls_panel();
    void bounty_board();
    void chronicle_panel();

    Link* link = nullptr;  // not owned
    int32_t my_hero_id = 0;

    uint32_t terrain_mesh = 0;
    uint32_t cube_mesh = 0;
    uint32_t cylinder_mesh = 0;
    uint32_t cone_mesh = 0;
    uint32_t sphere_mesh = 0;
    uint32_t sky_mesh = 0;

    ModelHandle knight_model;
    ModelHandle orc_model;
    ModelHandle dragon_model;
    ModelHandle market_model;
    ModelHandle smithy_model;
    ModelHandle guild_model;
    ModelHandle smithy_roof_model;
    ModelHandle guild_roof_model;
    ModelHandle tavern_model;
    ModelHandle tavern_roof_model;
    ModelHandle town_hall_model;
    ModelHandle town_hall_roof_model;
    ModelHandle wall_model;
    ModelHandle tree_model;

    double clock = 0.0;  // seconds of view time
    bool leave = false;
    bool outcome_dismissed = false;
    bool show_help = true;
    ChronicleLayout chronicle_layout;
    // Whether the controls panel keeps to its end while it scrolls, and where it was left.
    struct FollowedScroll {
        bool following = true;
        float left = 0.0f;
    };
    FollowedScroll controls_scroll;
    PanelDeck panels{hero_panel_specs(), hero_panel::Hero};  // the hero's own panel is in use at first

    float yaw = 0.0f;  // radians, never wrapped
    float pitch = 0.3f;
    float distance = 8.0f;

    float view_w = 1280.0f;  // the display size from the first draw_hud on
    float view_h = 720.0f;
    // Where the camera's aim lies on the screen, in pixels from the centre: off
    // it where a panel would cover the own hero.
    glm::vec2 aim{0.0f};

    glm::vec2 facing{0.0f, -1.0f};  // the own hero's, on the ground plane

    std::vector<TreeSpot> trees;
    std::vector<HeroVariant> hero_variants;
    AnimSet knight_anim;
    AnimSet orc_anim;
    AnimSet dragon_anim;
    std::vector<LairKind> lair_models;  // one per lair_kinds row, same order
    std::unordered_map<uint64_t, AnimState> anim_states;  // never pruned

    // Scratch buffers of pose_skinned.
    model::Pose pose;
    std::vector<glm::mat4> palette;

    // The last eye camera_eye placed over the ground, with what it came from.
    struct EyeCache {
        glm::vec3 target{0.0f};
        glm::vec3 orbit{0.0f};
        glm::vec3 eye{0.0f};
        bool valid = false;
    };
    mutable EyeCache eye_cache;
};

// --- The view's rules as pure functions (the class uses them) ---

// Steering from the held keys (forward, strafe each -1, 0 or 1) at the camera's
// yaw, in world axes: dy is world y, which is scene -z.
HeroInput steering_input(int32_t forward, int32_t strafe, float yaw);

// The own hero's new facing: along its steering, else toward the site it
// fights, else unchanged.
glm::vec2 own_facing(glm::vec2 facing, const HeroInput& input, const Hero& hero, const World& world);

// The orbit camera's right or middle drag and its wheel zoom.
void drag_camera(glm::vec2 mouse_delta, float& yaw, float& pitch);
float zoom_camera(float distance, float wheel);

// A world position in milli-tiles on the scene's ground plane: (x / 1000, -y / 1000)
// as (scene x, scene z); one scene unit is one tile.
glm::vec2 scene_ground(Point p);
// The scene point on the ground there: (x / 1000, terrain height, -y / 1000).
glm::vec3 scene_point(Point p);

// The point the camera looks at for a hero at world (x, y).
glm::vec3 camera_target(Point hero);
glm::vec3 orbit_eye(glm::vec3 target, float yaw, float pitch, float distance);
// `eye` raised where the ground would come between it and `target` (a hill
// behind the hero, the mountains at the map's edge).
glm::vec3 eye_over_ground(glm::vec3 target, glm::vec3 eye);
// A raised eye brought back toward `target` along its line of sight: no farther
// than `distance`, or the hero would drown in the fog, and over the ground's
// mesh, beyond which there is only sky. Nearer on a clear line stays clear.
glm::vec3 eye_within_reach(glm::vec3 target, glm::vec3 eye, float distance);

// Straight lines from the camera's eye to the own hero's feet, waist and head.
// Scenery that crosses one is drawn see-through: nothing hides the hero.
struct SightLines {
    glm::vec3 eye{0.0f};
    std::array<glm::vec3, 3> hero{};
    // Whether the box from `lo` to `hi` in a mesh's own space, placed by `model`, crosses a line.
    bool crossed_by(const glm::mat4& model, glm::vec3 lo, glm::vec3 hi) const;
};
SightLines sight_lines(glm::vec3 eye, glm::vec3 hero_feet);
// Perspective with 68 degrees vertical field of view, near 0.2, far 1000,
// zero-to-one depth and y flipped for Vulkan.
glm::mat4 hero_projection(float view_w, float view_h);
// The same with the point the camera looks at shown `aim` pixels from the
// screen's centre (a shift of the whole picture, not a turn of the camera).
glm::mat4 hero_projection(float view_w, float view_h, glm::vec2 aim);

// Where a hero is drawn: other heroes near the palace are spread on a
// golden-angle spiral so they do not stand in one another; the spread fades
// out between 2 and 4 tiles from the palace so positions stay continuous.
glm::vec3 spread_position(const Hero& hero, Point palace, bool own);

// The end-of-game dialog's words for the outcome and the own hero's record.
struct OutcomeText {
    const char* title = "";
    const char* line = "";
    bool coloured = false;  // the line in `colour`, else plain
    glm::vec4 colour{1.0f};
    std::string summary;
};
OutcomeText outcome_text(Outcome outcome, const Hero& hero);

// The fixed forest: 450 spots from the seed 1234 clear of the town (kingdom_radius),
// of every site and of the mountains. Gives fewer only when the ground cannot hold them.
std::vector<TreeSpot> plant_forest(const std::vector<Site>& sites);

// Models: a missing or broken file, or one past what is left of `budget`, prints a
// notice and gives a handle that is not loaded.
ModelHandle load_model(render::Meshes& meshes, const std::filesystem::path& model_dir, const ModelSpec& spec,
                       std::optional<model::Skeleton>* skeleton_out, ModelBudget& budget);

// Clip choice; both give the animator its clip at once.
float pick_locomotion_clip(model::Animator& animator, const AnimSet& set, float speed);
void play_action_clip(model::Animator& animator, const AnimSet& set, AnimAction action);

// translate(position) x rotate(yaw about +y) x scale(scale); no rotation for yaw 0.
glm::mat4 model_matrix(glm::vec3 position, glm::vec3 scale, float yaw);

// Text centred across `width` at height y, with a shadow.
void banner_text(ImDrawList* list, ImFont* font, float width, float s, float y, const std::string& text,
                 ImU32 colour);

// Where the death banners go on a view `view_w` by `view_h` with the current
// fonts: the two lines' tops and their centre across, the share of its size
// it is drawn at, the countdown's text (none once the game is over) and the
// backing under both. They keep clear of the last frame's panels: centred at
// a third of the height where nothing is in the way, else at the free place
// nearest to that, drawn smaller where the screen is too full. The world
// labels keep off the backing, so none lies half hidden under it.
struct DeathBanner {
    float y = 0.0f;
    float y2 = 0.0f;
    float centre_x = 0.0f;
    float size = 1.0f;
    std::string countdown;
    glm::vec2 min{0.0f};
    glm::vec2 max{0.0f};
};
DeathBanner death_banner(float view_w, float view_h, const std::string& countdown);

// One of the eight compass words for a direction in tiles, y pointing north.
const char* compass_word(glm::vec2 direction);

}  // namespace vh::client
