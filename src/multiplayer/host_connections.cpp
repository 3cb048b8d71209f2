// The host's HTTP transport: one event loop on the host server thread accepts and serves every
// connection asynchronously, so an idle or slow peer costs a socket and a small buffer, never a
// thread, and requests reach answer_host_request one at a time, in arrival order per connection.
#define BOOST_BEAST_USE_STD_STRING_VIEW 1

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>

#include <array>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <limits>
#include <list>
#include <mutex>
#include <optional>

#include "multiplayer/host_server.hpp"
#include "multiplayer/socket.hpp"
#include "save_game/utf8.hpp"
#include "voxel_grid/os_error.hpp"

namespace thornmere {

namespace {

namespace asio = boost::asio;
namespace http = boost::beast::http;
using tcp = asio::ip::tcp;
using boost::system::error_code;
using Clock = asio::steady_timer::clock_type;

constexpr const char* CONTENT_TYPE = "text/plain; charset=UTF-8";
constexpr const char* SERVER_NAME = "Thornmere";
// Unparsed bytes held per connection: a whole header plus one read. A chunk line or trailer
// that does not fit is refused instead of growing the buffer.
constexpr std::size_t MAX_BUFFERED = MAX_REQUEST_HEADER + 8 * 1024;
// The first read of a connection: a whole heartbeat or command.
constexpr std::size_t FIRST_READ = 1024;

// "Sun, 06 Nov 1994 08:49:37 GMT", independent of the locale.
std::string http_date(std::time_t t) {
    static constexpr const char* DAYS[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr const char* MONTHS[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                             "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::tm tm{};
    gmtime_r(&t, &tm);
    char text[40];
    std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d GMT", DAYS[tm.tm_wday % 7], tm.tm_mday,
                  MONTHS[tm.tm_mon % 12], tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec);
    return text;
}

bool is_http_error(const error_code& ec) { return ec.category() == http::make_error_code(http::error::end_of_stream).category(); }

// Failures that giving up a connection can cure.
bool out_of_descriptors(const error_code& ec) {
    const int e = ec.value();
    return ec.category() == boost::system::system_category() && (e == EMFILE || e == ENFILE || e == ENOBUFS || e == ENOMEM);
}

error_code system_error_code(int error) { return error_code(error, boost::system::system_category()); }

// Reads and writes on a connection's descriptor that never wait: what the socket has or takes
// at once, else would_block. A request that arrives whole and an answer the socket takes whole
// need no round through the event loop.
struct NowStream {
    int fd;

    template <class Buffers>
    std::size_t read_some(const Buffers& buffers, error_code& ec) {
        const asio::mutable_buffer b = *asio::buffer_sequence_begin(buffers);
        int error = 0;
        const long n = receive_now(fd, b.data(), b.size(), error);
        ec = n > 0 ? error_code() : n == 0 ? error_code(asio::error::eof) : system_error_code(error);
        return n > 0 ? static_cast<std::size_t>(n) : 0;
    }
    template <class Buffers>
    std::size_t write_some(const Buffers& buffers, error_code& ec) {
        std::array<ConstPiece, 16> pieces;
        std::size_t count = 0;
        for (auto it = asio::buffer_sequence_begin(buffers); it != asio::buffer_sequence_end(buffers) && count < pieces.size(); ++it) {
            const asio::const_buffer b = *it;
            pieces[count++] = {b.data(), b.size()};
        }
        int error = 0;
        const long n = send_now(fd, pieces.data(), count, error);
        ec = n >= 0 ? error_code() : system_error_code(error);
        return n > 0 ? static_cast<std::size_t>(n) : 0;
    }
    // The throwing forms the stream concepts ask for; never called here.
    template <class Buffers>
    std::size_t read_some(const Buffers& buffers) {
        return or_throw([&](error_code& ec) { return read_some(buffers, ec); });
    }
    template <class Buffers>
    std::size_t write_some(const Buffers& buffers) {
        return or_throw([&](error_code& ec) { return write_some(buffers, ec); });
    }
    template <class Call>
    static std::size_t or_throw(Call call) {
        error_code ec;
        const std::size_t n = call(ec);
        if (ec) throw boost::system::system_error(ec);
        return n;
    }
};

std::string bind_error_text(const error_code& ec) {
    if (ec.category() == boost::system::system_category()) return os_error_text(ec.value());
    return ec.message();
}

class Connection;

// Where a connection stands. Each phase has one time limit, so the connections of a phase
// reach their deadlines in the order they entered it.
enum class Phase : uint8_t {
    Idle,     // waiting for a request's first byte
    Reading,  // a request has begun
    Writing,  // an answer is going out, or a refused request's rest is being read and dropped
    Closed,
};

}  // namespace

class HostServer {
public:
    explicit HostServer(const HostLimits& l) : limits(l) {}

