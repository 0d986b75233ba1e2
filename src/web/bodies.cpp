#include "web/bodies.hpp"

#include <optional>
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

// A string of the text between two quotes: its content runs from `begin` to `end`.
struct StringSpan {
    std::size_t begin;
    std::size_t end;
    std::size_t size() const { return end - begin; }
};

// Marks a string taken out of a text; its number follows. A text whose own strings look like a
// mark is not taken, since a mark found twice or not at all refuses it.
constexpr std::string_view taken_mark = "\\u0000quolix-taken-";
constexpr std::string_view taken_value = std::string_view("\0quolix-taken-", 14);

// The long strings of the text that can be taken out as they stand: values (not names of
// members), of printable ASCII without a backslash, at least `long_string` bytes.
std::vector<StringSpan> long_plain_strings(std::string_view text, std::size_t long_string) {
    std::vector<StringSpan> spans;
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (text[at] != '"') continue;
        const std::size_t begin = at + 1;
        bool plain = true;
        std::size_t end = begin;
        for (; end < text.size() && text[end] != '"'; ++end) {
            const auto byte = static_cast<unsigned char>(text[end]);
            if (byte == '\\') {
                plain = false;
                ++end;  // the escaped character, a quote included
            } else if (byte < 0x20 || byte > 0x7e) {
                plain = false;
            }
        }
        if (end >= text.size()) break;  // the text ends inside a string: the parser says so
        at = end;
        if (!plain || end - begin < long_string) continue;
        std::size_t next = end + 1;
        while (next < text.size() && (text[next] == ' ' || text[next] == '\t' || text[next] == '\n' || text[next] == '\r')) {
            ++next;
        }
        if (next < text.size() && text[next] == ':') continue;
        spans.push_back({begin, end});
    }
    return spans;
}

// Puts each taken string back where its mark stands in the value; false when a mark is not one
// of those made, or stands twice.
bool put_back(nlohmann::json& value, std::vector<std::optional<std::string>>& taken) {
    if (value.is_object() || value.is_array()) {
        for (nlohmann::json& item : value) {
            if (!put_back(item, taken)) return false;
        }
        return true;
    }
    if (!value.is_string()) return true;
    const std::string& text = value.get_ref<const std::string&>();
    if (!starts_with(text, taken_value)) return true;
    const std::string_view number = std::string_view(text).substr(taken_value.size());
    std::size_t index = 0;
    for (const char digit : number) {
        if (digit < '0' || digit > '9' || index > taken.size()) return false;
        index = index * 10 + static_cast<std::size_t>(digit - '0');
    }
    if (number.empty() || index >= taken.size() || !taken[index]) return false;
    value = std::move(*taken[index]);
    taken[index].reset();
    return true;
}

}  // namespace

std::optional<nlohmann::json> parse_json_keeping_long_strings(std::string text, std::size_t long_string) {
    const std::vector<StringSpan> spans = long_plain_strings(text, long_string);
    if (spans.empty()) {
        if (json_shape_complaint(text)) return std::nullopt;
        nlohmann::json value = nlohmann::json::parse(text, nullptr, false);
        if (value.is_discarded()) return std::nullopt;
        return value;
    }
    std::string rest;
    std::size_t from = 0;
    for (std::size_t index = 0; index < spans.size(); ++index) {
        rest.append(text, from, spans[index].begin - from);
        rest += taken_mark;
        rest += std::to_string(index);
        from = spans[index].end;
    }
    rest.append(text, from);
    if (json_shape_complaint(rest)) return std::nullopt;
    nlohmann::json value = nlohmann::json::parse(rest, nullptr, false);
    if (value.is_discarded()) return std::nullopt;
    std::string().swap(rest);

    // Every string but the longest is copied out; the longest keeps the text's own buffer.
    std::size_t longest = 0;
    for (std::size_t index = 1; index < spans.size(); ++index) {
        if (spans[index].size() > spans[longest].size()) longest = index;
    }
    std::vector<std::optional<std::string>> taken(spans.size());
    for (std::size_t index = 0; index < spans.size(); ++index) {
        if (index != longest) taken[index] = text.substr(spans[index].begin, spans[index].size());
    }
    text.erase(spans[longest].end);
    text.erase(0, spans[longest].begin);
    taken[longest] = std::move(text);
    if (!put_back(value, taken)) return std::nullopt;
    for (const auto& left : taken) {
        if (left) return std::nullopt;  // a string whose mark the value lost: not the text's value
    }
    return value;
}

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
