#version 460
// Sky, texturing with alpha cut-out, ambient-hemisphere-diffuse light,
// distance fog towards the sky and the instance's see-through alpha.
#extension GL_EXT_nonuniform_qualifier : require
#extension GL_EXT_demote_to_helper_invocation : require

layout(location = 0) in vec3 in_colour;
layout(location = 1) in vec3 in_normal;
layout(location = 2) in vec3 in_world;
layout(location = 3) in float in_sky;
layout(location = 4) in vec2 in_uv;
layout(location = 5) flat in uint in_texture;
layout(location = 6) flat in float in_alpha;

layout(push_constant) uniform Push {
    mat4 view_proj;
    vec4 light;
    vec4 eye_fog;
} pc;

layout(set = 1, binding = 0) uniform sampler2D textures[];

layout(location = 0) out vec4 out_colour;

const vec3 Horizon = vec3(0.74, 0.82, 0.90);
const vec3 Zenith = vec3(0.28, 0.48, 0.80);
const vec3 Ground = vec3(0.62, 0.68, 0.72);

vec3 sky(vec3 V, float s) {
    float y = V.y;
    vec3 base = y >= 0.0 ? mix(Horizon, Zenith, pow(y, 0.6))
                         : mix(Horizon, Ground, clamp(-4.0 * y, 0.0, 1.0));
    float glow = 0.25 * pow(s, 8.0) + 0.4 * pow(s, 64.0);
    return base + vec3(1.0, 0.85, 0.6) * glow;
}

float hash(vec2 q) { return fract(sin(dot(q, vec2(127.1, 311.7))) * 43758.5453); }

float noise(vec2 p) {
    vec2 i = floor(p);
    vec2 f = fract(p);
    vec2 u = f * f * (3.0 - 2.0 * f);
    return mix(mix(hash(i), hash(i + vec2(1.0, 0.0)), u.x),
               mix(hash(i + vec2(0.0, 1.0)), hash(i + vec2(1.0, 1.0)), u.x), u.y);
}

void main() {
    vec3 L = normalize(pc.light.xyz);
    vec3 D = in_world - pc.eye_fog.xyz;
    vec3 V = normalize(D);
    float s = max(dot(V, L), 0.0);

    if (in_sky > 0.5) {
        vec3 c = sky(V, s);
        c = mix(c, vec3(1.0, 0.97, 0.88), smoothstep(0.9994, 0.9997, s));
        if (V.y > 0.0) {
            vec2 p = V.xz / (V.y + 0.12) * 1.6;
            float sum = 0.0;
            float a = 0.5;
            for (int o = 0; o < 5; ++o) {
                sum += a * noise(p);
                p = p * 2.02 + vec2(13.1, 7.7);
                a *= 0.5;
            }
            float cover = smoothstep(0.5, 0.8, sum);
            vec3 cloud = mix(vec3(0.82, 0.85, 0.90), vec3(1.0), 0.5 + 0.5 * pow(s, 4.0));
            c = mix(c, cloud, cover * smoothstep(0.0, 0.25, V.y) * 0.85);
        }
        out_colour = vec4(c, 1.0);
        return;
    }

    vec3 albedo = in_colour;
    uint t = in_texture & 0xFFFFFFu;
    if (t != 0u) {
        vec4 texel = texture(textures[nonuniformEXT(t)], in_uv);
        if ((in_texture & 0x80000000u) != 0u && texel.a < 0.5) {
            demote;
        }
        albedo *= texel.rgb;
    }
    vec3 N = normalize(in_normal);
    float diffuse = max(dot(N, L), 0.0);
    float hemisphere = 0.5 + 0.5 * N.y;
    vec3 lit = albedo * (0.3 + 0.2 * hemisphere + 0.65 * diffuse);

    // See-through: a pale haze, so the shape shows over ground of its own colour.
    if (in_alpha < 1.0) {
        lit = mix(lit, vec3(0.86, 0.9, 0.96), 0.4);
    }
    float f = clamp(length(D) / pc.eye_fog.w, 0.0, 1.0);
    out_colour = vec4(mix(lit, sky(V, s), f * f), in_alpha);
}
