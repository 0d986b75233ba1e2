#include "tls/http2_connection.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <charconv>
#include <map>
#include <utility>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <nghttp2/nghttp2.h>

#include "core/connection_lanes.hpp"
#include "core/text.hpp"
#include "tls/http2_budget.hpp"
#include "web/file_body.hpp"

namespace quolix::tls {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace detail = web::connection_detail;
using Clock = std::chrono::steady_clock;
using detail::as_result;
using TlsStream = beast::ssl_stream<beast::tcp_stream>;

// What a request may send before its route has decided its body limit: the window every stream
// starts with. Once the route allows the body, the stream's window grows up to `grown_window`.
constexpr std::int32_t first_window = 16'384;
constexpr std::int32_t grown_window = 1'048'576;
// Bytes of the connection as a whole are taken at once: the streams' windows bound what is held.
constexpr std::int32_t connection_window = 4 * 1'048'576;
// How much of the rest of a body is still taken, and dropped, after its request was answered
// early: a client that sends a little more ends its request cleanly; beyond it the stream is reset.
constexpr std::size_t drain_allowance = 65'536;
// How much of an event stream may wait unsent before the stream's function waits for the client.
constexpr std::size_t event_backlog = 65'536;
// What is gathered from the session into one write.
constexpr std::size_t write_batch = 65'536;
// What an answer being made counts as until its handler has made it: its size is known only then.
// Handlers beyond a connection's first run only when their answers find this much room, so that
// however many connections make answers at once, what they make stays near the budgets.
constexpr std::size_t answer_in_making = 1'048'576;
// What an open stream holds beside its bytes: its state here and in the session, its request and
// the coroutine that answers it. Streams whose small answers are never read hold little else.
constexpr std::size_t stream_upkeep = 8'192;
// How often a stream waiting for room in the budgets looks again: other connections free room
// without a word to this one.
constexpr std::chrono::milliseconds budget_poll{20};

bool is_connection_header(std::string_view name) {
    return detail::is_framing_header(name) || web::equal_ignoring_case(name, "keep-alive") ||
           web::equal_ignoring_case(name, "proxy-connection") || web::equal_ignoring_case(name, "upgrade");
}

// A timer that is only ever woken: waits end when it is cancelled.
struct Bell {
    explicit Bell(const asio::any_io_executor& executor) : timer(executor, Clock::time_point::max()) {}
    void ring() { timer.cancel(); }
    Task<void> wait() { co_await timer.async_wait(as_result); }
    asio::steady_timer timer;
};

// One request and its answer.
struct Stream {
    Stream(std::int32_t id, const asio::any_io_executor& executor)
        : id(id), begun(Clock::now()), deadline(executor), gone_bell(executor) {}

    std::int32_t id;
    Clock::time_point begun;
    // The header block as it arrives.
    std::string method, path, authority;
    web::HeaderList headers;
    std::size_t header_bytes = 0;
    bool header_too_large = false;
    bool headers_done = false;
    // The body: held without being let in until the route has decided its limit.
    std::string body;
    std::uint64_t received = 0;
    std::size_t unconsumed = 0;  // arrived, but the stream's window not yet reopened for it
    bool body_done = false;
    bool body_let_in = false;
    std::size_t body_limit = 0;
    // What the stream was let to send in all: its declared length, else its route's limit.
    std::size_t reserved = 0;
    bool over_limit = false;
    // The answer: what waits to be sent, and whether more may follow.
    bool answered = false;
    bool reset_after_answer = false;
    bool draining = false;
    std::size_t drained = 0;
    std::string out;
    std::size_t out_sent = 0;
    bool out_done = false;
    // The file the answer is, when it is one: its pieces come one after the other in the same
    // storage. Where its next piece begins.
    std::shared_ptr<const web::FileBody> file;
    std::uint64_t file_offset = 0;
    bool reading_piece = false;  // the stream's writer reads the next piece from the disk now
    Clock::time_point last_progress;
    // Its handler runs: its answer is not made yet.
    bool making = false;
    // Closed by the session (answered, reset, or the connection ended).
    bool closed = false;
    // Refused as not begun for want of room: what it sends is dropped and it holds nothing.
    bool refused = false;
    // What the connection counts this stream as holding: its header, its body or what it was let
    // to send (whichever is more), its unsent answer and the answer its handler is making.
    std::size_t charged = 0;
    // Whether its answer still counts against the streams a client may have open.
    bool counted = false;
    // What its answer waits for its client to do, while it waits on nothing else.
    std::optional<web::WaitingFor> on_client;
    // Waits with a time limit; one waiter at a time.
    asio::steady_timer deadline;
    // Woken when the stream closes.
    Bell gone_bell;

    std::size_t unsent() const { return out.size() - out_sent; }
    void wake() {
        deadline.cancel();
        gone_bell.ring();
    }
};

class Http2Connection {
public:
    Http2Connection(TlsStream& stream, const web::Router& router, web::PeerInfo peer, web::ConnectionTimes times,
                    web::Seats::Seat* seat)
        : stream_(stream), router_(router), peer_(std::move(peer)), times_(times), seat_(seat),
          executor_(stream.get_executor()), handlers_(beside_strand(executor_)), writer_bell_(executor_),
          watch_timer_(executor_),
          done_bell_(executor_), handler_bell_(executor_), quiet_since_(Clock::now()) {}