    // Takes the connections waiting on the listening socket, then waits for more.
    void accept_waiting();
    void wait_for_connections();
    // Closes the connection idle the longest; with none idle, the one whose request began
    // first; with none reading, the one that began writing first.
    bool close_oldest();
    void close_everything();
    const std::string& date();

    std::list<Connection*>& members(Phase p) { return phases[static_cast<std::size_t>(p)]; }
    std::chrono::milliseconds limit_of(Phase p) const {
        return p == Phase::Idle ? limits.idle_timeout : p == Phase::Reading ? limits.request_deadline : limits.write_deadline;
    }
    std::size_t connections() const { return phases[0].size() + phases[1].size() + phases[2].size(); }
    // Makes sure the deadline timer fires no later than `deadline`. One timer serves every
    // connection: it is armed for the earliest deadline at the front of the phase lists and
    // rarely needs a system call, however many connections come and go.
    void watch(Clock::time_point deadline);
    void close_expired();

    HostLimits limits;
    tcp protocol = tcp::v4();
    SharedMultiplayer* mp = nullptr;
    std::atomic<bool> stopping{false};
    // Connections of each phase but Closed, in the order they entered it (oldest first).
    std::array<std::list<Connection*>, 3> phases;
    std::optional<Clock::time_point> armed_for;
    // Bytes of a refused request are read into this and dropped (one thread serves all).
    std::array<char, 16 * 1024> discard{};

    std::mutex done_mutex;
    std::condition_variable done_cv;
    bool done = false;

    std::time_t date_second = 0;
    std::string date_text;

    // Declared last: destroyed first, while the lists above still exist for the connections
    // its pending handlers may still own.
    asio::io_context io{1};
    tcp::acceptor acceptor{io};
    asio::steady_timer retry_timer{io};
    asio::steady_timer deadline_timer{io};
};

namespace {

class Connection : public std::enable_shared_from_this<Connection> {
public:
    Connection(HostServer& server, int fd) : server_(server), fd_(fd), socket_(server.io) {
        place_ = server_.members(phase_).insert(server_.members(phase_).end(), this);
    }
    ~Connection() {
        unlink();
        if (!socket_.is_open() && fd_ >= 0) close_descriptor(fd_);
    }

    void start() { wait_for_request(true); }
    Clock::time_point deadline() const { return deadline_; }

    void close() {
        if (phase_ == Phase::Closed) return;
        unlink();
        phase_ = Phase::Closed;
        error_code ignored;
        if (socket_.is_open()) {
            socket_.close(ignored);  // the pending operation ends with an error and lets go
        } else {
            close_descriptor(fd_);
        }
        fd_ = -1;
    }

private:
    // The event loop learns of the descriptor only once the connection has to wait for it.
    bool ready_to_wait() {
        if (socket_.is_open()) return true;
        error_code ec;
        socket_.assign(server_.protocol, fd_, ec);
        if (ec) close();
        return !ec;
    }

    void unlink() {
        if (phase_ != Phase::Closed) server_.members(phase_).erase(place_);
    }

