#include "web/sign_out.hpp"

#include <optional>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/text.hpp"
#include "credentials/tokens.hpp"
#include "web/bodies.hpp"
#include "web/session_cookie.hpp"

namespace quolix::web {
namespace {

constexpr const char* end_session_sql = "DELETE FROM sessions WHERE fingerprint = $1";

// Why the body is none a sign-out takes, or none: it takes no body, a JSON null or an empty JSON
// object, and a field it was sent would otherwise be passed over as if it had been done.
std::optional<Response> refuse_body(const Request& request) {
    if (request.body().empty()) return std::nullopt;
    auto body = json_body(request);
    if (!body) return body.rejection().response();
    if (body->is_null()) return std::nullopt;
    if (!body->is_object()) return Response::text(400, "signing out takes no field, and no body but an empty object");
    if (body->empty()) return std::nullopt;
    constexpr std::size_t longest_field_quoted = 100;
    const std::string_view field = first_characters(body->begin().key(), longest_field_quoted);
    return Response::text(400, fmt::format("signing out takes no field, not {}", field));
}

}  // namespace

Handler sign_out(std::shared_ptr<AppState> state) {
    return [state](Request& request) -> Task<Response> {
        if (auto refused = refuse_body(request)) co_return std::move(*refused);
        Response answer = Response::json(200, nlohmann::json{{"signed_in", false}});
        const auto token = request.cookie(session_cookie_name);
        if (!token) co_return answer;
        // A row that cannot be deleted changes nothing of the answer: the cookie goes all the same.
        auto ended = co_await state->db->run([fingerprint = fingerprint_token(*token)](pqxx::connection& connection) {
            pqxx::nontransaction work(connection);
            work.exec_params(end_session_sql, fingerprint);
        });
        (void)ended;
        answer.with_header("set-cookie", session_removal_cookie(session_cookie_is_secure(*state, request)));
        co_return answer;
    };
}

}  // namespace quolix::web