    ~Http2Connection() {
        if (session_) nghttp2_session_del(session_);
        change_http2_process_held(-static_cast<std::int64_t>(extra_));
    }

    Task<void> run() {
        using namespace asio::experimental::awaitable_operators;
        // Until its first request has arrived, the connection waits for it.
        refresh_waiting();
        if (!start_session()) co_return;
        // The connection's own watch keeps the time limits from here on.
        beast::get_lowest_layer(stream_).expires_never();
        co_await (reading() && writing() && watching());
        end();
        refresh_waiting();  // from here on the connection only ends
        for (auto& [id, stream] : streams_) {
            stream->closed = true;
            recharge(*stream);
            stream->wake();
        }
        handler_bell_.ring();
        // The answers still being made refer to this connection: wait until each has noticed.
        while (live_ > 0) co_await done_bell_.wait();
    }

private:
    // ---- the session and its callbacks ----

    bool start_session() {
        nghttp2_session_callbacks* callbacks = nullptr;
        if (nghttp2_session_callbacks_new(&callbacks) != 0) return false;
        nghttp2_session_callbacks_set_on_begin_headers_callback(callbacks, on_begin_headers);
        nghttp2_session_callbacks_set_on_header_callback(callbacks, on_header);
        nghttp2_session_callbacks_set_on_frame_recv_callback(callbacks, on_frame_recv);
        nghttp2_session_callbacks_set_on_data_chunk_recv_callback(callbacks, on_data_chunk_recv);
        nghttp2_session_callbacks_set_on_frame_send_callback(callbacks, on_frame_send);
        nghttp2_session_callbacks_set_on_stream_close_callback(callbacks, on_stream_close);
        nghttp2_option* options = nullptr;
        if (nghttp2_option_new(&options) != 0) {
            nghttp2_session_callbacks_del(callbacks);
            return false;
        }
        // Windows are reopened by hand, so that nothing more than a stream's window arrives
        // before its route has looked at the request.
        nghttp2_option_set_no_auto_window_update(options, 1);
        const int made = nghttp2_session_server_new2(&session_, callbacks, this, options);
        nghttp2_option_del(options);
        nghttp2_session_callbacks_del(callbacks);
        if (made != 0) {
            session_ = nullptr;
            return false;
        }
        const std::array<nghttp2_settings_entry, 3> settings{{
            {NGHTTP2_SETTINGS_MAX_CONCURRENT_STREAMS, http2_max_streams},
            {NGHTTP2_SETTINGS_MAX_HEADER_LIST_SIZE, static_cast<std::uint32_t>(detail::header_limit)},
            {NGHTTP2_SETTINGS_INITIAL_WINDOW_SIZE, first_window},
        }};
        return nghttp2_submit_settings(session_, NGHTTP2_FLAG_NONE, settings.data(), settings.size()) == 0 &&
               nghttp2_session_set_local_window_size(session_, NGHTTP2_FLAG_NONE, 0, connection_window) == 0;
    }

    static Http2Connection& self(void* user_data) { return *static_cast<Http2Connection*>(user_data); }

    Stream* find(std::int32_t id) {
        const auto found = streams_.find(id);
        return found == streams_.end() ? nullptr : found->second.get();
    }

    static int on_begin_headers(nghttp2_session*, const nghttp2_frame* frame, void* user_data) {
        if (frame->hd.type != NGHTTP2_HEADERS || frame->headers.cat != NGHTTP2_HCAT_REQUEST) return 0;
        Http2Connection& c = self(user_data);
        c.streams_[frame->hd.stream_id] = std::make_shared<Stream>(frame->hd.stream_id, c.executor_);
        c.watch_timer_.cancel();
        return 0;
    }

    static int on_header(nghttp2_session*, const nghttp2_frame* frame, const std::uint8_t* name_bytes,
                         std::size_t name_length, const std::uint8_t* value_bytes, std::size_t value_length,
                         std::uint8_t, void* user_data) {
        Stream* s = self(user_data).find(frame->hd.stream_id);
        if (!s || s->headers_done) return 0;  // trailers carry nothing a handler reads
        s->header_bytes += name_length + value_length + 32;
        if (s->header_bytes > detail::header_limit) s->header_too_large = true;
        if (s->header_too_large) return 0;
        const std::string_view name(reinterpret_cast<const char*>(name_bytes), name_length);
        std::string value(reinterpret_cast<const char*>(value_bytes), value_length);
        if (name == ":method") s->method = std::move(value);
        else if (name == ":path") s->path = std::move(value);
        else if (name == ":authority") s->authority = std::move(value);
        else if (!name.starts_with(':')) s->headers.add(std::string(name), std::move(value));
        return 0;
    }

