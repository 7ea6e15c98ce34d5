#pragma once

// Flat-shaded white solids in one frame: footprint within x, z of -0.5..0.5,
// from y = 0 up to y = 1, so scale (w, h, d) then translate places them.

#include <cstdint>

#include <glm/glm.hpp>

#include "render/mesh_data.h"

namespace vh::render {

// Three vertices of their own with the face normal; counter-clockwise seen
// from outside gives an outward normal. Degenerate triangles get (0, 1, 0).
void add_flat_triangle(MeshData& mesh, glm::vec3 a, glm::vec3 b, glm::vec3 c);

MeshData make_box();
MeshData make_cone(int32_t segments);
MeshData make_cylinder(int32_t segments);
MeshData make_sphere(int32_t stacks, int32_t slices);

} // namespace vh::render
