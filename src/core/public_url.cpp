#include "core/public_url.hpp"

#include <fmt/format.h>

#include "core/env.hpp"
#include "core/listen_address.hpp"
#include "core/text.hpp"

namespace quolix {

std::string read_public_url(std::string_view http_addr) {
    if (auto url = read_env("QUOLIX_PUBLIC_URL")) return *url;
    return fmt::format("http://{}", http_addr);
}

std::optional<std::string> url_host(std::string_view url) {
    std::string_view rest = trim(url);
    const std::size_t scheme_end = rest.find("://");
    if (scheme_end == std::string_view::npos) return std::nullopt;
    const std::string scheme = to_lower_ascii(rest.substr(0, scheme_end));
    if (scheme != "http" && scheme != "https") return std::nullopt;
    rest.remove_prefix(scheme_end + 3);
    rest = rest.substr(0, rest.find_first_of("/?#"));
    if (const std::size_t at = rest.rfind('@'); at != std::string_view::npos) rest.remove_prefix(at + 1);
    std::string_view host;
    if (rest.starts_with('[')) {
        const std::size_t close = rest.find(']');
        if (close == std::string_view::npos) return std::nullopt;
        host = rest.substr(1, close - 1);
    } else {
        host = rest.substr(0, rest.find(':'));
    }
    if (host.empty()) return std::nullopt;
    return to_lower_ascii(host);
}

bool reaches_no_phone(std::string_view url) {
    const std::optional<std::string> host = url_host(url);
    if (!host) return true;
    const bool numeric = host->find_first_not_of("0123456789.") == std::string::npos;
    if (*host == "localhost" || host->ends_with(".localhost") || (numeric && host->starts_with("127."))) return true;
    return *host == "::1" || *host == "0.0.0.0" || *host == "::" || *host == "0:0:0:0:0:0:0:1";
}

namespace {

// The port an http:// URL names, 80 when it names none; nothing for any other URL.
std::optional<std::string> http_url_port(std::string_view url) {
    std::string_view rest = trim(url);
    constexpr std::string_view scheme = "http://";
    if (rest.size() < scheme.size() || to_lower_ascii(rest.substr(0, scheme.size())) != scheme) return std::nullopt;
    rest.remove_prefix(scheme.size());
    rest = rest.substr(0, rest.find_first_of("/?#"));
    if (const std::size_t at = rest.rfind('@'); at != std::string_view::npos) rest.remove_prefix(at + 1);
    if (rest.starts_with('[')) {
        const std::size_t close = rest.find(']');
        if (close == std::string_view::npos) return std::nullopt;
        rest.remove_prefix(close + 1);
    } else {
        const std::size_t colon = rest.find(':');
        rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon);
    }
    if (rest.empty()) return std::string("80");
    if (!rest.starts_with(':')) return std::nullopt;
    return std::string(rest.substr(1));
}

bool is_loopback_host(std::string_view host) {
    return host == "localhost" || host.starts_with("127.") || host == "::1";
}

}  // namespace

std::optional<std::string> loopback_listener_problem(std::string_view url, std::string_view http_addr) {
    if (reaches_no_phone(url)) return std::nullopt;
    const std::optional<std::string> port = http_url_port(url);
    const auto listen = split_listen_address(http_addr);
    if (!port || !listen || !is_loopback_host(listen->first) || *port != listen->second) return std::nullopt;
    return fmt::format("QUOLIX_PUBLIC_URL is \"{}\", but HTTP listens on {} (QUOLIX_HTTP_ADDR), which only this "
                       "machine reaches: a phone paired now is handed the public address and finds nothing there. "
                       "Write QUOLIX_HTTP_ADDR=0.0.0.0:{} (or this machine's own address and port)",
                       trim(url), http_addr, listen->second);
}

std::optional<std::string> public_url_warning(std::string_view http_addr, std::string_view env_file) {
    const std::optional<std::string> set = read_env("QUOLIX_PUBLIC_URL");
    const std::string url = set.value_or(read_public_url(http_addr));
    if (auto problem = loopback_listener_problem(url, http_addr)) return fmt::format("{} in {}", *problem, env_file);
    if (!reaches_no_phone(url)) return std::nullopt;
    const std::string what = set ? fmt::format("QUOLIX_PUBLIC_URL is \"{}\"", url)
                                 : fmt::format("QUOLIX_PUBLIC_URL is not set, so the public address is {}", url);
    return fmt::format("{}, which no phone reaches: a phone paired now is handed it and finds nothing there. Write "
                       "the address phones reach this machine at, such as https://pbx.example.com, as "
                       "QUOLIX_PUBLIC_URL in {}",
                       what, env_file);
}

}  // namespace quolix
