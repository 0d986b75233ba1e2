#include "web/bodies.hpp"

#include <set>
#include <vector>

#include <fmt/format.h>

#include "core/text.hpp"

namespace quolix::web {
namespace {

constexpr std::string_view json_rejected = "Expected request with `Content-Type: application/json`";
constexpr std::string_view form_rejected = "Form requests must have `Content-Type: application/x-www-form-urlencoded`";
constexpr std::string_view boundary_rejected = "Invalid `boundary` for `multipart/form-data` request";

// The text of a library's complaint without its "[json.exception...] " prefix.
std::string_view plain_complaint(std::string_view what) {
    if (starts_with(what, "[")) {
        const std::size_t end = what.find("] ");
        if (end != std::string_view::npos) return what.substr(end + 2);
    }
    return what;
}

}  // namespace

std::string media_type(std::string_view content_type) {
    return to_lower_ascii(trim(content_type.substr(0, content_type.find(';'))));
}

std::optional<std::string> header_parameter(std::string_view header_value, std::string_view name) {
    std::size_t pos = header_value.find(';');
    while (pos != std::string_view::npos && pos < header_value.size()) {
        ++pos;  // past the ";"
        while (pos < header_value.size() && (header_value[pos] == ' ' || header_value[pos] == '\t')) ++pos;
        const std::size_t equals = header_value.find_first_of("=;", pos);
        if (equals == std::string_view::npos || header_value[equals] == ';') {
            pos = equals;
            continue;
        }
        const std::string_view key = trim(header_value.substr(pos, equals - pos));
        std::string value;
        pos = equals + 1;
        while (pos < header_value.size() && (header_value[pos] == ' ' || header_value[pos] == '\t')) ++pos;
        if (pos < header_value.size() && header_value[pos] == '"') {
            for (++pos; pos < header_value.size() && header_value[pos] != '"'; ++pos) {
                if (header_value[pos] == '\\' && pos + 1 < header_value.size()) ++pos;
                value.push_back(header_value[pos]);
            }
            pos = header_value.find(';', pos);
        } else {
            const std::size_t end = header_value.find(';', pos);
            value = std::string(trim(header_value.substr(pos, end == std::string_view::npos ? end : end - pos)));
            pos = end;
        }
        if (to_lower_ascii(key) == to_lower_ascii(name)) return value;
    }
    return std::nullopt;
}

bool is_json_content_type(std::string_view content_type) {
    const std::string type = media_type(content_type);
    if (!starts_with(type, "application/")) return false;
    const std::string_view subtype = std::string_view(type).substr(std::string_view("application/").size());
    return subtype == "json" || ends_with(subtype, "+json");
}

std::optional<std::string> json_shape_complaint(std::string_view text, const JsonLimits& limits) {
    std::size_t depth = 0;
    std::size_t items = 0;
    bool in_string = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (in_string) {
            if (c == '\\') {
                ++i;  // the escaped character, a quote included
            } else if (c == '"') {
                in_string = false;
            }
            continue;
        }
        switch (c) {
        case '"':
            in_string = true;
            break;
        case '[':
        case '{':
            if (++depth > limits.depth)
                return fmt::format("arrays and objects nest deeper than {} levels", limits.depth);
            [[fallthrough]];
        case ',':
            // An opening bracket begins the first item, a comma the next one.
            if (++items > limits.items) return fmt::format("more than {} items in arrays and objects", limits.items);
            break;
        case ']':
        case '}':
            if (depth > 0) --depth;
            break;
        default:
            break;
        }
    }
    return std::nullopt;
}

BodyResult<nlohmann::json> json_body(const Request& request) {
    const std::optional<std::string> content_type = request.header("content-type");
    if (!content_type || !is_json_content_type(*content_type))
        return BodyRejection{.status = 415, .text = std::string(json_rejected)};
    if (std::optional<std::string> complaint = json_shape_complaint(request.body()))
        return BodyRejection{.status = 400, .text = "Failed to parse the request body as JSON: " + *complaint};
    // A member named twice is refused rather than read as its last value: two readers of one body
    // (a proxy's check, say, and this server) must not see two different requests.
    std::vector<std::set<std::string>> objects;
    std::optional<std::string> repeated;
    const auto note_keys = [&](int, nlohmann::json::parse_event_t event, nlohmann::json& parsed) {
        using Event = nlohmann::json::parse_event_t;
        if (event == Event::object_start) objects.emplace_back();
        if (event == Event::object_end && !objects.empty()) objects.pop_back();
        if (event == Event::key && !objects.empty() && !objects.back().insert(parsed.get<std::string>()).second &&
            !repeated) {
            repeated = parsed.get<std::string>();
        }
        return true;
    };
    try {
        nlohmann::json value = nlohmann::json::parse(request.body(), note_keys);
        if (repeated) {
            return BodyRejection{.status = 400,
                                 .text = fmt::format("Failed to parse the request body as JSON: duplicate field `{}`",
                                                     *repeated)};
        }
        return value;
    } catch (const nlohmann::json::exception& e) {
        return BodyRejection{
            .status = 400, .text = "Failed to parse the request body as JSON: " + std::string(plain_complaint(e.what()))};
    }
}

BodyResult<NameValues> form_body(const Request& request) {
    const std::optional<std::string> content_type = request.header("content-type");
    if (!content_type || media_type(*content_type) != "application/x-www-form-urlencoded")
        return BodyRejection{.status = 415, .text = std::string(form_rejected)};
    return parse_name_values(request.body());
}

BodyResult<std::vector<FormPart>> multipart_body(const Request& request) {
    const std::optional<std::string> content_type = request.header("content-type");
    if (!content_type || media_type(*content_type) != "multipart/form-data")
        return BodyRejection{.status = 400, .text = std::string(boundary_rejected)};
    const std::optional<std::string> boundary = header_parameter(*content_type, "boundary");
    if (!boundary || boundary->empty()) return BodyRejection{.status = 400, .text = std::string(boundary_rejected)};
    Result<std::vector<FormPart>> parts = parse_multipart(request.body(), *boundary);
    if (!parts) return BodyRejection{.status = 400, .text = parts.error().text()};
    return std::move(parts).value();
}

}  // namespace quolix::web
