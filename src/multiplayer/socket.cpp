/*
 * Wraps POSIX sockets for the joining side and the test peers. split_host_text cuts "host:port" at
 * the last colon, TcpStream::connect resolves it with getaddrinfo and tries each address in turn,
 * and the send and receive loops retry calls interrupted by a signal. TcpListener binds the
 * loopback address and reads back the port it got. The free functions read and raise the
 * descriptor limit, count open descriptors from /proc/self/fd, and block SIGPIPE in the calling
 * thread.
 */
#include "multiplayer/socket.hpp"

#include <arpa/inet.h>
#include <dirent.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <csignal>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

namespace thornmere {

namespace {

// "host:port" → host and port texts; "[::1]:80" loses its brackets.
bool split_host_text(std::string_view text, std::string& host, std::string& port) {
    // The last colon is used so a bracketed IPv6 address keeps its inner colons: "[::1]:80" gives
    // host "::1" and port "80". No colon or an empty port fails, while ":80" is accepted with an
    // empty host.
    const std::size_t colon = text.rfind(':');
    if (colon == std::string_view::npos || colon + 1 >= text.size()) return false;
    std::string_view h = text.substr(0, colon);
    if (h.size() >= 2 && h.front() == '[' && h.back() == ']') h = h.substr(1, h.size() - 2);
    host.assign(h);
    port.assign(text.substr(colon + 1));
    return true;
}

}  // namespace

TcpStream& TcpStream::operator=(TcpStream&& other) noexcept {
    if (this != &other) {
        // Closing first releases this stream's own descriptor; the self check keeps a self-move
        // from closing the descriptor it would then take.
        close();
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

void TcpStream::shutdown_write() {
    if (fd_ >= 0) ::shutdown(fd_, SHUT_WR);
}

void TcpStream::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

std::optional<TcpStream> TcpStream::connect(std::string_view host_text) {
    std::string host, port;
    if (!split_host_text(host_text, host, port)) return std::nullopt;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    if (::getaddrinfo(host.c_str(), port.c_str(), &hints, &list) != 0) return std::nullopt;
    std::optional<TcpStream> connected;
    for (addrinfo* a = list; a != nullptr; a = a->ai_next) {
        // SOCK_CLOEXEC keeps the descriptor from passing to any program this process executes.
        const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) continue;
        int rc;
        // Only EINTR retries the connect; any other failure closes this socket and moves on to the
        // next address.
        do {
            rc = ::connect(fd, a->ai_addr, a->ai_addrlen);
        } while (rc != 0 && errno == EINTR);
        if (rc == 0) {
            connected.emplace(fd);
            break;
        }
        ::close(fd);
    }
    ::freeaddrinfo(list);
    // The list is freed whether or not an address accepted; an empty result means none did.
    return connected;
}

bool TcpStream::set_receive_timeout(std::chrono::milliseconds timeout) {
    const auto ms = timeout.count();
    timeval tv{};
    // The milliseconds are split into seconds and microseconds: 2500 ms gives 2 s and 500000 µs.
    tv.tv_sec = static_cast<time_t>(ms / 1000);
    tv.tv_usec = static_cast<suseconds_t>((ms % 1000) * 1000);
    return ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) == 0;
}

bool TcpStream::send_all(std::string_view bytes) {
    while (!bytes.empty()) {
        // MSG_NOSIGNAL turns a write to a closed peer into an error return instead of SIGPIPE. A
        // partial send drops the bytes sent and loops for the rest.
        const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

long TcpStream::receive_some(std::string& out, std::size_t max) {
    char buf[8192];
    for (;;) {
        // At most 8192 bytes are read per call, whatever `max` is. The raw result is returned, so
        // a time-out set by set_receive_timeout comes back as -1, like any other error.
        const ssize_t n = ::recv(fd_, buf, std::min(max, sizeof buf), 0);
        if (n < 0 && errno == EINTR) continue;
        if (n > 0) out.append(buf, static_cast<std::size_t>(n));
        return static_cast<long>(n);
    }
}

ReceiveEnd TcpStream::receive_until_close(std::string& out, std::size_t limit) {
    const std::size_t start = out.size();
    for (;;) {
        const long n = receive_some(out, 8192);
        if (n == 0) return ReceiveEnd::Closed;
        if (n < 0) return ReceiveEnd::Failed;
        // The limit counts only bytes appended by this call, checked after each read of up to 8192
        // bytes, so TooLong may leave up to limit + 8192 new bytes in `out`.
        if (out.size() - start > limit) return ReceiveEnd::TooLong;
    }
}

TcpListener::~TcpListener() {
    if (fd_ >= 0) ::close(fd_);
}

std::optional<TcpListener> TcpListener::bind_loopback(uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return std::nullopt;
    // SO_REUSEADDR lets a test rebind a port whose earlier connections linger; its result is not
    // checked.
    const int yes = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // getsockname after bind reads back the address, so a request for port 0 learns the port the
    // system picked.
    socklen_t len = sizeof addr;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 128) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        ::close(fd);
        return std::nullopt;
    }
    TcpListener l;
    l.fd_ = fd;
    l.port_ = ntohs(addr.sin_port);
    return l;
}

TcpStream TcpListener::accept() {
    for (;;) {
        // The peer's address is not asked for. EINTR retries, and any other error gives a default,
        // invalid stream.
        const int fd = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0) return TcpStream(fd);
        if (errno != EINTR) return TcpStream();
    }
}

std::size_t open_file_limit() {
    rlimit lim{};
    // A failed query is reported as SIZE_MAX, the same as an unlimited soft limit.
    if (::getrlimit(RLIMIT_NOFILE, &lim) != 0 || lim.rlim_cur == RLIM_INFINITY) return SIZE_MAX;
    return static_cast<std::size_t>(lim.rlim_cur);
}

std::size_t open_descriptor_count() {
    DIR* dir = ::opendir("/proc/self/fd");
    if (dir == nullptr) return 0;
    // Names starting with '.' are the "." and ".." entries; every other entry is one open
    // descriptor.
    std::size_t open = 0;
    while (const dirent* entry = ::readdir(dir))
        if (entry->d_name[0] != '.') ++open;
    ::closedir(dir);
    return open > 0 ? open - 1 : 0;  // not the listing's own descriptor
}

void raise_open_file_limit() {
    rlimit lim{};
    // Nothing is done when the query fails or the soft limit already equals the hard one;
    // setrlimit's result is ignored.
    if (::getrlimit(RLIMIT_NOFILE, &lim) != 0 || lim.rlim_cur == lim.rlim_max) return;
    lim.rlim_cur = lim.rlim_max;
    (void)::setrlimit(RLIMIT_NOFILE, &lim);
}

void block_sigpipe_in_this_thread() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGPIPE);
    // pthread_sigmask changes only the calling thread's mask; threads it creates afterwards
    // inherit that mask.
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}


}  // namespace thornmere
