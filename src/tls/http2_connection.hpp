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

// Serves HTTP/2 on a stream whose handshake is done until the client leaves, the connection
// breaks, a write takes longer than its limit, or no request has been open for the read limit
// (the connection is then ended with GOAWAY). Closing the stream is the caller's. With a mark,
// the connection is unfinished until the header of its first request has arrived.
Task<void> serve_http2(boost::beast::ssl_stream<boost::beast::tcp_stream>& stream, const web::Router& router,
                       web::PeerInfo peer, web::ConnectionTimes times, web::UnfinishedHeaders::Mark* mark = nullptr);

}  // namespace quolix::tls
