#include <glm/gtc/matrix_transform.hpp>

#include "model/normalize.h"

namespace vh::model {

void normalize_model(Model& model, float height) {
    float h = model.bounds_max.y - model.bounds_min.y;
    if (!(h > 0.0f)) return;
    float k = height / h;
    glm::vec3 shift{(model.bounds_min.x + model.bounds_max.x) / 2.0f, model.bounds_min.y,
                    (model.bounds_min.z + model.bounds_max.z) / 2.0f};
    auto fit = [&](glm::vec3 p) { return (p - shift) * k; };
    if (model.skeleton) {
        glm::mat4 m = glm::scale(glm::mat4(1.0f), glm::vec3(k));
        m = glm::translate(m, -shift);
        model.skeleton->root = m * model.skeleton->root;
    } else {
        for (render::MeshVertex& v : model.mesh.vertices) v.position = fit(v.position);
    }
    model.bounds_min = fit(model.bounds_min);
    model.bounds_max = fit(model.bounds_max);
}

glm::vec3 skinned_position(const render::MeshVertex& vertex, const std::vector<glm::mat4>& palette) {
    const glm::vec4& w = vertex.weights;
    if (w.x == 0.0f && w.y == 0.0f && w.z == 0.0f && w.w == 0.0f) return vertex.position;
    glm::mat4 m(0.0f);
    for (int i = 0; i < 4; ++i)
        if (w[i] > 0.0f && vertex.joints[i] < palette.size()) m += w[i] * palette[vertex.joints[i]];
    return glm::vec3(m * glm::vec4(vertex.position, 1.0f));
}

} // namespace vh::model
