#pragma once
// The query records of the HTTP API: the confirmation of a remove and the filter of the call
// lists. The query is read as a form (percent escapes decoded, "+" a blank, a key without "="
// has the empty value); keys that are no field are skipped, and a field given twice is refused,
// as is a period or outcome of the call lists that is none of their words.

#include <optional>
#include <string>
#include <string_view>
#include <variant>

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

// The query string of the request as it came, without its "?".
std::string_view raw_query(const web::Request& request);

// The 400 Refusal "Failed to deserialize query string: {complaint}".
web::Response query_refusal(std::string_view complaint);

}  // namespace quolix::api
