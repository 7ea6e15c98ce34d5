#version 450

layout(location = 0) in vec2 position;
layout(location = 1) in vec4 colour;

layout(push_constant) uniform Push {
    mat4 transform;
} push;

layout(location = 0) out vec4 out_colour;

void main() {
    gl_Position = push.transform * vec4(position, 0.0, 1.0);
    out_colour = colour;
}
