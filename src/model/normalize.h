#pragma once

#include <vector>

#include <glm/glm.hpp>

#include "model/model.h"
#include "render/mesh_data.h"

namespace vh::model {

// Scales the model to `height`, standing on y = 0 and centred on x = z = 0.
// A rigged model's fit goes into its skeleton's root, not its vertices.
void normalize_model(Model& model, float height);

// The hero view fits models to a few units; the loader refuses a model that
// any height up to this would fit to positions past the floats (a sliver far
// wider than it is tall, or a box near the floats' end).
inline constexpr float MaxFitHeight = 1000.0f;
// Whether the fit to `height` keeps the bounds, and so every vertex, finite.
bool fits_finitely(const Model& model, float height);

// For a rigged model drawn without its skeleton: the pose its bounds were
// measured in (the idle clip at time 0, else the rest pose) and the fit in
// the skeleton's root are baked into the vertices, which lose their joints
// and weights, and the skeleton is dropped. Nothing changes without one.
void bake_skeleton(Model& model);

// The vertex under a joint palette; unskinned vertices stay where they are.
glm::vec3 skinned_position(const render::MeshVertex& vertex, const std::vector<glm::mat4>& palette);

} // namespace vh::model
