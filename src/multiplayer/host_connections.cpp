// The host's HTTP transport, shaped like an asynchronous Beast server: the acceptor takes one
// connection after another, and each connection runs one session of read → answer → write →
// read again or close, all on the host server thread. An idle or slow peer costs a socket and
// a small record, never a thread, and requests reach answer_host_request one at a time, in
// arrival order per connection. One timer cuts every connection's deadline.
#define BOOST_BEAST_USE_STD_STRING_VIEW 1

#include "multiplayer/host_connections.hpp"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/string.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <future>
#include <limits>
#include <list>
#include <new>
#include <optional>
#include <thread>
#include <utility>

#include "multiplayer/host_server.hpp"
#include "multiplayer/socket.hpp"
#include "save_game/utf8.hpp"
#include "voxel_grid/os_error.hpp"

namespace thornmere {

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using boost::system::error_code;
using Clock = asio::steady_timer::clock_type;

constexpr const char* CONTENT_TYPE = "text/plain; charset=UTF-8";
constexpr const char* SERVER_NAME = "Thornmere";
constexpr std::string_view CONTINUE = "HTTP/1.1 100 Continue\r\n\r\n";
// Unparsed bytes held per connection: a whole header plus one read. A chunk line or trailer
// that does not fit is refused instead of growing the buffer.
constexpr std::size_t READ_SIZE = 4 * 1024;
constexpr std::size_t MAX_BUFFERED = MAX_REQUEST_HEADER + 2 * READ_SIZE;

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

std::string bind_error_text(const error_code& ec) {
    if (ec.category() == boost::system::system_category()) return os_error_text(ec.value());
    return ec.message();
}

bool system_error_is(const error_code& ec, std::initializer_list<int> errors) {
    return ec.category() == boost::system::system_category() &&
           std::find(errors.begin(), errors.end(), ec.value()) != errors.end();
}

// Errors of one connection that Linux hands to accept: the next connection may be fine.
bool connection_failed_before_accept(const error_code& ec) {
    return system_error_is(ec, {ECONNABORTED, EPROTO, ENETDOWN, ENOPROTOOPT, EHOSTDOWN, ENONET, EHOSTUNREACH,
                                EOPNOTSUPP, ENETUNREACH, EPERM});
}

// Only a single chunked coding on an HTTP/1.1 request says where the body ends; any other
// coding, or chunked after another, leaves the rest of the stream open to be read as a new
// request.
bool acceptable_transfer_coding(const http::request<http::string_body>& req) {
    const auto [first, last] = req.equal_range(http::field::transfer_encoding);
    if (first == last) return true;
    return req.version() == 11 && std::next(first) == last && beast::iequals(first->value(), "chunked");
}

class Connection;

// Marks an operation as pending for exactly as long as its completion handler exists: Asio
// destroys a handler without calling it when the operation's own completion fails (out of
// memory while it registers an accepted socket, say), and the mark then clears with it. The
// handler releases the mark before it acts, so a new operation armed meanwhile keeps its own.
class PendingMark {
public:
    explicit PendingMark(bool& mark) : mark_(&mark) { mark = true; }
    PendingMark(PendingMark&& other) noexcept : mark_(std::exchange(other.mark_, nullptr)) {}
    PendingMark& operator=(PendingMark&&) = delete;
    ~PendingMark() { release(); }
    void release() {
        if (mark_) *std::exchange(mark_, nullptr) = false;
    }

private:
    bool* mark_;
};

// Where a connection stands. Each phase has one time limit, so the connections of a phase
// reach their deadlines in the order they entered it.
enum class Phase : uint8_t {
    Idle,      // waiting for a request's first byte
    Reading,   // a request has begun
    Writing,   // its answer is going out
    Draining,  // the connection ends: what the peer still sends is read and dropped
    Closed,
};
constexpr std::size_t PHASES = 4;

}  // namespace

class HostServer {
public:
    explicit HostServer(const HostLimits& l) : limits(l) {}

    void accept_next();
    void on_accept(error_code ec, tcp::socket socket);
    void pause_accepting();
    // After a handler failed: makes sure a connection is being waited for and the deadline
    // timer runs.
    void resume();
    // Closes the connection heard from longest ago that is not having its answer written;
    // with none, the one whose answer began first.
    bool close_oldest();
    void close_everything();
    const std::string& date();

    std::list<Connection*>& members(Phase p) { return phases[static_cast<std::size_t>(p)]; }
    std::chrono::milliseconds limit_of(Phase p) const {
        return p == Phase::Idle ? limits.idle_timeout : p == Phase::Reading ? limits.request_deadline : limits.write_deadline;
    }
    std::size_t connections() const { return heard.size(); }
    // Makes sure the deadline timer fires no later than `deadline`. One timer serves every
    // connection: it is armed for the earliest deadline at the front of the phase lists and
    // rarely needs a system call, however many connections come and go.
    void watch(Clock::time_point deadline);
    void watch_earliest();
    void close_expired();

