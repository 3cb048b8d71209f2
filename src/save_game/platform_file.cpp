// POSIX implementation of the save slot's file calls.
#include "save_game/platform_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <system_error>

#include "voxel_grid/os_error.hpp"

namespace thornmere {

namespace {

// Closes on every path out of a scope; close errors of a reader change nothing.
struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

// A name for the temporary copy that no other save, running or stale, uses: the process id,
// a counter and the clock. A collision only costs another try, as the file is created
// exclusively.
std::filesystem::path temporary_name_beside(const std::filesystem::path& path) {
    static std::atomic<uint64_t> counter{0};
    const auto now = static_cast<unsigned long long>(std::chrono::steady_clock::now().time_since_epoch().count());
    char suffix[96];
    std::snprintf(suffix, sizeof suffix, ".tmp-%ld-%llu-%llx", static_cast<long>(::getpid()),
                  static_cast<unsigned long long>(counter.fetch_add(1)), now);
    std::filesystem::path tmp = path;
    tmp += suffix;
    return tmp;
}

}  // namespace

std::string replace_file_contents(const std::filesystem::path& path, std::string_view bytes) {
    // Exclusive creation never opens an existing file, directory or symlink: a stale name
    // beside the save cannot redirect the write or block it.
    constexpr int TRIES = 64;
    std::filesystem::path tmp;
    int fd = -1;
    for (int attempt = 0; attempt < TRIES && fd < 0; ++attempt) {
        tmp = temporary_name_beside(path);
        fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd < 0 && errno != EEXIST && errno != EINTR) return os_error_text(errno);
    }
    if (fd < 0) return os_error_text(EEXIST);

    // Every failure below leaves the previous save as it was and drops the partial copy. The
    // error text is made only after that: if making it runs out of memory, no temporary file
    // is left behind. An error number of 0 stands for a write that took nothing.
    auto give_up = [&](int error_number, bool close_fd) {
        if (close_fd) ::close(fd);
        ::unlink(tmp.c_str());
        return error_number == 0 ? std::string("failed to write whole buffer") : os_error_text(error_number);
    };
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return give_up(errno, true);
        }
        if (n == 0) return give_up(0, true);
        done += static_cast<std::size_t>(n);
    }
    if (::fsync(fd) != 0) return give_up(errno, true);
    if (::close(fd) != 0) return give_up(errno, false);
    if (::rename(tmp.c_str(), path.c_str()) != 0) return give_up(errno, false);
    return {};
}

FileBytes read_regular_file(const std::filesystem::path& path, uint64_t max_bytes) {
    FileBytes result;
    // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer forever.
    Fd file{::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK)};
    if (file.fd < 0) {
        result.error = os_error_text(errno);
        return result;
    }
    struct stat st {};
    if (::fstat(file.fd, &st) != 0) {
        result.error = os_error_text(errno);
        return result;
    }
    if (S_ISDIR(st.st_mode)) {
        result.error = os_error_text(EISDIR);
        return result;
    }
    if (!S_ISREG(st.st_mode)) {
        result.error = "not a regular file";
        return result;
    }
    if (st.st_size < 0 || static_cast<uint64_t>(st.st_size) > max_bytes) {
        result.error = os_error_text(EFBIG);
        return result;
    }
    // A regular file never blocks; reading in the ordinary mode keeps the loop below plain.
    const int flags = ::fcntl(file.fd, F_GETFL);
    if (flags < 0 || ::fcntl(file.fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        result.error = os_error_text(errno);
        return result;
    }

    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(st.st_size));
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(file.fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            result.error = os_error_text(errno);
            return result;
        }
        if (n == 0) break;
        // The size was checked before reading, but a file may still grow meanwhile.
        if (static_cast<uint64_t>(n) > max_bytes - bytes.size()) {
            result.error = os_error_text(EFBIG);
            return result;
        }
        bytes.append(buf, static_cast<std::size_t>(n));
    }
    result.bytes = std::move(bytes);
    return result;
}

}  // namespace thornmere
