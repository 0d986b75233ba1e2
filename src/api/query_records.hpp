#pragma once
// The query records of the HTTP API: the confirmation of a remove and the filter of the call
// lists. The query is read as a form (percent escapes decoded, "+" a blank, a key without "="
// has the empty value); a field given twice is refused, as is a period or outcome of the call
// lists that is none of their words. A key that is no field of the operation is refused before
// the operation runs (unknown_query_parameter), so the readers here pass over none that matters.

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "web/request.hpp"
#include "web/response.hpp"

namespace quolix::api {

struct ConfirmQuery {
    std::optional<std::string> confirm;
    bool operator==(const ConfirmQuery&) const = default;
};

struct CallsQuery {
    std::optional<std::string> since;
    std::optional<std::string> only;
    std::optional<std::string> filter;
    std::optional<std::string> queue;
    std::optional<std::string> limit;  // the list's length; the download takes no limit
    bool operator==(const CallsQuery&) const = default;
};

// The record, or the complaint: "duplicate field `{}`", or for `since` and `only` a word that is
// not one of theirs.
std::variant<ConfirmQuery, std::string> read_confirm_query(std::string_view query);
std::variant<CallsQuery, std::string> read_calls_query(std::string_view query);

// The complaint about the first query parameter of the request that is not one of `names`
// ("unknown field `{}`, expected …"); none when each is one of them.
std::optional<std::string> unknown_query_parameter(const web::Request& request, const std::vector<std::string>& names);

// The query string of the request as it came, without its "?".
std::string_view raw_query(const web::Request& request);

// The 400 Refusal "Failed to deserialize query string: {complaint}".
web::Response query_refusal(std::string_view complaint);

}  // namespace quolix::api