    // Moves to the end of `next`'s list with a fresh deadline for the step that follows.
    void enter(Phase next) {
        std::list<Connection*>& to = server_.members(next);
        to.splice(to.end(), server_.members(phase_), place_);
        phase_ = next;
        deadline_ = Clock::now() + server_.limit_of(next);
        server_.watch(deadline_);
    }

    // `now`: bytes already here may be read and answered before returning. Not when called
    // from the end of the previous answer, so pipelined requests are served one event at a
    // time instead of nesting.
    void wait_for_request(bool now) {
        parser_.reset();
        serializer_.reset();
        response_.reset();
        if (buffer_.size() > 0) return read_request(now);  // a pipelined request is already here
        if (now) {
            error_code ec;
            const std::size_t n = NowStream{fd_}.read_some(buffer_.prepare(FIRST_READ), ec);
            if (!ec) {
                buffer_.commit(n);
                return read_request(true);
            }
            if (ec != asio::error::would_block) return close();  // the peer's end, or an error
        }
        buffer_.clear();
        buffer_.shrink_to_fit();  // an idle connection keeps no buffer
        if (!ready_to_wait()) return;
        enter(Phase::Idle);
        socket_.async_wait(tcp::socket::wait_read, [self = shared_from_this()](error_code ec) {
            if (self->phase_ == Phase::Closed) return;
            if (ec) return self->close();
            self->wait_for_request(true);
        });
    }

    void read_request(bool now) {
        enter(Phase::Reading);
        parser_.emplace();
        parser_->header_limit(static_cast<std::uint32_t>(MAX_REQUEST_HEADER));
        parser_->body_limit(MAX_COMMAND_BODY);
        if (now) {
            error_code ec;
            NowStream now_stream{fd_};
            http::read(now_stream, buffer_, *parser_, ec);
            if (ec != asio::error::would_block) return on_request(ec);
        }
        if (!ready_to_wait()) return;
        // The parser keeps what it has; the rest arrives later.
        http::async_read(socket_, buffer_, *parser_, [self = shared_from_this()](error_code ec, std::size_t) {
            self->on_request(ec);
        });
    }

    void on_request(error_code ec) {
        if (phase_ == Phase::Closed) return;  // the deadline passed first
        if (ec == http::error::end_of_stream) return close();  // the peer left between requests
        // Too large is one answer whatever part of the request passed its limit.
        if (ec == http::error::body_limit || ec == http::error::header_limit)
            return refuse(http::status::payload_too_large);
        if (is_http_error(ec)) return refuse(http::status::bad_request);
        if (ec) return close();

        const auto& req = parser_->get();
        // The target becomes a player name that every joining game must read as UTF-8. A
        // transfer coding other than chunked leaves the body's end unknown.
        if (!is_valid_utf8(req.target()) || (req.count(http::field::transfer_encoding) != 0 && !parser_->chunked()))
            return refuse(http::status::bad_request);
        std::string text = answer_host_request(*server_.mp, req.target(), req.body(), MpClock::now());
        answer(http::status::ok, std::move(text), req.keep_alive(), req.method() == http::verb::head);
    }

    // Answers a request that cannot be served; the rest of its bytes are never read as a request.
    void refuse(http::status status) { answer(status, {}, false, false, true); }

    void answer(http::status status, std::string body, bool keep_alive, bool head_only, bool refused = false) {
        const unsigned version = parser_ && parser_->is_header_done() ? parser_->get().version() : 11;
        parser_.reset();
        response_.emplace(status, version == 10 ? 10 : 11);
        http::response<http::string_body>& res = *response_;
        res.set(http::field::date, server_.date());
        res.set(http::field::server, SERVER_NAME);
        res.set(http::field::content_type, CONTENT_TYPE);
        if (head_only) {
            res.content_length(body.size());  // the length a GET would get, without the body
        } else {
            res.body() = std::move(body);
            res.prepare_payload();
        }
        res.keep_alive(keep_alive);

        enter(Phase::Writing);
        serializer_.emplace(res);
        error_code ec;
        NowStream now_stream{fd_};
        http::write(now_stream, *serializer_, ec);  // whatever the socket takes at once
        if (ec != asio::error::would_block) return on_answered(ec, keep_alive, refused);
        if (!ready_to_wait()) return;
        http::async_write(socket_, *serializer_, [self = shared_from_this(), keep_alive, refused](error_code ec, std::size_t) {
            self->on_answered(ec, keep_alive, refused);
        });
    }