    static int on_frame_recv(nghttp2_session* session, const nghttp2_frame* frame, void* user_data) {
        Http2Connection& c = self(user_data);
        Stream* s = c.find(frame->hd.stream_id);
        if (!s) return 0;
        const bool ends_stream = (frame->hd.flags & NGHTTP2_FLAG_END_STREAM) != 0;
        if (frame->hd.type == NGHTTP2_HEADERS && !s->headers_done) {
            s->headers_done = true;
            // A request has arrived whole: the connection is under way until its last such ends.
            c.refresh_waiting();
            s->body_done = ends_stream;
            c.watch_timer_.cancel();
            // Answers still being made count, whether or not their client reset them: a client
            // cannot start more than this many handlers by resetting streams.
            if (c.busy_ >= http2_max_streams) {
                s->over_limit = true;  // what it still sends is dropped
                nghttp2_submit_rst_stream(session, NGHTTP2_FLAG_NONE, s->id, NGHTTP2_REFUSED_STREAM);
                return 0;
            }
            // Its header is held from here on: a stream the budgets cannot take is refused at once.
            if (!c.take(*s, holding(*s))) return 0;
            c.start_answer(c.streams_[s->id]);
            return 0;
        }
        if ((frame->hd.type == NGHTTP2_DATA || frame->hd.type == NGHTTP2_HEADERS) && ends_stream) {
            s->body_done = true;
            s->deadline.cancel();
        }
        return 0;
    }

    static int on_data_chunk_recv(nghttp2_session* session, std::uint8_t, std::int32_t stream_id,
                                  const std::uint8_t* data, std::size_t length, void* user_data) {
        Http2Connection& c = self(user_data);
        nghttp2_session_consume_connection(session, length);
        Stream* s = c.find(stream_id);
        if (!s) return 0;
        s->received += length;
        if (s->draining) {
            nghttp2_session_consume_stream(session, stream_id, length);
            c.drain(*s, length);
            return 0;
        }
        if (s->over_limit || s->answered || s->refused) {
            s->unconsumed += length;  // dropped; the stream's window stays shut
            return 0;
        }
        // What arrives before the route has let the body in is held too, and counts: a stream
        // whose early bytes the budgets cannot take is refused, its handler not begun.
        if (!s->body_let_in && !c.take(*s, holding(*s) + length)) return 0;
        if (s->body_let_in && s->body.size() + length > s->body_limit) {
            s->over_limit = true;
            std::string().swap(s->body);
            c.recharge(*s);
            s->deadline.cancel();
            return 0;
        }
        s->body.append(reinterpret_cast<const char*>(data), length);
        c.recharge(*s);
        if (s->body_let_in) nghttp2_session_consume_stream(session, stream_id, length);
        else s->unconsumed += length;
        s->deadline.cancel();  // the body's time limit moves on with what arrived
        return 0;
    }

    static int on_frame_send(nghttp2_session* session, const nghttp2_frame* frame, void* user_data) {
        Http2Connection& c = self(user_data);
        Stream* s = c.find(frame->hd.stream_id);
        if (!s) return 0;
        if ((frame->hd.flags & NGHTTP2_FLAG_END_STREAM) && s->reset_after_answer && !s->body_done) {
            // The answer is complete and the rest of the request is not wanted: a little more is
            // taken and dropped, so that a client that is nearly done ends its request cleanly.
            s->draining = true;
            nghttp2_session_consume_stream(session, s->id, s->unconsumed);
            c.drain(*s, std::exchange(s->unconsumed, 0));
        }
        return 0;
    }

    // Counts what a stream answered early still sent; past the allowance, the stream is reset.
    void drain(Stream& s, std::size_t length) {
        s.drained += length;
        if (s.drained > drain_allowance && s.draining && !s.closed) {
            s.draining = false;
            nghttp2_submit_rst_stream(session_, NGHTTP2_FLAG_NONE, s.id, NGHTTP2_NO_ERROR);
        }
    }

    static int on_stream_close(nghttp2_session*, std::int32_t stream_id, std::uint32_t, void* user_data) {
        Http2Connection& c = self(user_data);
        const auto found = c.streams_.find(stream_id);
        if (found == c.streams_.end()) return 0;
        Stream& s = *found->second;
        // A stream whose whole answer went out is over for the client, which may open the next
        // one at once, before the answer's coroutine has noticed.
        if (s.answered && s.out_done && s.unsent() == 0) c.release(s);
        s.closed = true;
        c.recharge(s);
        s.wake();
        c.handler_bell_.ring();
        c.streams_.erase(found);
        c.refresh_waiting();
        if (c.streams_.empty()) c.quiet_since_ = Clock::now();
        c.watch_timer_.cancel();
        return 0;
    }

