#include "web/request.hpp"

#include <boost/url/parse.hpp>

#include "core/text.hpp"

namespace quolix::web {
namespace {

// The origin-form part ("/path?query") of a target that may be given in absolute form.
std::optional<std::string> origin_form(const std::string& target) {
    if (starts_with(target, "/")) return target;
    auto absolute = boost::urls::parse_absolute_uri(target);
    if (!absolute) return std::nullopt;
    std::string origin(absolute->encoded_path());
    if (origin.empty()) origin = "/";
    if (absolute->has_query()) origin += "?" + std::string(absolute->encoded_query());
    return origin;
}

}  // namespace

Result<Request> Request::make(std::string method, std::string target, HeaderList headers) {
    const std::optional<std::string> origin = origin_form(target);
    if (!origin) return Error::sentence("Invalid URL: the request target is not a path");

    Request request;
    const std::size_t question = origin->find('?');
    const std::string_view raw_path = std::string_view(*origin).substr(0, question);
    if (question != std::string::npos)
        request.query_ = parse_name_values(std::string_view(*origin).substr(question + 1));

    if (raw_path != "/") {
        for (const std::string& raw : split(raw_path.substr(1), '/')) {
            std::string segment = percent_decode(raw, PlusSign::literal);
            if (!is_valid_utf8(segment)) return Error::sentence("Invalid URL: the path is not UTF-8 once decoded");
            request.segments_.push_back(std::move(segment));
        }
    }
    for (const std::string& segment : request.segments_) request.path_ += "/" + segment;
    if (request.path_.empty()) request.path_ = "/";

    for (const std::string& line : headers.get_all("cookie")) {
        NameValues found = parse_cookie_header(line);
        request.cookies_.insert(request.cookies_.end(), found.begin(), found.end());
    }
    request.method_ = std::move(method);
    request.target_ = std::move(target);
    request.headers_ = std::move(headers);
    return request;
}

std::optional<std::string> Request::query(std::string_view name) const {
    for (auto it = query_.rbegin(); it != query_.rend(); ++it)
        if (it->first == name) return it->second;
    return std::nullopt;
}

std::optional<std::string> Request::cookie(std::string_view name) const {
    for (const auto& [key, value] : cookies_)
        if (key == name) return value;
    return std::nullopt;
}

const std::string& Request::param(std::string_view name) const {
    static const std::string none;
    for (const auto& [key, value] : params_)
        if (key == name) return value;
    return none;
}

void Request::set_peer(std::string address, std::uint16_t port) {
    peer_address_ = std::move(address);
    peer_port_ = port;
}

NameValues parse_cookie_header(std::string_view value) {
    NameValues cookies;
    for (const std::string& piece : split(value, ';')) {
        const std::string_view pair = trim(piece);
        const std::size_t equals = pair.find('=');
        if (equals == std::string_view::npos) continue;
        const std::string_view name = trim(pair.substr(0, equals));
        std::string_view content = trim(pair.substr(equals + 1));
        if (name.empty()) continue;
        if (content.size() >= 2 && content.front() == '"' && content.back() == '"')
            content = content.substr(1, content.size() - 2);
        cookies.emplace_back(std::string(name), std::string(content));
    }
    return cookies;
}

Language request_language(const Request& request) { return read_accept_language(request.header("accept-language")); }

}  // namespace quolix::web
