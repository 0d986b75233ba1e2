#pragma once
// Serving HTTP/1.1 on one connected stream with a Router. A template over the stream type, so that
// plain TCP (boost::beast::tcp_stream) and TLS (boost::beast::ssl_stream<tcp_stream>, after its
// handshake) share every line. Includes Beast: only the files that serve connections include it.
//
// For each request: read the header; refuse a header whose framing or host is in doubt; build
// the Request; let the router match it and run the guards (they see no body); only then read the
// body, within the limit the router decided and the body's deadline, and run the handler. A body
// over its limit is answered 413 and ends the connection; a body that misses its deadline ends it
// without an answer. Any failure on the connection ends this connection only.

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <variant>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include "core/quiet_trim.hpp"
#include "core/result.hpp"
#include "core/runtime.hpp"
#include "web/file_body.hpp"
#include "web/framing.hpp"
#include "web/router.hpp"
#include "web/server.hpp"
#include "web/seats.hpp"

namespace quolix::web {

// Who is on the other end of a connection.
struct PeerInfo {
    std::string address;
    std::uint16_t port = 0;
    bool over_tls = false;
};

// The peer of a connected socket; an IPv4 peer on an IPv6 socket is given as IPv4.
PeerInfo peer_of(const boost::asio::ip::tcp::socket& socket, bool over_tls);

// A listening acceptor on "host:port", as HttpServer::bind describes.
Result<boost::asio::ip::tcp::acceptor> bind_listener(const boost::asio::any_io_executor& executor,
                                                     std::string_view address_text);

// How the server serves one accepted connection. The server counts the connection as open until
// `serve` has returned; closing the socket is the kind's, and is done while the connection does
// not wait. While it waits (for a TLS handshake, a request's header, or the next request), it is
// marked waiting on its `seat` (Waiting), and may be shut to make room meanwhile; each request
// whose header has arrived is shown to the seat, which may refuse it (no_place_answer).
class ConnectionKind {
public:
    virtual ~ConnectionKind() = default;
    virtual Task<void> serve(boost::asio::ip::tcp::socket socket, std::shared_ptr<const Router> router,
                             ConnectionTimes times, Seats::Seat& seat) const = 0;
};

// The answer to a request that its seat refused: 503, asking the client to try again shortly.
Response no_place_answer();

// Logs a handler or guard that failed with an exception; the request is answered 500.
void report_handler_failure(std::string_view what);

namespace connection_detail {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using boost::system::error_code;

inline constexpr auto as_result = asio::as_tuple(asio::use_awaitable);
// Room for the request line and header lines; cookies and tokens fit with ease.
inline constexpr std::size_t header_limit = 65'536;
// The most the read buffer of a connection holds of what is not parsed yet: a header, one chunk
// line with its extensions, or the trailer section. A chunk line or trailer that does not fit is
// refused like a body over its limit; the body itself passes through the buffer into its own
// storage and never counts here.
inline constexpr std::size_t read_room = header_limit;

enum class After { keep_going, close };

// Reads a request's header into `head`: the request line and the header lines together hold at
// most `header_limit` bytes. Beast's own limit counts only what is still unparsed in the buffer,
// and header lines are parsed (and the buffer emptied of them) as they come, so without this count
// a header of many short lines could grow without end. Errors as http::async_read_header gives them.
template <class Stream>
Task<error_code> read_header(Stream& stream, beast::flat_buffer& buffer, http::request_parser<http::empty_body>& head) {
    std::size_t taken = 0;
    for (;;) {
        if (buffer.size() > 0) {
            error_code error;
            const std::size_t used = head.put(buffer.data(), error);
            buffer.consume(used);
            taken += used;
            if (taken > header_limit) co_return http::error::header_limit;
            if (!error && head.is_header_done()) co_return error_code{};
            if (error && error != http::error::need_more) co_return error;
            if (taken + buffer.size() > header_limit) co_return http::error::header_limit;
        }
        const std::size_t room = read_room - buffer.size();
        if (room == 0) co_return http::error::header_limit;
        auto [error, read] = co_await stream.async_read_some(buffer.prepare(room), as_result);
        buffer.commit(read);
        if (error == asio::error::eof) co_return head.got_some() ? http::error::partial_message : http::error::end_of_stream;
        if (error) co_return error;
    }
}

// How long a body may take once `received` bytes of it have arrived; `guarded` when its route's
// guards asked who sends it, else it has the shorter time of a door that asks nobody.
inline std::chrono::steady_clock::duration body_allowance(const ConnectionTimes& times, std::uint64_t received,
                                                          bool guarded) {
    const std::uint64_t rate = std::max<std::uint64_t>(times.body_bytes_per_second, 1);
    const std::chrono::milliseconds first = guarded ? times.body : std::min(times.body, times.open_body);
    return first + std::chrono::milliseconds(received / rate * 1000 + received % rate * 1000 / rate);
}

// The request as the router sees it, from the method, target and header lines of either protocol.
inline Result<Request> make_request(std::string method, std::string target, HeaderList headers,
                                    const PeerInfo& peer) {
    Result<Request> request = Request::make(std::move(method), std::move(target), std::move(headers));
    if (request) {
        request->set_peer(peer.address, peer.port);
        request->set_over_tls(peer.over_tls);
    }
    return request;
}

inline Result<Request> request_from(const http::request<http::empty_body>& message, const PeerInfo& peer) {
    HeaderList headers;
    for (const auto& field : message) headers.add(std::string(field.name_string()), std::string(field.value()));
    return make_request(std::string(message.method_string()), std::string(message.target()), std::move(headers),
                        peer);
}

// Header lines that frame the message: the server writes its own, never the handler's.
inline bool is_framing_header(std::string_view name) {
    return equal_ignoring_case(name, "content-length") || equal_ignoring_case(name, "transfer-encoding") ||
           equal_ignoring_case(name, "connection");
}

// Copies the handler's header lines; the framing lines are the server's own.
inline void copy_headers(const Response& response, http::fields& fields) {
    for (const auto& [name, value] : response.headers) {
        if (is_framing_header(name)) continue;
        fields.insert(name, value);
    }
}

// The router's decision for a request whose header is read; none when a guard failed, which is
// answered 500.
inline Task<std::optional<Dispatch>> dispatch_guarded(const Router& router, Request& request) {
    std::optional<Dispatch> dispatched;
    try {
        dispatched = co_await router.dispatch(request);
    } catch (const std::exception& e) {
        report_handler_failure(e.what());
    }
    co_return dispatched;
}

// A body from this size on is large work: before its answer is sent, the memory that the work
// freed is handed back to the system (the allocator would otherwise keep it for the next requests).
inline constexpr std::size_t large_body = 1'048'576;

// The handler's answer to a request whose body is read; none when it failed, which is answered 500.
inline Task<std::optional<Response>> run_handler(const Handler& handler, Request& request) {
    std::optional<Response> response;
    try {
        response = co_await handler(request);
    } catch (const std::exception& e) {
        report_handler_failure(e.what());
    }
    // The end of a request's work is work too: what it frees at its end goes back once all is
    // quiet, also when a quiet look came while it ran.
    note_memory_work();
    co_return response;
}

inline bool status_has_body(unsigned status) { return status >= 200 && status != 204 && status != 304; }

// Sends the body of a file answer on a plain connection: the kernel hands the file to the socket
// (send_file_part), so no piece is copied through the process; between the parts the connection
// waits for room in the socket, each wait within the write limit.
inline Task<bool> send_file_plainly(asio::ip::tcp::socket& socket, std::shared_ptr<const FileBody> file,
                                    const ConnectionTimes& times) {
    error_code error;
    socket.native_non_blocking(true, error);
    if (error) co_return false;
    for (std::uint64_t offset = 0; offset < file->size;) {
        Result<std::uint64_t> sent = co_await send_file_part(file, socket.native_handle(), offset);
        if (!sent) co_return false;
        offset += *sent;
        if (*sent > 0) continue;
        using namespace asio::experimental::awaitable_operators;
        asio::steady_timer limit(socket.get_executor(), times.write);
        auto room = co_await (socket.async_wait(asio::ip::tcp::socket::wait_write, as_result) ||
                              limit.async_wait(as_result));
        // The client took nothing within the write limit, or the socket failed.
        if (room.index() != 0 || std::get<0>(std::get<0>(room))) co_return false;
    }
    co_return true;
}

// The write limit of a file sent through an encrypting stream, kept by one watch for the whole
// file: the stream's own timeout would arm a timer for every record and cancel it again, and
// each cancelled timer wakes a thread of the runtime for nothing.
struct PieceWatch {
    explicit PieceWatch(const asio::any_io_executor& executor) : timer(executor) {}
    std::chrono::steady_clock::time_point piece_since;
    bool done = false;
    asio::steady_timer timer;
};

// Closes the connection when one piece has been on its way for the write limit. It wakes at the
// limit of the piece under way when it last looked, and looks again from there.
inline Task<void> watch_pieces(std::shared_ptr<PieceWatch> watch, beast::tcp_stream& lowest,
                               std::chrono::steady_clock::duration limit) {
    while (!watch->done) {
        const auto due = watch->piece_since + limit;
        if (std::chrono::steady_clock::now() >= due) {
            lowest.close();
            co_return;
        }
        watch->timer.expires_at(due);
        co_await watch->timer.async_wait(as_result);
    }
}

// Sends the body of a file answer through an encrypting stream, piece by piece, each piece
// within the write limit.
template <class Stream>
Task<bool> send_file_through(Stream& stream, std::shared_ptr<const FileBody> file, const ConnectionTimes& times) {
    beast::tcp_stream& lowest = beast::get_lowest_layer(stream);
    lowest.expires_never();
    auto watch = std::make_shared<PieceWatch>(stream.get_executor());
    watch->piece_since = std::chrono::steady_clock::now();
    // The watch runs on the connection's strand, beside the writes, and ends with the file
    // however this ends: it never touches the stream afterwards.
    asio::co_spawn(stream.get_executor(), watch_pieces(watch, lowest, times.write), asio::detached);
    struct EndWatch {
        PieceWatch& watch;
        ~EndWatch() {
            watch.done = true;
            watch.timer.cancel();
        }
    } end_watch{*watch};
    const auto piece = std::make_shared<FilePiece>();
    for (std::uint64_t offset = 0; offset < file->size;) {
        watch->piece_since = std::chrono::steady_clock::now();
        if (!co_await read_file_piece(file, offset, piece)) co_return false;
        watch->piece_since = std::chrono::steady_clock::now();
        auto [error, written] = co_await asio::async_write(stream, asio::buffer(piece->bytes), as_result);
        if (error) co_return false;
        offset += piece->bytes.size();
    }
    co_return true;
}

// Writes the header of an answer whose body is a file, then the file piece by piece into the
// file's room, each piece taken within the write limit. A file that cannot be read to the length
// the header said ends the connection.
template <class Stream>
Task<bool> write_file_response(Stream& stream, const Response& response, unsigned version, bool keep_alive,
                               bool head_only, const ConnectionTimes& times) {
    const std::shared_ptr<const FileBody>& file = response.file;
    http::response<http::empty_body> message;
    message.version(version);
    message.result(response.status);
    copy_headers(response, message.base());
    message.content_length(file->size);
    message.keep_alive(keep_alive);
    http::response_serializer<http::empty_body> serializer(message);
    beast::get_lowest_layer(stream).expires_after(times.write);
    if (auto [error, written] = co_await http::async_write_header(stream, serializer, as_result); error) {
        co_return false;
    }
    if (head_only) co_return true;
    if constexpr (std::is_same_v<Stream, beast::tcp_stream>) {
        co_return co_await send_file_plainly(stream.socket(), file, times);
    } else {
        co_return co_await send_file_through(stream, file, times);
    }
}

template <class Stream>
Task<bool> write_response(Stream& stream, Response response, unsigned version, bool keep_alive, bool head_only,
                          const ConnectionTimes& times) {
    if (response.is_file()) {
        co_return co_await write_file_response(stream, response, version, keep_alive, head_only, times);
    }
    beast::get_lowest_layer(stream).expires_after(times.write);
    error_code error;
    if (head_only) {
        // The header of the GET answer, its length included, without the body.
        http::response<http::empty_body> message;
        message.version(version);
        message.result(response.status);
        copy_headers(response, message.base());
        if (status_has_body(response.status)) message.content_length(response.body.size());
        message.keep_alive(keep_alive);
        std::tie(error, std::ignore) = co_await http::async_write(stream, message, as_result);
    } else {
        http::response<http::string_body> message;
        message.version(version);
        message.result(response.status);
        copy_headers(response, message.base());
        message.body() = std::move(response.body);
        message.prepare_payload();
        message.keep_alive(keep_alive);
        std::tie(error, std::ignore) = co_await http::async_write(stream, message, as_result);
    }
    co_return !error;
}

// Writes each event as one chunk of the response body.
template <class Stream>
class ChunkedEventSink final : public EventSink {
public:
    ChunkedEventSink(Stream& stream, const ConnectionTimes& times, Seats::Seat* seat)
        : stream_(stream), times_(times), seat_(seat) {}

