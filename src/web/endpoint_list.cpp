/*
 * Serves the endpoint states as JSON, asking the database only once the caller is known to be an
 * administrator.
 */
#include "web/endpoint_list.hpp"

#include <nlohmann/json.hpp>

#include "snapshot/app_rows.hpp"
#include "web/guards.hpp"

namespace quolix::web {

Handler list_endpoint_states(std::shared_ptr<AppState> state) {
    return [state](Request& request) -> Task<Response> {
        // Without a SignedIn attached beforehand, this refuses everyone.
        if (!signed_in_admin(request)) co_return Response::text(403, administrators_only);
        co_return Response::json(200, co_await list_endpoint_statuses(*state->db));
    };
}

}  // namespace quolix::web
