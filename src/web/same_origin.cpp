#include "web/same_origin.hpp"

#include "core/text.hpp"
#include "web/client_address.hpp"
#include "web/headers.hpp"

namespace quolix::web {
namespace {

constexpr std::string_view refused_sentence =
    "This change came from a page of another site, so it was not made. Make it on this system's own pages.";

bool is_safe_method(std::string_view method) { return method == "GET" || method == "HEAD" || method == "OPTIONS"; }

// The host and port of an authority, without the default port of the scheme.
std::string_view without_default_port(std::string_view authority, std::string_view scheme) {
    const std::string_view default_port = scheme == "https" ? ":443" : scheme == "http" ? ":80" : "";
    if (!default_port.empty() && ends_with(authority, default_port) && authority.size() > default_port.size()) {
        authority.remove_suffix(default_port.size());
    }
    return authority;
}

}  // namespace

bool is_same_origin(std::string_view origin, std::string_view host) {
    if (!is_visible_ascii(origin) || !is_visible_ascii(host) || host.empty()) return false;
    const std::size_t separator = origin.find("://");
    if (separator == std::string_view::npos) return false;  // "null", among others
    const std::string_view scheme = origin.substr(0, separator);
    const std::string_view authority = origin.substr(separator + 3);
    if (authority.empty() || authority.find('/') != std::string_view::npos) return false;
    return equal_ignoring_case(without_default_port(authority, scheme), without_default_port(host, scheme));
}

Guard same_origin_guard(std::shared_ptr<AppState> state) {
    return [state](Request& request) -> Task<std::optional<Response>> {
        if (is_safe_method(request.method())) co_return std::nullopt;
        const std::optional<std::string> origin = request.header("origin");
        if (!origin) {
            const std::optional<std::string> site = request.header("sec-fetch-site");
            if (!site || *site == "same-origin" || *site == "none") co_return std::nullopt;
            co_return Response::text(403, std::string(refused_sentence));
        }
        if (is_same_origin(*origin, request.header("host").value_or(""))) co_return std::nullopt;
        // The host the trusted proxy was asked for is the last it names: it appends what it saw to
        // whatever came before it.
        if (state->believes_forwarded(request.peer_address())) {
            const std::vector<std::string> hosts = forwarded_entries(request.headers(), "x-forwarded-host");
            if (!hosts.empty() && is_same_origin(*origin, hosts.back())) co_return std::nullopt;
        }
        co_return Response::text(403, std::string(refused_sentence));
    };
}

}  // namespace quolix::web