    static ssize_t read_answer(nghttp2_session*, std::int32_t stream_id, std::uint8_t* buffer, std::size_t length,
                               std::uint32_t* flags, nghttp2_data_source*, void* user_data) {
        Http2Connection& c = self(user_data);
        Stream* s = c.find(stream_id);
        if (!s) return NGHTTP2_ERR_TEMPORAL_CALLBACK_FAILURE;
        if (s->unsent() == 0 && s->file && !s->out_done) take_cached_piece(*s);
        const std::size_t taken = std::min(length, s->unsent());
        std::memcpy(buffer, s->out.data() + s->out_sent, taken);
        s->out_sent += taken;
        bool refilled = false;
        if (s->unsent() == 0) {
            // A file's piece keeps its storage for the next piece (the download's room); other
            // answers give theirs back.
            if (s->file) {
                s->out.clear();
            } else {
                std::string().swap(s->out);
            }
            s->out_sent = 0;
            // A file's next piece that the page cache holds is taken here at once, in the piece's
            // storage; one that must wait for the disk is the stream's writer's (send_file).
            if (s->file && !s->out_done && take_cached_piece(*s)) {
                refilled = true;
            } else if (s->out_done) {
                *flags |= NGHTTP2_DATA_FLAG_EOF;
            } else if (taken == 0) {
                return NGHTTP2_ERR_DEFERRED;
            }
        }
        c.recharge(*s);
        s->last_progress = Clock::now();
        // A writer waiting for room goes on once there is some: a file's next piece once this
        // one is taken whole (unless it was taken here), events once their backlog is under its
        // room. Waking it for every frame would only have it look and wait again; its time
        // limit, moved on by the progress, it finds when its timer ends.
        if ((s->unsent() == 0 && !refilled) || (!s->file && s->unsent() <= event_backlog)) {
            s->deadline.cancel();
        }
        return static_cast<ssize_t>(taken);
    }

    // Takes the next piece of the file the stream answers with into its storage when the page
    // cache holds all of it; false when it must be read from the disk.
    static bool take_cached_piece(Stream& s) {
        if (s.reading_piece || s.file_offset >= s.file->size) return false;
        if (!web::read_cached_file_piece(*s.file, s.file_offset, s.out)) {
            s.out.clear();
            return false;
        }
        s.file_offset += s.out.size();
        s.out_sent = 0;
        s.out_done = s.file_offset >= s.file->size;
        return true;
    }

    // ---- what the connection waits for ----

    // Marks the connection waiting on its client while it does nothing but wait on it: for a
    // request when none is under way, else while every request under way waits on its client (for
    // the rest of its body, or to take its answer). One whose handler runs, or whose live stream
    // waits for its next event, keeps the connection busy.
    void refresh_waiting() {
        std::optional<web::WaitingFor> want;
        if (!closing_) {
            std::size_t under_way = 0;
            std::size_t on_client = 0;
            bool for_body = false;
            for (const auto& [id, stream] : streams_) {
                if (!stream->headers_done || stream->closed) continue;
                ++under_way;
                if (!stream->on_client) continue;
                ++on_client;
                for_body = for_body || *stream->on_client == web::WaitingFor::body;
            }
            if (under_way == 0) want = web::WaitingFor::header;
            else if (on_client == under_way) want = for_body ? web::WaitingFor::body : web::WaitingFor::reader;
        }
        if (want == waiting_for_) return;
        waiting_.reset();
        waiting_for_ = want;
        if (want) waiting_.emplace(seat_, *want);
    }

    // A stream's answer waits on its client while it lives.
    class OnClient {
    public:
        OnClient(Http2Connection& connection, Stream& stream, web::WaitingFor what) : c_(connection), s_(stream) {
            s_.on_client = what;
            c_.refresh_waiting();
        }
        OnClient(const OnClient&) = delete;
        OnClient& operator=(const OnClient&) = delete;
        ~OnClient() {
            s_.on_client.reset();
            c_.refresh_waiting();
        }

    private:
        Http2Connection& c_;
        Stream& s_;
    };

    // ---- what the connection holds ----

    // What a stream holds now: its upkeep and header, its body or what it was let to send
    // (whichever is more), its unsent answer, and room for the answer its handler is making;
    // nothing once it is closed or refused.
    static std::size_t holding(const Stream& s) {
        if (s.closed || s.refused || !s.headers_done) return 0;
        return stream_upkeep + std::min(s.header_bytes, detail::header_limit) + std::max(s.reserved, s.body.size()) +
               s.unsent() + (s.making ? answer_in_making : 0);
    }

    // What the connection would hold beyond its largest stream were `s` charged `charge`.
    std::size_t extra_with(const Stream& s, std::size_t charge) const {
        std::size_t largest = charge;
        for (const auto& [id, other] : streams_) {
            if (other.get() != &s) largest = std::max(largest, other->charged);
        }
        return held_ - s.charged + charge - largest;
    }

    // Charges the stream what it holds now, and the process what the connection holds beyond its
    // largest stream.
    void recharge(Stream& s) {
        const std::size_t charge = holding(s);
        if (charge == s.charged) return;
        const std::size_t extra = extra_with(s, charge);
        held_ = held_ - s.charged + charge;
        s.charged = charge;
        change_http2_process_held(static_cast<std::int64_t>(extra) - static_cast<std::int64_t>(extra_));
        extra_ = extra;
    }

    // Whether the stream may be charged `charge`: what the connection holds beyond its largest
    // stream does not grow, or stays within the connection's budget and the process's.
    bool affords(const Stream& s, std::size_t charge) const {
        const std::size_t extra = extra_with(s, charge);
        if (extra <= extra_) return true;
        return extra <= http2_connection_budget && fits_process(extra);
    }

    // Whether the process's budget holds the other connections' share and `extra` for this one.
    bool fits_process(std::size_t extra) const {
        const std::size_t others = http2_process_held() - std::min(http2_process_held(), extra_);
        return others + extra <= http2_process_budget;
    }