    void on_answered(error_code ec, bool keep_alive, bool refused) {
        if (phase_ == Phase::Closed) return;
        serializer_.reset();
        response_.reset();
        if (ec) return close();
        if (keep_alive) {
            if (!ready_to_wait()) return;
            // Answers to pipelined requests follow each other before the peer acknowledges
            // them; without this, each would wait for that acknowledgement.
            if (!no_delay_) socket_.set_option(tcp::no_delay(true), ec);
            no_delay_ = true;
            return wait_for_request(false);
        }
        // The answer ends the connection. Closing a socket with unread bytes resets it, and the
        // peer may lose the answer, so a peer still sending is read to its end (or the write
        // deadline) first. A peer that asked for the close sends nothing more.
        if (!refused && buffer_.size() == 0) return close();
        buffer_.clear();
        if (!ready_to_wait()) return;
        socket_.shutdown(tcp::socket::shutdown_send, ec);
        enter(Phase::Writing);
        drain();
    }

    void drain() {
        socket_.async_read_some(asio::buffer(server_.discard), [self = shared_from_this()](error_code ec, std::size_t) {
            if (self->phase_ == Phase::Closed) return;
            if (ec) return self->close();  // the peer's end, or an error
            self->drain();
        });
    }

    HostServer& server_;
    int fd_;              // the connection's descriptor; owned by socket_ once that is open
    tcp::socket socket_;  // open only once the connection has had to wait
    Phase phase_ = Phase::Idle;
    bool no_delay_ = false;
    std::list<Connection*>::iterator place_;
    Clock::time_point deadline_ = Clock::time_point::max();
    boost::beast::flat_buffer buffer_{MAX_BUFFERED};
    std::optional<http::request_parser<http::string_body>> parser_;
    std::optional<http::response<http::string_body>> response_;
    std::optional<http::response_serializer<http::string_body>> serializer_;
};

}  // namespace

const std::string& HostServer::date() {
    const std::time_t now = std::time(nullptr);
    if (now != date_second || date_text.empty()) {
        date_second = now;
        date_text = http_date(now);
    }
    return date_text;
}

void HostServer::watch(Clock::time_point deadline) {
    if (armed_for && *armed_for <= deadline) return;
    armed_for = deadline;
    deadline_timer.expires_at(deadline);  // cancels an earlier wait
    deadline_timer.async_wait([this](error_code ec) {
        if (!ec && !stopping) close_expired();
    });
}

void HostServer::close_expired() {
    armed_for.reset();
    const Clock::time_point now = Clock::now();
    std::optional<Clock::time_point> next;
    for (std::list<Connection*>& list : phases) {
        while (!list.empty() && list.front()->deadline() <= now) list.front()->close();
        if (!list.empty() && (!next || list.front()->deadline() < *next)) next = list.front()->deadline();
    }
    if (next) watch(*next);
}

bool HostServer::close_oldest() {
    for (std::list<Connection*>& list : phases) {
        if (!list.empty()) {
            list.front()->close();
            return true;
        }
    }
    return false;
}

void HostServer::close_everything() {
    error_code ignored;
    acceptor.close(ignored);
    retry_timer.cancel();
    deadline_timer.cancel();
    while (close_oldest()) {
    }
}

void HostServer::accept_waiting() {
    // A bounded batch, so a flood of connections cannot keep the others from being served.
    for (int taken = 0; taken < 64; ++taken) {
        if (stopping) return;
        int error = 0;
        const int fd = accept_now(acceptor.native_handle(), error);
        if (fd < 0) {
            if (error == EAGAIN || error == EWOULDBLOCK) return wait_for_connections();
            // Out of descriptors: the oldest connection gives its own up for the one waiting.
            if (out_of_descriptors(system_error_code(error)) && close_oldest()) continue;
            // Nothing to give up, or another failure: the listening socket stays; try again
            // shortly instead of spinning on the same error.
            retry_timer.expires_after(limits.accept_retry_pause);
            retry_timer.async_wait([this](error_code ec) {
                if (!ec && !stopping) accept_waiting();
            });
            return;
        }
        if (connections() >= limits.max_connections) close_oldest();
        try {
            std::make_shared<Connection>(*this, fd)->start();
        } catch (...) {
            // This connection failed (out of memory, say) and is gone; taking others goes on.
        }
    }
    asio::post(io, [this] { accept_waiting(); });
}

void HostServer::wait_for_connections() {
    acceptor.async_wait(tcp::acceptor::wait_read, [this](error_code ec) {
        if (stopping) return;
        if (!ec) return accept_waiting();
        retry_timer.expires_after(limits.accept_retry_pause);
        retry_timer.async_wait([this](error_code wait_ec) {
            if (!wait_ec && !stopping) accept_waiting();
        });
    });
}

HostBind bind_host_server(const std::string& address, uint16_t port, const HostLimits& limits) {
    auto server = std::make_shared<HostServer>(limits);
    HostBind result;
    error_code ec;
    tcp::resolver resolver(server->io);
    const auto endpoints = resolver.resolve(address, std::to_string(port),
                                            tcp::resolver::passive | tcp::resolver::numeric_service, ec);
    if (ec || endpoints.empty()) {
        result.error = ec ? bind_error_text(ec) : "no address for " + address;
        return result;
    }
    const tcp::endpoint endpoint = endpoints.begin()->endpoint();
    tcp::acceptor& acceptor = server->acceptor;
    // Only SO_REUSEADDR, so a restarted host binds at once; never SO_REUSEPORT, which would let
    // a second game bind the port that a running session holds. The backlog asks for the
    // most the system allows (it caps larger values), so a burst of joining games waits in
    // the queue instead of being refused.
    acceptor.open(endpoint.protocol(), ec);
    if (!ec) acceptor.set_option(tcp::acceptor::reuse_address(true), ec);
    if (!ec) acceptor.bind(endpoint, ec);
    if (!ec) acceptor.listen(std::numeric_limits<int>::max(), ec);
    if (!ec) result.port = acceptor.local_endpoint(ec).port();
    if (!ec) acceptor.non_blocking(true, ec);  // taking connections never waits
    server->protocol = endpoint.protocol();
    if (ec) {
        result.error = bind_error_text(ec);
        return result;
    }
    result.server = std::move(server);
    return result;
}

void run_host_server(std::shared_ptr<HostServer> server, MultiplayerHandle mp) {
    block_sigpipe_in_this_thread();  // every send already avoids SIGPIPE; this keeps it so
    server->mp = mp.get();
    server->accept_waiting();
    for (;;) {
        try {
            server->io.run();  // returns once stopped and every connection has ended
            break;
        } catch (...) {
            // A handler failed (out of memory, say): its connection is gone with it (and the
            // record marked broken if the lock was held); the others are served on.
        }
    }
    {
        std::lock_guard<std::mutex> lock(server->done_mutex);
        server->done = true;
    }
    server->done_cv.notify_all();
}

void stop_host_server(HostServer& server) {
    server.stopping = true;
    asio::post(server.io, [&server] { server.close_everything(); });
    std::unique_lock<std::mutex> lock(server.done_mutex);
    server.done_cv.wait_for(lock, std::chrono::seconds(10), [&] { return server.done; });
}

}  // namespace thornmere