    bool gone() const { return gone_; }
    void mark_gone() { gone_ = true; }

protected:
    Task<bool> write_event(std::string framed) override {
        if (gone_) co_return false;
        const auto chunk = http::make_chunk(asio::buffer(framed));
        beast::buffers_suffix<std::remove_const_t<decltype(chunk)>> rest(chunk);
        // Between events the stream waits for the next one, not for its client. A plain socket
        // takes what it has room for at once: only what is left waits for the client. Written
        // asynchronously, an event the client already has would count as waiting on the client
        // until the write's completion runs, which a busy machine puts off.
        if constexpr (std::is_same_v<Stream, beast::tcp_stream>) {
            const std::size_t taken = write_what_fits(stream_.socket(), rest);
            if (gone_) co_return false;
            rest.consume(taken);
            if (beast::buffer_bytes(rest) == 0) co_return true;
        }
        const Waiting waiting(seat_, WaitingFor::reader);
        beast::get_lowest_layer(stream_).expires_after(times_.write);
        auto [error, written] = co_await asio::async_write(stream_, rest, as_result);
        if (error) gone_ = true;
        co_return !gone_;
    }

private:
    // Writes what the socket has room for now, without waiting; marks the stream gone when the
    // socket failed.
    template <class Buffers>
    std::size_t write_what_fits(asio::ip::tcp::socket& socket, const Buffers& buffers) {
        error_code error;
        const bool blocking = !socket.non_blocking();
        if (blocking) socket.non_blocking(true, error);
        if (error) return 0;
        const std::size_t taken = socket.write_some(buffers, error);
        if (blocking) {
            error_code ignored;
            socket.non_blocking(false, ignored);
        }
        if (error && error != asio::error::would_block && error != asio::error::try_again) gone_ = true;
        return error ? 0 : taken;
    }

