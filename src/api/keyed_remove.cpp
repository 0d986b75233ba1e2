#include "api/keyed_remove.hpp"

#include <variant>

#include "api/action_bridge.hpp"
#include "api/query_records.hpp"

namespace quolix::api {

Task<web::Response> remove_by_key(AppState& state, const web::Request& request, std::string_view parameter,
                                  std::string_view kind, std::string_view action, HoldsKey holds) {
    const std::string key = request.param(parameter);
    std::variant<ConfirmQuery, std::string> query = read_confirm_query(raw_query(request));
    if (const std::string* complaint = std::get_if<std::string>(&query)) co_return query_refusal(*complaint);
    {
        const Snapshot snapshot = co_await read_snapshot(state);
        if (!holds(snapshot, key)) co_return answer_halt(not_found(kind, key));
    }
    const ActionArguments arguments = remove_arguments(key, std::get<ConfirmQuery>(std::move(query)).confirm);
    OrHalt<std::string> said = co_await answer_api_action(state, request_plugin(request), action, arguments);
    if (!said) co_return answer_halt(said.halt());
    co_return answer_said(said.value());
}

}  // namespace quolix::api
