#include "api/query_records.hpp"

#include <array>
#include <utility>

#include <fmt/format.h>

#include "api/answers.hpp"
#include "core/text.hpp"
#include "openapi/calls_words.hpp"

namespace quolix::api {
namespace {

// One query text as a form decodes it.
std::string form_decoded(std::string_view text) {
    std::string spaced(text);
    for (char& c : spaced) {
        if (c == '+') c = ' ';
    }
    return to_text_lossy(decode_hex_escapes(spaced, '%'));
}

// Fills the fields by name; the complaint when one is given twice.
template <std::size_t N>
std::optional<std::string> read_fields(std::string_view query,
                                       const std::array<std::pair<std::string_view, std::optional<std::string>*>, N>& fields) {
    for (const std::string& pair : split(query, '&')) {
        if (pair.empty()) continue;
        const std::size_t equals = pair.find('=');
        const std::string key = form_decoded(std::string_view(pair).substr(0, equals));
        const std::string value = equals == std::string::npos ? std::string() : form_decoded(pair.substr(equals + 1));
        for (const auto& [name, target] : fields) {
            if (name != key) continue;
            if (target->has_value()) return fmt::format("duplicate field `{}`", name);
            *target = value;
        }
    }
    return std::nullopt;
}

// The complaint of a choice given with a word the call lists do not know; none when it is one.
// A mistyped word is refused rather than read as the default, which would widen the answer.
template <std::size_t N>
std::optional<std::string> unknown_word(std::string_view name, const std::optional<std::string>& given,
                                        const std::string_view (&words)[N]) {
    if (!given) return std::nullopt;
    std::string listed;
    for (std::string_view word : words) {
        if (*given == word) return std::nullopt;
        listed += listed.empty() ? "" : ", ";
        listed += fmt::format("`{}`", word);
    }
    return fmt::format("invalid value for `{}`: \"{}\", expected one of {}", name, escape_control_characters(*given),
                       listed);
}

}  // namespace

std::variant<ConfirmQuery, std::string> read_confirm_query(std::string_view query) {
    ConfirmQuery record;
    const std::array<std::pair<std::string_view, std::optional<std::string>*>, 1> fields{{{"confirm", &record.confirm}}};
    if (auto complaint = read_fields(query, fields)) return std::move(*complaint);
    return record;
}

std::variant<CallsQuery, std::string> read_calls_query(std::string_view query) {
    CallsQuery record;
    const std::array<std::pair<std::string_view, std::optional<std::string>*>, 5> fields{{
        {"since", &record.since},
        {"only", &record.only},
        {"filter", &record.filter},
        {"queue", &record.queue},
        {"limit", &record.limit},
    }};
    if (auto complaint = read_fields(query, fields)) return std::move(*complaint);
    if (auto complaint = unknown_word("since", record.since, openapi::calls_since_words)) return std::move(*complaint);
    if (auto complaint = unknown_word("only", record.only, openapi::calls_only_words)) return std::move(*complaint);
    return record;
}

std::optional<std::string> unknown_query_parameter(const web::Request& request, const std::vector<std::string>& names) {
    const std::optional<std::string> unknown = web::first_unknown_query_name(request, names);
    if (!unknown) return std::nullopt;
    const std::string shown = escape_control_characters(*unknown);
    if (names.empty()) return fmt::format("unknown field `{}`: this takes no query", shown);
    std::string listed;
    for (const std::string& name : names) {
        listed += listed.empty() ? "" : ", ";
        listed += fmt::format("`{}`", name);
    }
    return fmt::format("unknown field `{}`, expected {}{}", shown, names.size() == 1 ? "" : "one of ", listed);
}

std::string_view raw_query(const web::Request& request) {
    std::string_view target = request.target();
    const std::size_t mark = target.find('?');
    if (mark == std::string_view::npos) return {};
    target.remove_prefix(mark + 1);
    return target.substr(0, target.find('#'));
}

web::Response query_refusal(std::string_view complaint) {
    return answer_halt({.status = 400, .sentence = fmt::format("Failed to deserialize query string: {}", complaint)});
}

}  // namespace quolix::api