    HostLimits limits;
    std::size_t cap = HOST_MAX_CONNECTIONS;
    SharedMultiplayer* mp = nullptr;
    std::atomic<bool> stopping{false};
    // Connections of each phase but Closed, in the order they entered it (oldest first).
    std::array<std::list<Connection*>, PHASES> phases;
    // Every open connection, in the order its last byte arrived (a fresh one: its accept).
    std::list<Connection*> heard;
    // The deadline timer's pending wait, if it has one.
    std::optional<Clock::time_point> armed_for;
    bool accept_armed = false;  // an accept or its retry pause is pending (a PendingMark)
    // Bytes of a refused request are read into this and dropped (one thread serves all).
    std::array<char, 16 * 1024> discard{};

    // Made ready by the host thread once it has let go of the server for good.
    std::promise<void> let_go;
    std::future<void> thread_let_go = let_go.get_future();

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
    Connection(HostServer& server, tcp::socket socket) : server_(server), socket_(std::move(socket)) {
        // The list nodes are made before either is linked, so running out of memory here
        // leaves no list pointing at a connection that never was.
        std::list<Connection*> place{this}, heard{this};
        place_ = place.begin();
        heard_ = heard.begin();
        server_.members(phase_).splice(server_.members(phase_).end(), place);
        server_.heard.splice(server_.heard.end(), heard);
        deadline_ = Clock::now() + server_.limit_of(phase_);
    }
    ~Connection() { unlink(); }

    void start() {
        error_code ec;
        socket_.non_blocking(true, ec);  // reads take what has arrived and never wait
        if (ec) return close();
        server_.watch(deadline_);
        read();
    }

    Clock::time_point deadline() const { return deadline_; }
    bool answering() const { return phase_ == Phase::Writing; }

    void close() {
        if (phase_ == Phase::Closed) return;
        unlink();
        phase_ = Phase::Closed;
        error_code ignored;
        socket_.close(ignored);  // the pending operation ends with an error and lets go
    }

private:
    void unlink() {
        if (phase_ == Phase::Closed) return;
        server_.members(phase_).erase(place_);
        server_.heard.erase(heard_);
    }

    // Moves to the end of `next`'s list with a fresh deadline for the step that follows.
    void enter(Phase next) {
        std::list<Connection*>& to = server_.members(next);
        to.splice(to.end(), server_.members(phase_), place_);
        phase_ = next;
        deadline_ = Clock::now() + server_.limit_of(next);
        server_.watch(deadline_);
    }

    // Waits until bytes arrive. The buffer is taken only once they have, so a waiting
    // connection holds none.
    void read() {
        socket_.async_wait(tcp::socket::wait_read, [self = shared_from_this()](error_code ec) { self->on_readable(ec); });
    }

    void on_readable(error_code ec) {
        if (phase_ == Phase::Closed) return;  // closed by a deadline or for a newcomer
        if (ec) return close();
        std::size_t n = 0;
        if (phase_ == Phase::Draining) {
            n = socket_.read_some(asio::buffer(server_.discard), ec);
        } else {
            n = socket_.read_some(buffer_.prepare(std::min(READ_SIZE, buffer_.max_size() - buffer_.size())), ec);
            buffer_.commit(n);
        }
        if (ec == asio::error::would_block) return read();
        if (ec) return close();  // the peer's end, or an error
        server_.heard.splice(server_.heard.end(), server_.heard, heard_);
        if (phase_ == Phase::Draining) return read();
        serve();
    }

    // Parses what has arrived: answers a whole request, or waits for more.
    void serve() {
        if (!parser_ && !begin_request()) return read();
        error_code ec;
        while (!parser_->is_done() && buffer_.size() > 0) {
            const std::size_t used = parser_->put(buffer_.data(), ec);
            buffer_.consume(used);
            if (ec == http::error::need_more) break;
            // Too large is one answer whatever part of the request passed its limit.
            if (ec == http::error::body_limit || ec == http::error::header_limit)
                return refuse(http::status::payload_too_large);
            if (ec) return refuse(http::status::bad_request);
            if (!header_checked_ && parser_->is_header_done()) {
                header_checked_ = true;
                const auto& req = parser_->get();
                // The target becomes a player name that every joining game must read as UTF-8.
                if (!is_valid_utf8(req.target()) || !acceptable_transfer_coding(req))
                    return refuse(http::status::bad_request);
                if (waits_for_continue(req)) return send_continue();
            }
            if (used == 0) break;
        }
        if (parser_->is_done()) return handle();
        if (buffer_.size() == buffer_.max_size()) return refuse(http::status::bad_request);
        read();
    }

