#include "web/apply_route.hpp"

#include <nlohmann/json.hpp>

#include "core/language.hpp"
#include "web/guards.hpp"

namespace quolix::web {

Handler apply_routing_now(std::shared_ptr<AppState> state) {
    return [state](Request& request) -> Task<Response> {
        nlohmann::ordered_json answer;
        const SignedIn* person = request.attached<SignedIn>();
        if (person == nullptr || !person->is_admin) {
            // read_accept_language takes only visible ASCII and tabs; anything else is English.
            const Language language = request_language(request);
            answer["applied"] = false;
            answer["why"] = translate(language, "That is an administrator's to change.");
            co_return Response::json(403, answer);
        }
        std::optional<std::string> why = co_await state->applier->apply_routing(*state);
        answer["applied"] = !why;
        if (why) answer["why"] = *why;
        co_return Response::json(why ? 500 : 200, answer);
    };
}

}  // namespace quolix::web
