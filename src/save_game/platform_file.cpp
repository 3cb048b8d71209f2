// POSIX implementation of the save slot's file calls.
#include "save_game/platform_file.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <limits>
#include <string_view>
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

// Takes a number written as printf writes it in base 10 or 16 (lower case): digits only, no
// sign, no leading zero.
bool take_number(std::string_view& s, int base, unsigned long long& value) {
    std::size_t n = 0;
    while (n < s.size() && ((s[n] >= '0' && s[n] <= '9') || (base == 16 && s[n] >= 'a' && s[n] <= 'f'))) ++n;
    if (n == 0 || (n > 1 && s[0] == '0')) return false;
    const auto [end, error] = std::from_chars(s.data(), s.data() + n, value, base);
    if (error != std::errc{} || end != s.data() + n) return false;
    s.remove_prefix(n);
    return true;
}

bool take(std::string_view& s, std::string_view expected) {
    if (!s.starts_with(expected)) return false;
    s.remove_prefix(expected.size());
    return true;
}

// The process whose save of `slot` made the file `name`, when the name is exactly one that
// temporary_name_beside gives; 0 for every other name.
pid_t temporary_file_owner(std::string_view name, std::string_view slot) {
    unsigned long long pid = 0, counter = 0, clock = 0;
    if (!take(name, slot) || !take(name, ".tmp-") || !take_number(name, 10, pid) || !take(name, "-") ||
        !take_number(name, 10, counter) || !take(name, "-") || !take_number(name, 16, clock) || !name.empty())
        return 0;
    return pid <= static_cast<unsigned long long>(std::numeric_limits<pid_t>::max()) ? static_cast<pid_t>(pid) : 0;
}

// A save killed while writing leaves its temporary file behind. Removes those of `path` whose
// process no longer exists, so that kills never pile them up; the temporary file of any
// process that exists (a game saving right now, this one included) is left alone, and so is
// every other name and anything but a regular file. A folder that cannot be read is no
// reason to refuse the save.
void remove_stale_temporary_files(const std::filesystem::path& path) {
    const std::string slot = path.filename().string();
    const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
    DIR* listing = slot.empty() ? nullptr : ::opendir(folder.c_str());
    if (!listing) return;
    while (const dirent* entry = ::readdir(listing)) {
        const pid_t owner = temporary_file_owner(entry->d_name, slot);
        if (owner <= 0 || ::kill(owner, 0) == 0 || errno != ESRCH) continue;
        struct stat st {};
        if (::fstatat(::dirfd(listing), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
            ::unlinkat(::dirfd(listing), entry->d_name, 0);
    }
    ::closedir(listing);
}

}  // namespace

std::string replace_file_contents(const std::filesystem::path& path, std::string_view bytes, uint64_t max_bytes) {
    if (bytes.size() > max_bytes) return os_error_text(EFBIG);
    remove_stale_temporary_files(path);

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
