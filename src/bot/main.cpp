// varnholt_bot: a headless player that joins a server as the ruler or a hero and plays by script.
#include <cstdio>
#include <span>

#include "bot/bot.h"
#include "bot/options.h"

int main(int argc, char** argv) {
    const auto options = vh::bot::parse_options(std::span<const char* const>(argv + 1, argc > 0 ? argc - 1 : 0));
    if (!options) {
        std::fputs(vh::bot::usage_text.data(), stderr);
        return 2;
    }
    return vh::bot::run_bot(*options, stdout, stderr);
}
