#pragma once
// The address others reach the service at (QUOLIX_PUBLIC_URL): what a paired phone is handed, and
// what the screens put in front of their links.

#include <optional>
#include <string>
#include <string_view>

namespace quolix {

// QUOLIX_PUBLIC_URL when it is set (even empty); otherwise http:// and the address the service
// listens on for HTTP, so that the fallback at least names a port something answers on.
std::string read_public_url(std::string_view http_addr);

// The host of an http:// or https:// URL (without brackets, in lower case), or none when the text
// is no such URL or names no host.
std::optional<std::string> url_host(std::string_view url);

// True for a URL no phone can reach: no http(s) URL with a host, or one whose host is this
// machine alone (localhost, 127.0.0.0/8, ::1) or every address (0.0.0.0, ::).
bool reaches_no_phone(std::string_view url);

// What is wrong when the public address is a plain http:// one phones would reach, on the port the
// service listens on, while the service listens on this machine alone (QUOLIX_HTTP_ADDR on
// 127.0.0.1 or ::1): a phone is handed an address nothing answers at. None otherwise; a proxy on
// another port in front of a loopback listener is no mistake.
std::optional<std::string> loopback_listener_problem(std::string_view url, std::string_view http_addr);

// The start's warning when the public address is one no phone reaches, or one the listener does
// not answer at, naming where to set what; none when it is a reachable one.
std::optional<std::string> public_url_warning(std::string_view http_addr, std::string_view env_file);

}  // namespace quolix