    Stream& stream_;
    const ConnectionTimes& times_;
    Seats::Seat* seat_;
    bool gone_ = false;
};

inline Task<void> run_event_stream(const EventStream& stream, EventSink& sink) {
    try {
        co_await stream(sink);
    } catch (const boost::system::system_error& e) {
        // Cancelled because the client left: the stream's normal end.
        if (e.code() != asio::error::operation_aborted) report_handler_failure(e.what());
    } catch (const std::exception& e) {
        report_handler_failure(e.what());
    }
}

// Reads until the client closes its side (or breaks the connection); bytes it sends are dropped.
template <class Stream>
Task<void> watch_for_departure(Stream& stream, ChunkedEventSink<Stream>& sink) {
    std::array<char, 512> scratch;
    for (;;) {
        auto [error, read] = co_await stream.async_read_some(asio::buffer(scratch), as_result);
        if (error) {
            if (error != asio::error::operation_aborted) sink.mark_gone();
            co_return;
        }
    }
}

// Writes the header of an event stream, then the events while the handler's stream runs and the
// client stays; the connection ends with the stream.
template <class Stream>
Task<void> stream_events(Stream& stream, const Response& response, unsigned version, bool head_only,
                         const ConnectionTimes& times, Seats::Seat* seat) {
    using namespace asio::experimental::awaitable_operators;

    http::response<http::empty_body> message;
    message.version(version);
    message.result(response.status);
    copy_headers(response, message.base());
    message.keep_alive(false);
    message.chunked(true);
    http::response_serializer<http::empty_body> serializer(message);
    beast::get_lowest_layer(stream).expires_after(times.write);
    error_code error;
    {
        const Waiting waiting(seat, WaitingFor::reader);
        std::tie(error, std::ignore) = co_await http::async_write_header(stream, serializer, as_result);
    }
    if (error || head_only) co_return;

    ChunkedEventSink<Stream> sink(stream, times, seat);
    beast::get_lowest_layer(stream).expires_never();  // the watching read waits as long as the stream runs
    // Whichever ends first ends the other: the stream's function is cancelled when the client
    // leaves, and the watching read when the function returns.
    Task<void> streaming = run_event_stream(response.stream, sink);
    Task<void> watching = watch_for_departure(stream, sink);
    co_await (std::move(streaming) || std::move(watching));
    if (!sink.gone()) {
        const Waiting waiting(seat, WaitingFor::reader);
        beast::get_lowest_layer(stream).expires_after(times.write);
        const auto last = http::make_chunk_last();
        co_await asio::async_write(stream, last, as_result);
    }
}

// Answers a response that the server makes itself (after the layers) and says what comes next.
// Once the answer is made, the connection only waits for its client to take it.
template <class Stream>
Task<After> send(Stream& stream, const Router& router, Response response, unsigned version, bool keep_alive,
                 bool head_only, const ConnectionTimes& times, Seats::Seat* seat) {
    router.finish(response);
    const Waiting waiting(seat, WaitingFor::reader);
    const bool written = co_await write_response(stream, std::move(response), version, keep_alive, head_only, times);
    co_return written && keep_alive ? After::keep_going : After::close;
}

// Answers one request whose header is in `head`.
template <class Stream>
Task<After> answer_one(Stream& stream, beast::flat_buffer& buffer, http::request_parser<http::empty_body>& head,
                       const Router& router, const PeerInfo& peer, const ConnectionTimes& times,
                       Seats::Seat* seat) {
    const http::request<http::empty_body>& message = head.get();
    const unsigned version = message.version();
    const bool head_only = message.method() == http::verb::head;
    const bool body_pending = !head.is_done();
    const bool expects_continue = equal_ignoring_case(message[http::field::expect], "100-continue");
    // A body left unread cannot be told from the next request: such a connection ends.
    bool keep_alive = message.keep_alive();
    bool keep_alive_unread = keep_alive && !body_pending;

    Result<Request> made = request_from(message, peer);
    // Framing in doubt is answered before anything looks at the request, and ends the connection.
    if (made) {
        if (std::optional<Response> refused = refuse_framing(version, made->headers()))
            co_return co_await send(stream, router, std::move(*refused), version, false, head_only, times, seat);
    }
    if (!made) {
        Response refused = Response::text(400, made.error().text());
        co_return co_await send(stream, router, std::move(refused), version, keep_alive_unread, head_only, times, seat);
    }
    Request& request = *made;

    // The seat is the request's client's from now on; a client beyond its share, or a request on a
    // place kept for this machine that is not the dial plan's, is not served here.
    if (seat) {
        const Seats::Seat::Verdict verdict = seat->arrived(request, seat->kept() && router.keeps_seats(request));
        if (verdict == Seats::Seat::Verdict::refuse)
            co_return co_await send(stream, router, no_place_answer(), version, false, head_only, times, seat);
        if (verdict == Seats::Seat::Verdict::serve_once) keep_alive = keep_alive_unread = false;
    }

    std::optional<Dispatch> dispatched = co_await dispatch_guarded(router, request);
    if (!dispatched) {
        Response failed = Response::empty(500);
        co_return co_await send(stream, router, std::move(failed), version, false, head_only, times, seat);
    }
    if (dispatched->answer)
        co_return co_await send(stream, router, std::move(*dispatched->answer), version, keep_alive_unread, head_only,
                                times, seat);

    if (body_pending) {
        const std::size_t limit = dispatched->body_limit;
        if (const auto length = head.content_length(); length && *length > limit) {
            Response refused = dispatched->too_large(request);
            co_return co_await send(stream, router, std::move(refused), version, false, head_only, times, seat);
        }

        http::request_parser<http::string_body> full(std::move(head));
        full.body_limit(limit);
        // Everything the read buffer holds is parsed at once, not one chunk per read: a body in
        // tiny chunks would otherwise take a trip through the executor for every chunk.
        full.eager(true);
        // Chunk extensions count toward the limit as the body does: they are bytes read for it.
        std::uint64_t extension_bytes = 0;
        auto count_extensions = [&](std::uint64_t size, std::string_view extensions, error_code& error) {
            extension_bytes += extensions.size();
            if (full.get().body().size() + size + extension_bytes > limit) error = http::error::body_limit;
        };
        full.on_chunk_header(count_extensions);
        // From here on the connection waits for its client to send the body.
        const Waiting waiting_for_body(seat, WaitingFor::body);
        if (expects_continue && version >= 11) {
            http::response<http::empty_body> go_on{http::status::continue_, version};
            beast::get_lowest_layer(stream).expires_after(times.write);
            auto [error, written] = co_await http::async_write(stream, go_on, as_result);
            if (error) co_return After::close;
        }
        // One deadline for the whole body, moved on only by the bytes that arrive.
        const auto started = std::chrono::steady_clock::now();
        std::uint64_t received = 0;
        while (!full.is_done()) {
            beast::get_lowest_layer(stream).expires_at(started + body_allowance(times, received, dispatched->guarded));
            auto [error, read] = co_await http::async_read_some(stream, buffer, full, as_result);
            received += read;
            if (!error) continue;
            if (error == http::error::partial_message || error == http::error::end_of_stream ||
                error.category() != http::make_error_code(http::error::body_limit).category())
                co_return After::close;  // the client left or the connection broke
            // A chunk line or trailer larger than the read buffer's room counts as too large.
            const bool too_large = error == http::error::body_limit || error == http::error::buffer_overflow;
            Response refused = too_large || dispatched->too_large_answer
                                   ? dispatched->too_large(request)
                                   : Response::text(400, error.message());
            if (received >= large_body) {  // what was read of a large refused body goes back too
                std::string().swap(full.get().body());
                co_await give_back_free_memory();
            }
            co_return co_await send(stream, router, std::move(refused), version, false, head_only, times, seat);
        }
        request.set_body(std::move(full.get().body()));
    }

    const bool large = request.body().size() >= large_body;
    std::optional<Response> response = co_await run_handler(*dispatched->handler, request);
    // The memory of large work goes back before the answer, not after it: the client then sees
    // the process as it stays, and no work of this request is left running once it is answered.
    if (large) {
        request.drop_body();
        co_await give_back_free_memory();
    }
    // A handler that failed is answered 500, and the connection ends.
    const bool failed = !response;
    if (failed) response = Response::empty(500);

    if (response->is_stream()) {
        router.finish(*response);
        co_await stream_events(stream, *response, version, head_only, times, seat);
        co_return After::close;
    }
    co_return co_await send(stream, router, std::move(*response), version, keep_alive && !failed, head_only, times, seat);
}

}  // namespace connection_detail

// Serves requests on `stream` until the client or the server ends the connection, a read takes
// longer than its limit, or the connection breaks. Closing the stream is the caller's. With a
// seat, the connection waits on it from the end of one answer (or from the start) until the
// header of its next request has arrived.
template <class Stream>
Task<void> serve_connection(Stream& stream, const Router& router, PeerInfo peer, ConnectionTimes times,
                            Seats::Seat* seat = nullptr) {
    namespace detail = connection_detail;
    namespace http = detail::http;

    detail::beast::flat_buffer buffer(detail::read_room);
    for (;;) {
        http::request_parser<http::empty_body> head;
        head.header_limit(detail::header_limit);
        head.body_limit(boost::none);  // the route decides, after the header
        detail::beast::get_lowest_layer(stream).expires_after(times.read);
        detail::error_code error;
        {
            const Waiting waiting(seat);
            if (buffer.size() == 0) {
                auto [first, read] =
                    co_await stream.async_read_some(buffer.prepare(detail::read_room), detail::as_result);
                if (first) co_return;  // the client left, went quiet, was shut, or the connection broke
                buffer.commit(read);
            }
            error = co_await detail::read_header(stream, buffer, head);
        }
        if (error == http::error::end_of_stream || error == http::error::partial_message ||
            (error && error.category() != http::make_error_code(http::error::header_limit).category()))
            co_return;  // the client left, went quiet or the connection broke
        if (error) {
            // A header that is not HTTP, or too large: answered once, then the connection ends.
            const bool too_large = error == http::error::header_limit || error == http::error::buffer_overflow;
            Response refused = too_large ? Response::empty(431) : Response::text(400, error.message());
            co_await detail::send(stream, router, std::move(refused), 11, false, false, times, seat);
            co_return;
        }
        if (co_await detail::answer_one(stream, buffer, head, router, peer, times, seat) == detail::After::close)
            co_return;
    }
}

}  // namespace quolix::web