    // Charges a stream whose handler has not begun `charge` for its header and what arrived of
    // its body, when the process's budget takes it; otherwise refuses it as not begun and drops
    // what it holds. False when refused. A connection's own budget is left to what its handlers
    // and bodies wait for: a client that reads its answers at once may have its budget filled by
    // answers on their way out while it opens the next stream, and is not refused for it.
    bool take(Stream& s, std::size_t charge) {
        const std::size_t extra = extra_with(s, charge);
        if (charge <= s.charged || extra <= extra_ || fits_process(extra)) {
            recharge(s);
            return true;
        }
        s.refused = true;
        s.over_limit = true;
        std::string().swap(s.body);
        s.headers = {};
        recharge(s);
        nghttp2_submit_rst_stream(session_, NGHTTP2_FLAG_NONE, s.id, NGHTTP2_REFUSED_STREAM);
        s.wake();
        wake_writer();
        return false;
    }

    // The stream's answer no longer counts against the streams a client may have open.
    void release(Stream& s) {
        if (!s.counted) return;
        s.counted = false;
        --busy_;
    }

    // ---- the connection's three loops ----

    void wake_writer() { writer_bell_.ring(); }

    // Ends the connection: pending reads and writes are cancelled.
    void end() {
        if (closing_) return;
        closing_ = true;
        boost::system::error_code ignored;
        beast::get_lowest_layer(stream_).socket().cancel(ignored);
        writer_bell_.ring();
        watch_timer_.cancel();
    }

    Task<void> reading() {
        std::array<std::uint8_t, 16'384> buffer;
        while (!closing_) {
            auto [error, read] = co_await stream_.async_read_some(asio::buffer(buffer), as_result);
            if (error) {
                end();  // the client left or the connection broke
                co_return;
            }
            const ssize_t used = nghttp2_session_mem_recv(session_, buffer.data(), read);
            wake_writer();
            // A client that broke the protocol is sent GOAWAY by the writer, which then ends.
            if (used < 0 || !nghttp2_session_want_read(session_)) co_return;
        }
    }

    Task<void> writing() {
        // The session finishes a frame it gave out (a stream its last frame ends is closed) only
        // when it is asked for the next one. So a full batch takes one frame more and carries it
        // into the next batch: no frame is written before the session has finished it, and a
        // client that opens a stream as soon as it sees another end is never told there are too
        // many.
        std::vector<std::uint8_t> batch;
        std::vector<std::uint8_t> carried;
        while (!closing_) {
            batch.clear();
            batch.swap(carried);
            for (;;) {
                const std::uint8_t* data = nullptr;
                const ssize_t length = nghttp2_session_mem_send(session_, &data);
                if (length <= 0) break;
                if (batch.size() >= write_batch) {
                    carried.assign(data, data + length);
                    break;
                }
                batch.insert(batch.end(), data, data + length);
            }
            if (batch.empty()) {
                if (!nghttp2_session_want_read(session_) && !nghttp2_session_want_write(session_)) break;
                co_await writer_bell_.wait();
                continue;
            }
            writing_since_ = Clock::now();
            // The watch looks at the write under way whenever it wakes: it is woken early only
            // when it sleeps past this write's limit, not for every batch.
            if (watch_timer_.expiry() > *writing_since_ + times_.write) watch_timer_.cancel();
            auto [error, written] = co_await asio::async_write(stream_, asio::buffer(batch), as_result);
            writing_since_.reset();
            if (error) break;
        }
        end();
    }

    // Ends a connection whose write takes too long or whose header block never ends, and says
    // GOAWAY to one that has had no request open for the read limit.
    Task<void> watching() {
        while (!closing_) {
            const Clock::time_point now = Clock::now();
            Clock::time_point next = Clock::time_point::max();
            if (writing_since_) {
                const auto limit = *writing_since_ + times_.write;
                if (now >= limit) {
                    end();
                    co_return;
                }
                next = std::min(next, limit);
            }
            for (const auto& [id, s] : streams_) {
                if (s->headers_done) continue;
                const auto limit = s->begun + times_.read;
                if (now >= limit) {
                    end();
                    co_return;
                }
                next = std::min(next, limit);
            }
            if (streams_.empty() && !said_goaway_) {
                const auto limit = quiet_since_ + times_.read;
                if (now >= limit) {
                    said_goaway_ = true;
                    nghttp2_session_terminate_session(session_, NGHTTP2_NO_ERROR);
                    wake_writer();
                } else {
                    next = std::min(next, limit);
                }
            }
            watch_timer_.expires_at(next);
            co_await watch_timer_.async_wait(as_result);
        }
    }

    // ---- one request ----

    // The executor the connection's strand runs on: the guards and handlers of its streams run
    // there, side by side on the runtime's threads, while everything that touches the session
    // stays on the strand. A lane is one thread, so on a lane they run on the lanes' shared
    // threads instead: the streams of one connection still answer side by side.
    static asio::any_io_executor beside_strand(const asio::any_io_executor& executor) {
        if (const ConnectionLanes* lanes = connection_lanes()) return lanes->shared();
        if (const auto* strand = executor.target<asio::strand<asio::any_io_executor>>()) {
            return strand->get_inner_executor();
        }
        return executor;
    }

