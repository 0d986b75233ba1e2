#include "web/call_list.hpp"

#include <algorithm>
#include <limits>
#include <string>

#include <nlohmann/json.hpp>

#include "core/text.hpp"
#include "snapshot/call_filter.hpp"
#include "snapshot/call_rows.hpp"
#include "snapshot/calls_csv.hpp"
#include "web/guards.hpp"

namespace quolix::web {
namespace {

std::optional<std::int64_t> parse_signed(std::string_view text) {
    const bool negative = !text.empty() && text.front() == '-';
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) text.remove_prefix(1);
    // parse_unsigned takes a "+" of its own; a second sign is not a number.
    if (text.empty() || text.front() == '+') return std::nullopt;
    constexpr auto largest = static_cast<unsigned long long>(std::numeric_limits<std::int64_t>::max());
    unsigned long long magnitude = 0;
    if (!parse_unsigned(text, negative ? largest + 1 : largest, magnitude)) return std::nullopt;
    if (!negative) return static_cast<std::int64_t>(magnitude);
    // Negated one short of the magnitude, so that the most negative number stays in range.
    return magnitude == 0 ? 0 : -static_cast<std::int64_t>(magnitude - 1) - 1;
}

}  // namespace

std::int64_t read_calls_limit(std::optional<std::string_view> limit) {
    const std::int64_t asked = (limit ? parse_signed(*limit) : std::nullopt).value_or(default_calls_limit);
    return std::clamp(asked, smallest_calls_limit, largest_calls_limit);
}

Handler list_calls(std::shared_ptr<AppState> state) {
    return [state](Request& request) -> Task<Response> {
        if (!signed_in_admin(request)) co_return Response::text(403, administrators_only);
        if (auto refused = refuse_unknown_query(request, {"limit"})) co_return std::move(*refused);
        const std::int64_t limit = read_calls_limit(request.query("limit"));
        co_return Response::json(200, co_await list_call_entries(*state->db, limit));
    };
}

Handler download_calls_csv(std::shared_ptr<AppState> state) {
    return [state](Request& request) -> Task<Response> {
        if (!signed_in_admin(request)) co_return Response::text(403, administrators_only);
        if (auto refused = refuse_unknown_query(request, {"since", "only", "queue", "filter"})) co_return std::move(*refused);
        ArgumentMap query;
        for (const auto& [name, value] : request.query_pairs()) query.insert_or_assign(name, value);
        CallsFilter filter = read_calls_filter(rename_calls_query(query));
        std::string text = co_await write_calls_csv(*state->db, std::move(filter));
        co_return Response::bytes(200, "text/csv; charset=utf-8", std::move(text))
            .with_header("content-disposition", "attachment; filename=\"calls.csv\"");
    };
}

}  // namespace quolix::web
