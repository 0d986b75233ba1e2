#include "api/removes.hpp"

#include <variant>

#include "api/query_records.hpp"

namespace quolix::api {

Task<web::Response> answer_remove(AppState& state, const web::Request& request, const RemoveOf& remove,
                                  std::string_view path_key, std::string key) {
    std::variant<ConfirmQuery, std::string> query = read_confirm_query(raw_query(request));
    if (const std::string* complaint = std::get_if<std::string>(&query)) co_return query_refusal(*complaint);

    {
        const Snapshot snapshot = co_await read_snapshot(state);
        if (!remove.exists(snapshot, key)) co_return answer_halt(not_found(remove.kind, path_key));
    }

    std::optional<std::string> confirm = std::get<ConfirmQuery>(std::move(query)).confirm;
    const ActionArguments arguments = remove_arguments(std::move(key), std::move(confirm));
    OrHalt<std::string> removed = co_await answer_api_action(state, request_plugin(request), remove.action, arguments);
    if (!removed) co_return answer_halt(removed.halt());
    co_return answer_said(removed.value());
}

}  // namespace quolix::api
