#pragma once
// The hero view's ground: a flat town, rolling hills beyond it and a square
// ring of mountains at the map's edge, as a pure height function of the scene
// ground point (x, z) and one static mesh built from it. The simulation knows
// nothing of heights: this is decoration only.

#include <cstdint>

#include "render/mesh_data.h"

namespace vh::client {

// The town radius in tiles; set by the hero view before it builds the terrain.
inline float kingdom_radius = 12.0f;

inline constexpr int32_t TerrainGrid = 171;     // vertices per side
inline constexpr float TerrainSpacing = 2.0f;   // units between vertices
inline constexpr float TerrainExtent = 170.0f;  // the grid spans [-extent, extent]

// 4-octave value noise in [0, 0.9375].
float value_noise(float x, float y);

// Ground height at a scene ground point. Pure and allocation-free: it runs
// many times per frame.
float terrain_height(float x, float z);

// The terrain mesh for a town of `radius` tiles (kingdom_radius must hold it too).
render::MeshData build_terrain_mesh(float radius);

}  // namespace vh::client
