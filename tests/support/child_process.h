#pragma once
// The real programs as child processes: standard output and error captured, signals
// sent by pid, every wait bounded. A child still running when its object goes is
// killed and reaped.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "support/held_port.h"

extern char** environ;

namespace vh::test {

// What the programs print before the port they bound: started with port 0, they
// let the system choose a free one and name it here.
inline const std::string ServerListening = "Varnholt server listening on UDP port ";
inline const std::string Hosting = "Hosting on UDP port ";

class ChildProcess {
public:
    ChildProcess(const std::string& program, const std::vector<std::string>& args) {
        int out[2], err[2];
        if (::pipe(out) != 0) return;
        if (::pipe(err) != 0) {
            ::close(out[0]);
            ::close(out[1]);
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_adddup2(&actions, err[1], 2);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        posix_spawn_file_actions_addclose(&actions, err[0]);
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        if (::posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        ::close(err[1]);
        out_fd_ = out[0];
        err_fd_ = err[0];
        ::fcntl(out_fd_, F_SETFL, O_NONBLOCK);
        ::fcntl(err_fd_, F_SETFL, O_NONBLOCK);
    }
    ~ChildProcess() {
        if (running()) {
            ::kill(pid_, SIGKILL);
            int status;
            ::waitpid(pid_, &status, 0);
        }
        if (out_fd_ >= 0) ::close(out_fd_);
        if (err_fd_ >= 0) ::close(err_fd_);
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool started() const { return pid_ > 0; }
    bool running() const { return pid_ > 0 && !exited_; }
    pid_t pid() const { return pid_; }
    void signal(int sig) {
        if (running()) ::kill(pid_, sig);
    }

    // Collects what has arrived, waiting at most `ms` for more.
    void read_some(int ms) {
        pollfd fds[2] = {{out_fd_, POLLIN, 0}, {err_fd_, POLLIN, 0}};
        ::poll(fds, 2, ms);
        drain(out_fd_, out);
        drain(err_fd_, err);
    }

    // Waits up to `seconds` for the child to end: its exit code, or -1 if it is still running.
    int wait(double seconds) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!exited_) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                exited_ = true;
                code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                break;
            }
            if (std::chrono::steady_clock::now() > deadline) return -1;
            read_some(20);
        }
        read_some(0);
        return code_;
    }

    // Waits up to `seconds` until standard output holds `text`.
    bool wait_for_output(const std::string& text, double seconds) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (out.find(text) == std::string::npos) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            read_some(20);
        }
        return true;
    }

    // Waits up to `seconds` until standard output holds `before` followed by a port
    // number (ServerListening, Hosting): that port, or 0 when it did not come.
    uint16_t wait_for_port(const std::string& before, double seconds) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        for (;;) {
            const size_t at = out.find(before);
            if (at != std::string::npos) {
                size_t end = at + before.size();
                unsigned long port = 0;
                while (end < out.size() && end - at - before.size() < 6 && out[end] >= '0' && out[end] <= '9')
                    port = port * 10 + static_cast<unsigned long>(out[end++] - '0');
                // Complete once something follows the digits.
                if (end < out.size()) return end > at + before.size() && port <= 65535 ? static_cast<uint16_t>(port) : 0;
            }
            if (std::chrono::steady_clock::now() > deadline) return 0;
            read_some(20);
        }
    }

    void terminate() { signal(SIGTERM); }

    std::string out;
    std::string err;

private:
    static void drain(int fd, std::string& into) {
        char buffer[4096];
        ssize_t n;
        while ((n = ::read(fd, buffer, sizeof buffer)) > 0) into.append(buffer, static_cast<size_t>(n));
    }

    pid_t pid_ = -1;
    int out_fd_ = -1;
    int err_fd_ = -1;
    bool exited_ = false;
    int code_ = -1;
};

}  // namespace vh::test
