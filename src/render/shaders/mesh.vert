#version 460
// Instanced, optionally skinned meshes: linear-blend skinning, instance tint
// and see-through alpha.

layout(location = 0) in vec3 in_position;
layout(location = 1) in vec3 in_normal;
layout(location = 2) in vec3 in_colour;
layout(location = 3) in mat4 in_model; // locations 3 to 6
layout(location = 7) in vec4 in_tint;
layout(location = 8) in uvec4 in_joints;
layout(location = 9) in vec4 in_weights;
layout(location = 10) in uint in_first_joint;
layout(location = 11) in vec2 in_uv;
layout(location = 12) in uint in_texture;

layout(push_constant) uniform Push {
    mat4 view_proj;
    vec3 light;       // towards the light (the fragment shader's business)
    uint joint_count; // matrices uploaded this frame
    vec4 eye_fog;     // xyz eye, w fog distance
} pc;

layout(set = 0, binding = 0, std430) readonly buffer Palette {
    mat4 joints[];
} palette;

layout(location = 0) out vec3 out_colour;
layout(location = 1) out vec3 out_normal;
layout(location = 2) out vec3 out_world;
layout(location = 3) out float out_sky;
layout(location = 4) out vec2 out_uv;
layout(location = 5) flat out uint out_texture;
layout(location = 6) flat out float out_alpha;

void main() {
    mat4 M = in_model;
    // NaN weights count as skinned: equal() is an ordered comparison.
    if (!all(equal(in_weights, vec4(0.0)))) {
        // Only the matrices uploaded this frame are read; a joint past them
        // stands still (identity) rather than reading stale storage.
        mat4 S = mat4(0.0);
        for (int k = 0; k < 4; ++k) {
            uint j = in_first_joint + in_joints[k];
            S += in_weights[k] * (j < pc.joint_count ? palette.joints[j] : mat4(1.0));
        }
        M = in_model * S;
    }
    vec4 world = M * vec4(in_position, 1.0);
    gl_Position = pc.view_proj * world;

    // Normals go through the inverse transpose (as the cofactor matrix, which
    // is that times the determinant) so non-uniform scale lights correctly.
    mat3 m = mat3(M);
    mat3 cof = mat3(cross(m[1], m[2]), cross(m[2], m[0]), cross(m[0], m[1]));
    float flip = dot(m[0], cof[0]) < 0.0 ? -1.0 : 1.0;

    out_colour = in_colour * in_tint.rgb;
    out_normal = flip * (cof * in_normal);
    out_world = world.xyz;
    out_sky = in_tint.a < 0.0 ? 1.0 : 0.0;
    out_alpha = in_tint.a < 0.0 ? 1.0 : clamp(in_tint.a, 0.0, 1.0);
    out_uv = in_uv;
    out_texture = in_texture;
}