    // Runs `work` off the strand and resumes on it with the result.
    template <class T>
    Task<T> beside(Task<T> work) {
        return asio::co_spawn(handlers_, after_post(std::move(work)), asio::use_awaitable);
    }

    // co_spawn starts its coroutine at once on the calling thread when that thread runs the
    // target executor already, which the strand's thread does: the post leaves the strand first,
    // so a handler that keeps its thread busy never holds the connection's other streams.
    template <class T>
    static Task<T> after_post(Task<T> work) {
        co_await asio::post(asio::use_awaitable);
        co_return co_await std::move(work);
    }

    void start_answer(std::shared_ptr<Stream> s) {
        ++live_;
        ++busy_;
        s->counted = true;
        asio::co_spawn(executor_, answer(s), [this, s](std::exception_ptr failure) {
            if (failure) {
                try {
                    std::rethrow_exception(failure);
                } catch (const std::exception& e) {
                    web::report_handler_failure(e.what());
                }
            }
            release(*s);
            --live_;
            done_bell_.ring();
        });
    }

    bool gone(const Stream& s) const { return s.closed || s.refused || closing_; }

    // Waits until `done` holds, the stream is gone, or `limit` passes; false when the limit passed.
    template <class Done, class Limit>
    Task<bool> wait_for(Stream& s, Done done, Limit limit) {
        while (!done() && !gone(s)) {
            const Clock::time_point until = limit();
            if (Clock::now() >= until) co_return false;
            s.deadline.expires_at(until);
            co_await s.deadline.async_wait(as_result);
        }
        co_return true;
    }

    // Waits until `room` holds; false when `until` passed first or the stream is gone.
    template <class Room>
    Task<bool> wait_for_room(Stream& s, Room room, Clock::time_point until) {
        while (!room()) {
            if (gone(s) || Clock::now() >= until) co_return false;
            s.deadline.expires_at(std::min(until, Clock::now() + budget_poll));
            co_await s.deadline.async_wait(as_result);
        }
        co_return !gone(s);
    }

    void reset(Stream& s, std::uint32_t code) {
        if (gone(s)) return;
        nghttp2_submit_rst_stream(session_, NGHTTP2_FLAG_NONE, s.id, code);
        wake_writer();
    }

    // Waits until what was put out on the stream has been sent; a client that takes none of it
    // for the write limit has its stream reset.
    Task<void> flush(Stream& s) {
        const OnClient on_client(*this, s, web::WaitingFor::reader);
        const bool sent = co_await wait_for(s, [&] { return s.unsent() == 0 && s.out_done && s.closed; },
                                            [&] { return s.last_progress + times_.write; });
        if (!sent) reset(s, NGHTTP2_CANCEL);
    }

    // Submits the header of the answer and, when it has one, its body; the router's layers
    // applied first.
    bool submit(Stream& s, web::Response& response, bool head_only, bool events) {
        if (gone(s)) return false;
        std::string().swap(s.body);
        s.reserved = 0;
        recharge(s);
        router_.finish(response);
        const bool with_body = web::connection_detail::status_has_body(response.status);
        std::vector<std::pair<std::string, std::string>> lines;
        lines.emplace_back(":status", std::to_string(response.status));
        for (const auto& [name, value] : response.headers) {
            if (is_connection_header(name)) continue;
            lines.emplace_back(to_lower_ascii(name), value);
        }
        const std::uint64_t length = response.is_file() ? response.file->size : response.body.size();
        if (with_body && !events) lines.emplace_back("content-length", std::to_string(length));
        std::vector<nghttp2_nv> fields;
        for (auto& [name, value] : lines) {
            fields.push_back({reinterpret_cast<std::uint8_t*>(name.data()), reinterpret_cast<std::uint8_t*>(value.data()),
                              name.size(), value.size(), NGHTTP2_NV_FLAG_NONE});
        }
        s.answered = true;
        s.reset_after_answer = !s.body_done;
        s.last_progress = Clock::now();
        nghttp2_data_provider provider{};
        provider.read_callback = read_answer;
        const bool sends_body = with_body && !head_only;
        if (sends_body) {
            // A file's pieces follow as its client takes them.
            s.out = events ? std::string() : std::move(response.body);
            s.out_sent = 0;
            s.out_done = !events && length == s.out.size();
        } else {
            s.out_done = true;
        }
        s.making = false;  // the answer is made: it counts as what it holds
        recharge(s);
        const int submitted =
            nghttp2_submit_response(session_, s.id, fields.data(), fields.size(), sends_body ? &provider : nullptr);
        wake_writer();
        if (submitted != 0) reset(s, NGHTTP2_INTERNAL_ERROR);
        return submitted == 0;
    }

    Task<void> respond(Stream& s, web::Response response, bool head_only) {
        const std::shared_ptr<const web::FileBody> file = response.file;
        if (!submit(s, response, head_only, false)) co_return;
        if (file && !head_only) co_return co_await send_file(s, file);
        co_await flush(s);
    }

