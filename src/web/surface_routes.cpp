#include "web/surface_routes.hpp"

#include <optional>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "actions/press.hpp"
#include "core/language.hpp"
#include "core/text.hpp"
#include "screens/build_screen.hpp"
#include "web/bodies.hpp"
#include "web/guards.hpp"
#include "web/same_origin.hpp"
#include "web/screen_presses.hpp"
#include "web/sheet_companions.hpp"

namespace quolix::web {
namespace {

using nlohmann::json;

constexpr std::string_view action_media_type = "application/json";

// The person the session guard attached; behind the guard there always is one.
SignedIn signed_in(const Request& request) {
    const SignedIn* person = request.attached<SignedIn>();
    return person != nullptr ? *person : SignedIn{};
}

// Checked before the body is read: a press is JSON, whatever parameters follow the media type (a
// charset). The media type is compared without regard to case, as media types are; a longer one
// that merely begins with it is not taken.
Guard action_is_json() {
    return [](Request& request) -> Task<std::optional<Response>> {
        const std::optional<std::string> type = request.header("content-type");
        if (type && is_visible_ascii(*type) && media_type(*type) == action_media_type) {
            co_return std::nullopt;
        }
        co_return Response::text(415, "an action is JSON");
    };
}

std::size_t action_body_limit(const Request& request) {
    return signed_in_admin(request) ? admin_action_body_limit : member_action_body_limit;
}


// After an "open" that said nothing: the notice it carried, cut to its first characters, unless it
// is only white space.
std::optional<std::string> notice_of_open(const ScreenAfterPress& after) {
    if (after.action != "open") return std::nullopt;
    const std::string* notice = argument_text(after.arguments, "notice");
    if (notice == nullptr || trim(*notice).empty()) return std::nullopt;
    return std::string(first_characters(*notice, longest_notice));
}

}  // namespace

Handler get_surface(std::shared_ptr<AppState> state) {
    return [state](Request& request) -> Task<Response> {
        const Language language = request_language(request);
        const SignedIn person = signed_in(request);
        if (!person.is_admin) {
            co_return Response::text(403, std::string(translate(
                                              language, "This is the administration screen, and you do not administer.")));
        }
        co_return Response::bytes(200, "application/json",
                                  co_await build_screen_reply(*state, Area::of(AreaKind::overview), {}, std::nullopt,
                                                              person.username, language));
    };
}

RouteGroup& add_screen_action_route(Router& router, std::shared_ptr<AppState> state) {
    auto& group = router.group();
    group.guard(session_guard(state));
    group.guard(same_origin_guard(state));
    group.guard(action_is_json());
    group.too_large_text("that is more than this door takes");
    group.post(
        "/api/surface/action",
        [state](Request& request) -> Task<Response> {
            const Language language = request_language(request);
            // The body is handed over: an administrator's upload is not held twice while it is pressed.
            std::optional<json> body = parse_json_keeping_long_strings(request.take_body());
            if (!body) co_return Response::text(400, "that is not an action");
            if (auto complaint = request_complaint(*body)) co_return Response::text(400, std::move(*complaint));

            const SignedIn person = signed_in(request);
            ActionRequest pressed{
                .request = std::move(*body), .actor = person.username, .administrator = person.is_admin, .language = language};
            nlohmann::json aside = set_aside_sheet_fields(pressed.request);
            PressResult outcome = co_await press_action(*state, pressed);
            put_back_arguments(pressed.request, std::move(aside));
            if (!person.is_admin) co_return Response::json(outcome.refused ? 403 : 200, json{{"said", outcome.sentence}});

            ScreenAfterPress after = screen_after_press(std::move(pressed.request), outcome);
            if (!after.said) after.said = notice_of_open(after);
            // A form's values that came back would be lost to a fresh fetch: that screen is not live.
            const Refetch refetch = outcome.values.empty() ? Refetch::when_live : Refetch::never;
            co_return Response::bytes(200, "application/json",
                                      co_await build_screen_reply(*state, std::move(after.area), std::move(after.form),
                                                                  std::move(after.said), person.username, language,
                                                                  refetch));
        },
        action_body_limit);
    return group;
}

}  // namespace quolix::web
