// The game client: options, asset directories, the window library, then the run loop.
#include <cstdio>
#include <exception>

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include "client/options.h"
#include "client/run.h"

// Exits with 2 after a usage error, 1 when GLFW or the run fails, else with the code from run.
int main(int argc, char** argv) {
    vh::client::Options options;
    if (!vh::client::parse_options(argc, argv, options)) return 2;
    options.model_dir = vh::client::find_models_dir(options, argc > 0 ? argv[0] : "");
    if (glfwInit() != GLFW_TRUE) {
        std::fputs("GLFW failed to initialise.\n", stderr);
        return 1;
    }
    int code = 1;
    try {
        code = vh::client::run(options);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "Fatal: %s\n", e.what());
        code = 1;
    }
    // Reached after a normal return and a caught exception alike, once everything local to run has
    // been destroyed.
    glfwTerminate();
    return code;
}