    // Puts a file out on the stream one piece at a time, each once the one before it has been
    // sent (one piece in the file's room at a time), and waits until the last has been; a client
    // that takes none of a piece for the write limit, or a file that cannot be read to the length
    // the answer said, has its stream reset.
    Task<void> send_file(Stream& s, std::shared_ptr<const web::FileBody> file) {
        const auto piece = std::make_shared<web::FilePiece>();
        s.file = file;
        s.file_offset = 0;
        // The writer takes each piece the page cache holds itself, as it sends the one before;
        // this reads the pieces it cannot.
        while (s.file_offset < file->size) {
            bool sent = false;
            {
                const OnClient on_client(*this, s, web::WaitingFor::reader);
                sent = co_await wait_for(s, [&] { return s.unsent() == 0; },
                                         [&] { return s.last_progress + times_.write; });
            }
            if (gone(s)) co_return;
            if (!sent) co_return reset(s, NGHTTP2_CANCEL);
            if (s.file_offset >= file->size) break;
            // The piece before is sent: its storage takes the next.
            piece->bytes.swap(s.out);
            const std::uint64_t offset = s.file_offset;
            s.reading_piece = true;
            const Status read = co_await web::read_file_piece(file, offset, piece);
            s.reading_piece = false;
            if (gone(s)) co_return;
            if (!read) co_return reset(s, NGHTTP2_INTERNAL_ERROR);
            s.file_offset = offset + piece->bytes.size();
            s.out.swap(piece->bytes);
            s.out_sent = 0;
            s.out_done = s.file_offset >= file->size;
            s.last_progress = Clock::now();
            recharge(s);
            nghttp2_session_resume_data(session_, s.id);
            wake_writer();
        }
        co_await flush(s);
    }

    // Sends each event as DATA on the stream while the handler's stream runs and the client
    // keeps the stream open.
    class EventSink final : public web::EventSink {
    public:
        EventSink(Http2Connection& connection, Stream& stream) : c_(connection), s_(stream) {}

    protected:
        Task<bool> write_event(std::string framed) override {
            if (c_.gone(s_)) co_return false;
            s_.out += framed;
            c_.recharge(s_);
            nghttp2_session_resume_data(c_.session_, s_.id);
            c_.wake_writer();
            bool room = false;
            {
                const OnClient on_client(c_, s_, web::WaitingFor::reader);
                room = co_await c_.wait_for(s_, [&] { return s_.unsent() <= event_backlog; },
                                            [&] { return s_.last_progress + c_.times_.write; });
            }
            if (!room) c_.reset(s_, NGHTTP2_CANCEL);
            co_return !c_.gone(s_);
        }

    private:
        Http2Connection& c_;
        Stream& s_;
    };

    Task<void> until_gone(Stream& s) {
        while (!gone(s)) co_await s.gone_bell.wait();
    }

    Task<void> stream_events(Stream& s, web::Response response, bool head_only) {
        using namespace asio::experimental::awaitable_operators;
        if (!submit(s, response, head_only, true)) co_return;
        if (head_only) {
            co_await flush(s);
            co_return;
        }
        EventSink sink(*this, s);
        // Whichever ends first ends the other: the stream's function is cancelled when the
        // client resets the stream, as when an HTTP/1.1 client leaves.
        co_await (detail::run_event_stream(response.stream, sink) || until_gone(s));
        if (gone(s)) co_return;
        s.out_done = true;
        nghttp2_session_resume_data(session_, s.id);
        wake_writer();
        co_await flush(s);
    }

    // Runs the handler as one of the connection's handlers that run at once.
    Task<std::optional<web::Response>> run_counted(const web::Handler& handler, web::Request& request) {
        ++handlers_running_;
        struct Done {
            Http2Connection& c;
            ~Done() {
                --c.handlers_running_;
                c.handler_bell_.ring();
            }
        } done{*this};
        co_return co_await beside(detail::run_handler(handler, request));
    }

