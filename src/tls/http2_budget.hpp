#pragma once
// The memory HTTP/2 connections may hold beyond one request each. A connection holds its open
// streams (each with its header and its state), the bodies of its requests (what arrived, also
// before the route let it in, and what a stream was let to send), the answers its handlers are
// making, and the answers it has not sent yet, which a client that never opens its windows keeps
// there. Each connection may always hold its one largest request, as an HTTP/1.1 connection does;
// what it holds beyond that counts against a budget of its own and against one shared by the
// process. A new stream, or a body's first bytes, that the process's budget cannot take is
// refused at once as not begun (REFUSED_STREAM). Once either budget is spent, a body is let in and
// a handler started only when answers have been sent or streams have ended; a stream that finds
// no room in time is refused as not begun.

#include <cstddef>
#include <cstdint>

namespace quolix::tls {

// What one connection may hold beyond its largest request.
inline constexpr std::size_t http2_connection_budget = 4 * 1'048'576;
// What all connections of the process together may hold beyond their largest requests.
inline constexpr std::size_t http2_process_budget = 32 * 1'048'576;

// The bytes all HTTP/2 connections hold beyond their largest requests.
std::size_t http2_process_held();
// Adds to it (or takes away, with a negative `change`).
void change_http2_process_held(std::int64_t change);

}  // namespace quolix::tls