    // Starts the next request once its first byte is here. Empty lines before a request line
    // are skipped: some clients end a body with one more line break than its length counts.
    bool begin_request() {
        while (buffer_.size() > 0) {
            const auto* bytes = static_cast<const char*>(buffer_.data().data());
            const std::size_t skip = bytes[0] == '\n' ? 1 : bytes[0] == '\r' && buffer_.size() > 1 && bytes[1] == '\n' ? 2 : 0;
            if (skip == 0) break;
            buffer_.consume(skip);
        }
        const bool nothing_yet = buffer_.size() == 0 || (buffer_.size() == 1 && *static_cast<const char*>(buffer_.data().data()) == '\r');
        if (nothing_yet) {
            if (buffer_.size() == 0) {
                buffer_.clear();
                buffer_.shrink_to_fit();  // an idle connection keeps no buffer
            }
            if (phase_ != Phase::Idle) enter(Phase::Idle);
            return false;
        }
        parser_.emplace();
        parser_->header_limit(static_cast<std::uint32_t>(MAX_REQUEST_HEADER));
        parser_->body_limit(MAX_COMMAND_BODY);
        header_checked_ = false;
        enter(Phase::Reading);
        return true;
    }

    // A client that asked whether to send its body is told to go on at once (a body over the
    // limit was refused with the header); HTTP/1.0 has no interim answers.
    bool waits_for_continue(const http::request<http::string_body>& req) const {
        if (req.version() != 11 || !beast::iequals(req[http::field::expect], "100-continue")) return false;
        return parser_->chunked() || parser_->content_length().value_or(0) > 0;
    }

    void send_continue() {
        asio::async_write(socket_, asio::buffer(CONTINUE.data(), CONTINUE.size()),
                          [self = shared_from_this()](error_code ec, std::size_t) {
                              if (self->phase_ == Phase::Closed) return;
                              if (ec) return self->close();
                              self->serve();
                          });
    }

    void handle() {
        const auto& req = parser_->get();
        std::string text = answer_host_request(*server_.mp, req.target(), req.body(), MpClock::now());
        answer(http::status::ok, std::move(text), req.keep_alive(), req.method() == http::verb::head);
    }

    // Answers a request that cannot be served; the rest of its bytes are never read as a request.
    void refuse(http::status status) { answer(status, {}, false, false, true); }

    void answer(http::status status, std::string body, bool keep_alive, bool head_only, bool refused = false) {
        const unsigned version = parser_->is_header_done() ? parser_->get().version() : 11;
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
        http::async_write(socket_, res, [self = shared_from_this(), keep_alive, refused](error_code ec, std::size_t) {
            self->on_answered(ec, keep_alive, refused);
        });
    }

    void on_answered(error_code ec, bool keep_alive, bool refused) {
        if (phase_ == Phase::Closed) return;
        response_.reset();
        if (ec) return close();
        if (keep_alive) {
            // Answers to pipelined requests follow each other before the peer acknowledges
            // them; without this, each would wait for that acknowledgement.
            if (!no_delay_) socket_.set_option(tcp::no_delay(true), ec);
            no_delay_ = true;
            return serve();
        }
        // The answer ends the connection. Closing a socket with unread bytes resets it, and the
        // peer may lose the answer, so a peer still sending is read to its end (or the write
        // deadline) first. A peer that asked for the close sends nothing more.
        if (!refused && buffer_.size() == 0) return close();
        buffer_.clear();
        buffer_.shrink_to_fit();
        socket_.shutdown(tcp::socket::shutdown_send, ec);
        enter(Phase::Draining);
        read();
    }

    HostServer& server_;
    tcp::socket socket_;
    Phase phase_ = Phase::Idle;
    bool no_delay_ = false;
    bool header_checked_ = false;
    std::list<Connection*>::iterator place_;  // in the list of its phase
    std::list<Connection*>::iterator heard_;  // in the server's list by last byte
    Clock::time_point deadline_;
    beast::flat_buffer buffer_{MAX_BUFFERED};
    std::optional<http::request_parser<http::string_body>> parser_;
    std::optional<http::response<http::string_body>> response_;
};

}  // namespace

