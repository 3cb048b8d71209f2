#pragma once
// A process that a test needs beside its own: this test binary started afresh, running the same
// test in a child role. A fork of the test process would inherit every lock that one of its
// other threads held at that moment (the allocator's among them) and could wait on it for ever.
// Every wait on the child has a deadline; a child still running past it is ended.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

extern char** environ;

namespace child_role {

inline constexpr const char* ROLE_VARIABLE = "THORNMERE_TEST_CHILD_ROLE";
// The child's end of its channel to the parent, both ways.
inline constexpr int CHANNEL = 3;

// The role this process was started in; empty in the test process itself.
inline std::string_view role() {
    const char* r = std::getenv(ROLE_VARIABLE);
    return r ? r : "";
}

class Child {
public:
    using Clock = std::chrono::steady_clock;

    // Starts this binary running only the current test, in `role`, with `limit` for everything
    // the parent waits for. What send() writes arrives on the child's CHANNEL, and what the
    // child writes there is read here. The child's standard output (the test runner's own
    // lines) is dropped; its standard error is the test's.
    Child(const std::string& role, Clock::duration limit) : deadline_(Clock::now() + limit) {
        int ends[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return;
        fd_ = ends[0];
        // Above the child's CHANNEL, so that moving it there clears its close-on-exec flag.
        const int child_end = ::fcntl(ends[1], F_DUPFD_CLOEXEC, CHANNEL + 1);
        ::close(ends[1]);
        if (child_end < 0) return;

        const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
        std::string filter = std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name();
        std::string exe = "/proc/self/exe";
        std::vector<char*> argv = {exe.data(), filter.data(), nullptr};
        std::string role_entry = std::string(ROLE_VARIABLE) + "=" + role;
        std::vector<char*> env = {role_entry.data()};
        for (char** e = environ; *e; ++e)
            if (std::string_view(*e).rfind(std::string(ROLE_VARIABLE) + "=", 0) != 0) env.push_back(*e);
        env.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, child_end, CHANNEL);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        if (posix_spawn(&pid_, exe.c_str(), &actions, nullptr, argv.data(), env.data()) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(child_end);
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child() {
        end();
        if (fd_ >= 0) ::close(fd_);
    }

    bool started() const { return pid_ > 0 && fd_ >= 0; }

    bool send(std::string_view bytes) {
        return fd_ >= 0 && ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
    }
    // The child reads the end of its input.
    void close_input() {
        if (fd_ >= 0) ::shutdown(fd_, SHUT_WR);
    }

    // Exactly `n` bytes from the child; false when it closed or the deadline passed first.
    bool read_exact(void* out, std::size_t n) {
        std::string text;
        while (text.size() < n && read_some(text, n - text.size())) {
        }
        if (text.size() != n) return false;
        std::copy(text.begin(), text.end(), static_cast<char*>(out));
        return true;
    }
    // Everything the child sends until it closes its end; false when the deadline passed first.
    bool read_to_end(std::string& out) {
        while (read_some(out, 4096)) {
        }
        return closed_;
    }

    // Waits until the child has exited, by the deadline; a child still running then is ended.
    // "exited 0" when it ended well, else what happened.
    std::string finish() {
        if (pid_ <= 0) return "never started";
        const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0));
        pollfd p{pidfd, POLLIN, 0};
        const bool exited = pidfd >= 0 && ::poll(&p, 1, remaining_ms()) == 1;
        if (pidfd >= 0) ::close(pidfd);
        if (!exited) {
            end();
            return "still running after its time; ended";
        }
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        if (WIFEXITED(status)) return "exited " + std::to_string(WEXITSTATUS(status));
        return "killed by signal " + std::to_string(WTERMSIG(status));
    }

private:
    int remaining_ms() const {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - Clock::now()).count();
        return static_cast<int>(std::clamp<long long>(left, 0, 1 << 30));
    }

    // One read of at most `max` bytes, waiting no later than the deadline.
    bool read_some(std::string& out, std::size_t max) {
        pollfd p{fd_, POLLIN, 0};
        if (fd_ < 0 || closed_ || ::poll(&p, 1, remaining_ms()) != 1) return false;
        char buf[4096];
        const ssize_t n = ::read(fd_, buf, std::min(max, sizeof buf));
        if (n <= 0) {
            closed_ = n == 0;
            return false;
        }
        out.append(buf, static_cast<std::size_t>(n));
        return true;
    }

    void end() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

    Clock::time_point deadline_;
    pid_t pid_ = -1;
    int fd_ = -1;
    bool closed_ = false;
};

}  // namespace child_role
