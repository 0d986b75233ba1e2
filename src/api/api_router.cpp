#include "api/api_router.hpp"

#include <fmt/format.h>

#include "api/api_routes.hpp"
#include "api/open_routes.hpp"
#include "web/guards.hpp"
#include "web/refusal.hpp"

namespace quolix::api {
namespace {

// A path of the API that no operation has, or a method its path does not take, answered in the
// API's own shape with a sentence that says what is there instead.
web::Response refuse_unrouted(const web::Request& request, unsigned status, std::string_view allowed) {
    if (status == 405) {
        return web::refusal_answer({.status = 405,
                                    .sentence = fmt::format("{} does not take {}. It takes {}.", request.path(),
                                                            request.method(), allowed)});
    }
    return web::refusal_answer(
        {.status = 404,
         .sentence = fmt::format("There is no operation at {}. The description at /api/v1/openapi.json lists every "
                                 "path; none ends in a slash.",
                                 request.path())});
}

}  // namespace

web::Router build_api_router(std::shared_ptr<AppState> state) {
    // No document is built here: the served one is built from the same steps when first asked for.
    DocumentedRouter api;
    api.merge(add_open_routes());
    DocumentedRouter guarded = add_api_routes();
    guarded.token_guard(web::plugin_scope_guard(state));
    api.merge(std::move(guarded));
    web::Router router = std::move(api).into_router(std::move(state));
    router.unrouted_under("/api/v1", refuse_unrouted);
    return router;
}

}  // namespace quolix::api