std::size_t connection_cap(std::size_t max_connections, std::size_t soft_limit, std::size_t open) {
    const std::size_t taken = HOST_DESCRIPTOR_RESERVE + open + 1;  // the newcomer's
    const std::size_t left = soft_limit > taken ? soft_limit - taken : 1;
    return std::max<std::size_t>(1, std::min(max_connections, left));
}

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
    armed_for.reset();
    deadline_timer.expires_at(deadline);  // cancels an earlier wait
    deadline_timer.async_wait([this](error_code ec) {
        if (!ec && !stopping) close_expired();
    });
    armed_for = deadline;  // only once the wait is pending: a failure above leaves it to resume()
}

void HostServer::watch_earliest() {
    std::optional<Clock::time_point> next;
    for (const std::list<Connection*>& list : phases)
        if (!list.empty() && (!next || list.front()->deadline() < *next)) next = list.front()->deadline();
    if (next) watch(*next);
}

void HostServer::close_expired() {
    armed_for.reset();
    const Clock::time_point now = Clock::now();
    for (std::list<Connection*>& list : phases)
        while (!list.empty() && list.front()->deadline() <= now) list.front()->close();
    watch_earliest();
}

bool HostServer::close_oldest() {
    for (Connection* c : heard) {
        if (!c->answering()) {
            c->close();
            return true;
        }
    }
    std::list<Connection*>& writing = members(Phase::Writing);
    if (writing.empty()) return false;
    writing.front()->close();
    return true;
}

void HostServer::close_everything() {
    error_code ignored;
    acceptor.close(ignored);
    retry_timer.cancel();
    deadline_timer.cancel();
    while (close_oldest()) {
    }
}

void HostServer::accept_next() {
    acceptor.async_accept([this, pending = PendingMark(accept_armed)](error_code ec, tcp::socket socket) mutable {
        pending.release();
        on_accept(ec, std::move(socket));
    });
}

void HostServer::on_accept(error_code ec, tcp::socket socket) {
    if (stopping) return;
    if (!ec) {
        if (connections() >= cap) close_oldest();
        try {
            std::make_shared<Connection>(*this, std::move(socket))->start();
        } catch (const std::bad_alloc&) {
            // This connection is lost (its socket closes with it); the deadlines of the others
            // are watched on and accepting goes on.
            watch_earliest();
        }
        return accept_next();
    }
    // Out of descriptors: the connection heard from longest ago gives its own up for the
    // one waiting. Closing connections cures no other shortage.
    if (system_error_is(ec, {EMFILE, ENFILE}) && close_oldest()) return accept_next();
    if (connection_failed_before_accept(ec)) return accept_next();
    pause_accepting();
}

// The listening socket stays; accepting again shortly instead of spinning on the same error.
void HostServer::pause_accepting() {
    retry_timer.expires_after(limits.accept_retry_pause);
    retry_timer.async_wait([this, pending = PendingMark(accept_armed)](error_code ec) mutable {
        pending.release();
        if (!ec && !stopping) accept_next();
    });
}

void HostServer::resume() {
    if (!accept_armed && !stopping) accept_next();
    watch_earliest();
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
    if (ec) {
        result.error = bind_error_text(ec);
        return result;
    }
    // Counted now that the listening socket and the io_context's own descriptors are open.
    server->cap = connection_cap(limits.max_connections, open_file_limit(), open_descriptor_count());
    result.server = std::move(server);
    return result;
}

void run_host_server(std::shared_ptr<HostServer> server, MultiplayerHandle mp) {
    block_sigpipe_in_this_thread();  // every send already avoids SIGPIPE; this keeps it so
    server->mp = mp.get();
    std::promise<void> let_go = std::move(server->let_go);
    for (;;) {
        try {
            server->resume();
            server->io.run();  // returns once stopped and every connection has ended
            if (server->stopping) break;
        } catch (...) {
            // A handler failed (out of memory, say): its connection is gone with it (and the
            // record marked broken if the lock was held). The others are served on once
            // accepting and the deadline timer are armed again.
        }
        // A run that ran out of work stays stopped until restarted; the pause keeps a lasting
        // shortage from spinning.
        server->io.restart();
        std::this_thread::sleep_for(server->limits.accept_retry_pause);
    }
    // Only a stopper ends the loop, and it holds the server while it waits: once told, it may
    // drop the last reference, and with it the listening socket and the io_context's own.
    server.reset();
    let_go.set_value();
}

void stop_host_server(HostServer& server) {
    server.stopping = true;
    asio::post(server.io, [&server] { server.close_everything(); });
    // Returning earlier would leave the host thread a server that its owner may free.
    constexpr std::chrono::minutes LIMIT(1);
    if (server.thread_let_go.wait_for(LIMIT) != std::future_status::ready) {
        std::fprintf(stderr, "stop_host_server: the host thread has not stopped after %d s\n",
                     static_cast<int>(std::chrono::seconds(LIMIT).count()));
        std::abort();
    }
}

}  // namespace thornmere
