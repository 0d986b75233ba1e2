#pragma once
// HTTP/2 inside TLS, for clients whose handshake chose "h2": many requests at once on one
// connection, each served through the router exactly as an HTTP/1.1 request is. Includes Beast:
// only the TLS connection kind includes it.

#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/ssl/ssl_stream.hpp>

#include "core/runtime.hpp"
#include "web/connection.hpp"

namespace quolix::tls {

// How many requests a client may have open on one connection; a request beyond it is refused
// while the ones before it are still being answered.
inline constexpr unsigned http2_max_streams = 100;
// How many handlers of one connection run at once. What an answer holds is known only once its
// handler has made it: the others wait, so that a client opening many streams at once does not
// have all their answers made side by side before the budgets can see them. Four is also what the
// connection's budget lets run (http2_budget.hpp): the first answer being made is the connection's
// one request, and each one beside it counts 1 MiB and its stream's upkeep against the 4 MiB
// beyond it, so three fit beside the first. Measured with 60 streams whose handlers wait: at most
// four ran at once, with this bound and without it.
inline constexpr unsigned http2_handlers_at_once = 4;

// Serves HTTP/2 on a stream whose handshake is done until the client leaves, the connection
// breaks, a write takes longer than its limit, or no request has been open for the read limit
// (the connection is then ended with GOAWAY). Closing the stream is the caller's. With a seat,
// the connection waits on it while no request whose header has arrived is open, and each request
// is shown to the seat, which may refuse it (answered no_place_answer).
Task<void> serve_http2(boost::beast::ssl_stream<boost::beast::tcp_stream>& stream, const web::Router& router,
                       web::PeerInfo peer, web::ConnectionTimes times, web::Seats::Seat* seat = nullptr);

}  // namespace quolix::tls