    Task<void> answer(std::shared_ptr<Stream> held) {
        Stream& s = *held;
        const bool head_only = s.method == "HEAD";
        if (s.header_too_large) co_return co_await respond(s, web::Response::empty(431), head_only);
        if (!s.authority.empty() && !s.headers.has("host")) s.headers.add("host", s.authority);
        Result<web::Request> made = detail::make_request(s.method, s.path, std::move(s.headers), peer_);
        if (!made) co_return co_await respond(s, web::Response::text(400, made.error().text()), head_only);
        web::Request& request = *made;
        // The connection's seat is the request's client's from now on; a client beyond its share
        // is not served here. A place kept for this machine serves only the dial plan's routes.
        if (seat_ &&
            seat_->arrived(request, seat_->kept() && router_.keeps_seats(request)) == web::Seats::Seat::Verdict::refuse)
            co_return co_await respond(s, web::no_place_answer(), head_only);

        std::optional<web::Dispatch> dispatched = co_await beside(detail::dispatch_guarded(router_, request));
        if (gone(s)) co_return;
        if (!dispatched) co_return co_await respond(s, web::Response::empty(500), head_only);
        if (dispatched->answer) co_return co_await respond(s, std::move(*dispatched->answer), head_only);

        // What arrived before the route decided counts against its limit, however it ended.
        const std::size_t limit = dispatched->body_limit;
        const std::optional<std::string> declared = request.header("content-length");
        std::uint64_t length = 0;
        const bool declared_over =
            declared && std::from_chars(declared->data(), declared->data() + declared->size(), length).ec ==
                            std::errc{} && length > limit;
        if (declared_over || s.body.size() > limit) {
            co_return co_await respond(s, dispatched->too_large(request), head_only);
        }
        if (!s.body_done) {
            // What the stream may still send is held for it from here on. A stream the budgets
            // cannot take is refused as not begun, and its client may try it again.
            const std::size_t reserve = declared && !declared_over && length <= limit ? length : limit;
            const bool room = co_await wait_for_room(
                s, [&] { return affords(s, holding(s) + (reserve - std::min(reserve, s.body.size()))); },
                Clock::now() + times_.body);
            if (gone(s)) co_return;
            if (!room) co_return reset(s, NGHTTP2_REFUSED_STREAM);
            s.reserved = reserve;
            recharge(s);
            // The body's room is taken at once, up to what one window lets in: grown piece by
            // piece, each smaller block it outgrew would stay behind in the allocator's heaps.
            // Pages of the block that nothing was written to yet take no memory.
            s.body.reserve(std::min(reserve, static_cast<std::size_t>(grown_window)));
            // Let the rest of the body in: what arrived so far is taken and the window opened.
            s.body_let_in = true;
            s.body_limit = limit;
            nghttp2_session_consume_stream(session_, s.id, s.body.size());
            const auto window = static_cast<std::int32_t>(
                std::clamp<std::size_t>(reserve, first_window, static_cast<std::size_t>(grown_window)));
            nghttp2_session_set_local_window_size(session_, NGHTTP2_FLAG_NONE, s.id, window);
            wake_writer();
            // One deadline for the whole body, moved on only by the bytes that arrive.
            const Clock::time_point started = Clock::now();
            const std::uint64_t before = s.received;
            bool in_time = false;
            {
                const OnClient on_client(*this, s, web::WaitingFor::body);
                in_time = co_await wait_for(s, [&] { return s.body_done || s.over_limit; }, [&] {
                    return started + detail::body_allowance(times_, s.received - before, dispatched->guarded);
                });
            }
            if (gone(s)) co_return;
            if (!in_time) co_return reset(s, NGHTTP2_CANCEL);
            if (s.over_limit) co_return co_await respond(s, dispatched->too_large(request), head_only);
        }
        request.set_body(std::move(s.body));
        s.body.clear();
        s.reserved = 0;
        recharge(s);

        // A handler starts once the budgets have room for the answer it makes: a client that does
        // not read its answers gets no more of them made, and a connection's first is always made.
        // Nothing has been done for the request yet, so one that finds no room in time is refused
        // as not begun.
        while (handlers_running_ >= http2_handlers_at_once && !gone(s)) co_await handler_bell_.wait();
        const bool room = co_await wait_for_room(s, [&] { return affords(s, holding(s) + answer_in_making); },
                                                 Clock::now() + times_.write);
        if (gone(s)) co_return;
        if (!room) co_return reset(s, NGHTTP2_REFUSED_STREAM);
        s.making = true;
        recharge(s);
        std::optional<web::Response> response = co_await run_counted(*dispatched->handler, request);
        if (gone(s)) co_return;
        if (!response) co_return co_await respond(s, web::Response::empty(500), head_only);
        if (response->is_stream()) co_return co_await stream_events(s, std::move(*response), head_only);
        co_await respond(s, std::move(*response), head_only);
    }

    TlsStream& stream_;
    const web::Router& router_;
    const web::PeerInfo peer_;
    const web::ConnectionTimes times_;
    web::Seats::Seat* seat_;
    // Marks the connection waiting while none of its requests whose header has arrived is open.
    // Marks the connection as waiting on its client (refresh_waiting), and what for.
    std::optional<web::Waiting> waiting_;
    std::optional<web::WaitingFor> waiting_for_;
    asio::any_io_executor executor_;
    asio::any_io_executor handlers_;
    nghttp2_session* session_ = nullptr;
    std::map<std::int32_t, std::shared_ptr<Stream>> streams_;
    Bell writer_bell_;
    asio::steady_timer watch_timer_;
    Bell done_bell_;
    // Rung when a handler ends or a stream closes.
    Bell handler_bell_;
    Clock::time_point quiet_since_;
    std::optional<Clock::time_point> writing_since_;
    // Answers being made; the connection ends only once each has noticed.
    unsigned live_ = 0;
    // Of them, those that count against the streams a client may have open.
    unsigned busy_ = 0;
    // Of them, those whose handler runs now.
    unsigned handlers_running_ = 0;
    // What the streams hold, and what of it lies beyond the largest stream.
    std::size_t held_ = 0;
    std::size_t extra_ = 0;
    bool closing_ = false;
    bool said_goaway_ = false;
};

}  // namespace

Task<void> serve_http2(TlsStream& stream, const web::Router& router, web::PeerInfo peer, web::ConnectionTimes times,
                       web::Seats::Seat* seat) {
    Http2Connection connection(stream, router, std::move(peer), times, seat);
    co_await connection.run();
}

}  // namespace quolix::tls
