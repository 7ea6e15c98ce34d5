// varnholt_bot: a headless player that joins a server as the ruler or a hero and plays by script.
#include <csignal>
#include <cstdio>
#include <span>

#include "bot/bot.h"
#include "bot/options.h"

int main(int argc, char** argv) {
    const auto options = vh::bot::parse_options(std::span<const char* const>(argv + 1, argc > 0 ? argc - 1 : 0));
    if (!options) {
        std::fputs(vh::bot::UsageText.data(), stderr);
        return 2;
    }
    vh::bot::leave_on_signals();
    const int code = vh::bot::run_bot(*options, stdout, stderr);
    if (const int signal = vh::bot::leave_signal()) {
        // Having left the game, end the way the signal would have ended the program.
        std::signal(signal, SIG_DFL);
        std::raise(signal);
    }
    return code;
}
