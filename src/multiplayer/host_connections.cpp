// The host's HTTP transport: one event loop on the host server thread accepts and serves every
// connection asynchronously, so an idle or slow peer costs a socket and a small buffer, never a
// thread, and requests reach answer_host_request one at a time, in arrival order per connection.
#define BOOST_BEAST_USE_STD_STRING_VIEW 1

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>

#include <array>
#include <atomic>
#include <cerrno>
#include <condition_variable>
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

std::string bind_error_text(const error_code& ec) {
    if (ec.category() == boost::system::system_category()) return os_error_text(ec.value());
    return ec.message();
}

class Connection;

}  // namespace

class HostServer {
public:
    explicit HostServer(const HostLimits& l) : limits(l) {}

    void accept_next();
    // Closes the connection idle the longest, or, with none idle, the busy one that began first.
    bool close_oldest();
    void close_everything();
    const std::string& date();

    HostLimits limits;
    SharedMultiplayer* mp = nullptr;
    std::atomic<bool> stopping{false};
    // Connections waiting for a request, and the others; each list oldest first.
    std::list<Connection*> idle, busy;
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
};

namespace {

class Connection : public std::enable_shared_from_this<Connection> {
public:
    Connection(HostServer& server, tcp::socket socket) : server_(server), socket_(std::move(socket)), timer_(server.io) {
        place_ = server_.busy.insert(server_.busy.end(), this);
    }
    ~Connection() { unlink(); }

    void start() { wait_for_request(); }

    void close() {
        if (phase_ == Phase::Closed) return;
        unlink();
        phase_ = Phase::Closed;
        error_code ignored;
        timer_.cancel();
        socket_.close(ignored);
    }

private:
    enum class Phase { Idle, Reading, Writing, Lingering, Closed };

    void unlink() {
        if (phase_ == Phase::Closed) return;
        (phase_ == Phase::Idle ? server_.idle : server_.busy).erase(place_);
    }

    void enter(Phase next) {
        std::list<Connection*>& from = phase_ == Phase::Idle ? server_.idle : server_.busy;
        std::list<Connection*>& to = next == Phase::Idle ? server_.idle : server_.busy;
        // Each move puts the connection last: the lists stay ordered by when it entered them.
        to.splice(to.end(), from, place_);
        phase_ = next;
    }

    // One deadline for the whole step that follows; the connection is closed when it passes.
    void arm(std::chrono::milliseconds limit) {
        timer_.expires_after(limit);
        timer_.async_wait([self = shared_from_this()](error_code ec) {
            // A re-armed timer cancels the old wait; a wait that completed just before the
            // re-arming still finds the new expiry in the future.
            if (!ec && self->timer_.expiry() <= Clock::now()) self->close();
        });
    }

    void wait_for_request() {
        parser_.reset();
        response_.reset();
        if (buffer_.size() > 0) return read_request();  // a pipelined request is already here
        buffer_.clear();
        buffer_.shrink_to_fit();  // an idle connection keeps no buffer
        enter(Phase::Idle);
        error_code ec;
        if (socket_.available(ec) > 0) return read_request();
        arm(server_.limits.idle_timeout);
        socket_.async_wait(tcp::socket::wait_read, [self = shared_from_this()](error_code ec) {
            if (self->phase_ == Phase::Closed) return;
            if (ec) return self->close();
            self->read_request();
        });
    }

    void read_request() {
        enter(Phase::Reading);
        parser_.emplace();
        parser_->header_limit(static_cast<std::uint32_t>(MAX_REQUEST_HEADER));
        parser_->body_limit(MAX_COMMAND_BODY);
        arm(server_.limits.request_deadline);
        http::async_read(socket_, buffer_, *parser_, [self = shared_from_this()](error_code ec, std::size_t) {
            self->on_request(ec);
        });
    }

    void on_request(error_code ec) {
        if (phase_ == Phase::Closed) return;  // the deadline passed first
        if (ec == http::error::end_of_stream) return close();  // the peer left between requests
        if (ec == http::error::body_limit) return refuse(http::status::payload_too_large);
        if (ec == http::error::header_limit) return refuse(http::status::request_header_fields_too_large);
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
        response_.emplace(status, version == 10 ? 10 : 11);
        http::response<http::string_body>& res = *response_;
        res.set(http::field::date, server_.date());
        res.set(http::field::server, SERVER_NAME);
        res.set(http::field::content_type, CONTENT_TYPE);
        res.body() = std::move(body);
        res.prepare_payload();
        res.keep_alive(keep_alive);
        parser_.reset();

        enter(Phase::Writing);
        arm(server_.limits.write_deadline);
        auto done = [self = shared_from_this(), keep_alive, refused](error_code ec, std::size_t) {
            self->on_answered(ec, keep_alive, refused);
        };
        if (head_only) {
            serializer_.emplace(res);
            http::async_write_header(socket_, *serializer_, std::move(done));
        } else {
            http::async_write(socket_, res, std::move(done));
        }
    }

    void on_answered(error_code ec, bool keep_alive, bool refused) {
        if (phase_ == Phase::Closed) return;
        serializer_.reset();
        response_.reset();
        if (ec) return close();
        if (keep_alive) return wait_for_request();
        // The answer ends the connection. Closing a socket with unread bytes resets it, and the
        // peer may lose the answer, so a peer still sending is read to its end (or the write
        // deadline) first; one that sent nothing more is closed at once.
        error_code ignored;
        socket_.shutdown(tcp::socket::shutdown_send, ignored);
        buffer_.clear();
        if (!refused && socket_.available(ignored) == 0) return close();
        enter(Phase::Lingering);
        arm(server_.limits.write_deadline);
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
    tcp::socket socket_;
    asio::steady_timer timer_;
    Phase phase_ = Phase::Reading;  // in `busy` until it starts
    std::list<Connection*>::iterator place_;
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

bool HostServer::close_oldest() {
    std::list<Connection*>& from = idle.empty() ? busy : idle;
    if (from.empty()) return false;
    from.front()->close();
    return true;
}

void HostServer::close_everything() {
    error_code ignored;
    acceptor.close(ignored);
    retry_timer.cancel();
    while (close_oldest()) {
    }
}

void HostServer::accept_next() {
    if (stopping) return;
    acceptor.async_accept([this](error_code ec, tcp::socket socket) {
        if (stopping) return;
        if (ec) {
            // Out of descriptors: the oldest connection gives its own up for the one waiting.
            if (out_of_descriptors(ec) && close_oldest()) return accept_next();
            // Nothing to give up, or another failure: the listening socket stays; try again
            // shortly instead of spinning on the same error.
            retry_timer.expires_after(limits.accept_retry_pause);
            retry_timer.async_wait([this](error_code wait_ec) {
                if (!wait_ec) accept_next();
            });
            return;
        }
        error_code ignored;
        socket.set_option(tcp::no_delay(true), ignored);
        if (idle.size() + busy.size() >= limits.max_connections) close_oldest();
        std::make_shared<Connection>(*this, std::move(socket))->start();
        accept_next();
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
    server->accept_next();
    for (;;) {
        try {
            server->io.run();  // returns once stopped and every connection has ended
            break;
        } catch (...) {
            // A handler failed (its connection is gone with it; under the lock it also marked
            // the record broken); the others are served on.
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
