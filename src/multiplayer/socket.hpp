#pragma once
// Plain TCP for the joining side (and the test and benchmark peers): resolve "host:port",
// connect, send in full without SIGPIPE, receive until the peer closes; and the process's limit on
// open descriptors. Operating-system calls stay here.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace thornmere {

enum class ReceiveEnd : uint8_t {
    Closed,   // the peer closed the connection: everything it sent is in the text
    Failed,   // a receive error, the time-out included
    TooLong,  // more than the limit arrived; reading stopped
};

// One connected stream; closed when destroyed. Move-only.
class TcpStream {
public:
    TcpStream() = default;
    explicit TcpStream(int fd) : fd_(fd) {}
    TcpStream(TcpStream&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    TcpStream& operator=(TcpStream&& other) noexcept;
    TcpStream(const TcpStream&) = delete;
    TcpStream& operator=(const TcpStream&) = delete;
    ~TcpStream() { close(); }

    // Resolves "host:port" (a host name or address, "[v6]" allowed) and connects to the resolved
    // addresses in order; the first that accepts is used. Blocking, with the system's own
    // connect time-out. Empty when resolution fails or no address accepts.
    static std::optional<TcpStream> connect(std::string_view host_text);

    bool valid() const { return fd_ >= 0; }
    // Longest wait for data in one receive; false when the system refuses the option.
    bool set_receive_timeout(std::chrono::milliseconds timeout);
    // Sends every byte, continuing after partial sends. A peer that went away gives false,
    // never a SIGPIPE.
    bool send_all(std::string_view bytes);
    // Appends what arrives to `out` until the peer closes, a receive fails, or more than
    // `limit` bytes arrived.
    ReceiveEnd receive_until_close(std::string& out, std::size_t limit);
    // One receive of at most `max` bytes into `out`; 0 on close, -1 on error.
    long receive_some(std::string& out, std::size_t max);
    // Tells the peer nothing more will be sent; receiving goes on.
    void shutdown_write();
    void close();

private:
    int fd_ = -1;
};

// A listening socket on the loopback address (port 0: any free port), for peers in tests and
// benchmarks.
class TcpListener {
public:
    TcpListener() = default;
    TcpListener(TcpListener&& other) noexcept : fd_(other.fd_), port_(other.port_) { other.fd_ = -1; }
    TcpListener(const TcpListener&) = delete;
    TcpListener& operator=(const TcpListener&) = delete;
    ~TcpListener();

    static std::optional<TcpListener> bind_loopback(uint16_t port);
    uint16_t port() const { return port_; }
    // Waits for the next connection; an invalid stream when accepting fails.
    TcpStream accept();

private:
    int fd_ = -1;
    uint16_t port_ = 0;
};

// The process's soft limit on open descriptors; SIZE_MAX when unlimited.
std::size_t open_file_limit();
// The descriptors the process has open; 0 when the system does not tell. Makes no C++
// allocation, so tests may count while allocations are made to fail.
std::size_t open_descriptor_count();
// Raises the soft limit on open descriptors to the hard limit, as far as the system lets it;
// a failure leaves the limit as it was.
void raise_open_file_limit();

// Keeps SIGPIPE from this thread and every thread it starts afterwards: their writes to a peer
// that went away fail with an error instead of ending the program. For the HTTP server's
// threads, whose writes the program does not make itself.
void block_sigpipe_in_this_thread();

}  // namespace thornmere
