#include "web/app_screens.hpp"

#include <optional>
#include <utility>
#include <vector>

#include "actions/press.hpp"
#include "core/phone_numbers.hpp"
#include "screens/build_screen.hpp"
#include "snapshot/call_rows.hpp"
#include "surface/caller_card.hpp"
#include "surface/reply_text.hpp"
#include "web/screen_presses.hpp"
#include "web/sheet_companions.hpp"

namespace quolix::web {
namespace {

using nlohmann::json;

constexpr const char* contact_of_number_sql = "SELECT name, company FROM contacts WHERE number = $1";

// The phone book's entry of the number.
struct Contact {
    std::optional<std::string> name;
    std::optional<std::string> company;
};

// The entry when exactly one row has the number; none for no row, several or a failed query.
Task<Contact> find_contact(DbClient& db, std::string number) {
    auto found = co_await db.run([number = std::move(number)](pqxx::connection& connection) -> Contact {
        pqxx::nontransaction work(connection);
        const pqxx::result rows = work.exec_params(contact_of_number_sql, number);
        if (rows.size() != 1) return {};
        const auto text = [&](const char* column) -> std::optional<std::string> {
            if (rows[0][column].is_null()) return std::nullopt;
            return rows[0][column].as<std::string>();
        };
        return Contact{text("name"), text("company")};
    });
    co_return found ? std::move(*found) : Contact{};
}

// The lookup reads who answered and for how long; queue, wait and giving up are not asked for.
EarlierCall earlier_call(const RecentCall& call) {
    return EarlierCall{
        .started = call.started, .answered = call.answered, .answered_by = call.answered_by, .talk_ms = call.talk_ms};
}

Response screen_reply(ScreenAnswer answer) {
    return Response::bytes(200, "application/json", surface_reply_text(std::move(answer)));
}

}  // namespace

Task<Response> answer_call_card(AppState& state, const json& payload, Language language) {
    std::string typed;
    if (payload.is_object()) {
        if (const auto found = payload.find("number"); found != payload.end() && found->is_string())
            typed = found->get<std::string>();
    }
    const std::string number = normalize_number(typed);
    const Contact contact = co_await find_contact(*state.db, number);
    const std::vector<RecentCall> recent = co_await list_recent_calls(*state.db, number);
    std::vector<EarlierCall> calls;
    for (const RecentCall& call : recent) calls.push_back(earlier_call(call));
    co_return screen_reply(render_caller_card(number, contact.name, contact.company, calls, language));
}

Task<Response> answer_section(AppState& state, const AppPerson& person, Language language) {
    if (!person.is_admin) co_return Response::json(200, json::object());
    co_return Response::bytes(200, "application/json",
                              co_await build_screen_reply(state, Area::of(AreaKind::overview), {}, std::nullopt,
                                                          std::nullopt, language));
}

Task<Response> answer_app_action(AppState& state, const AppPerson& person, json payload, Language language) {
    if (auto complaint = request_complaint(payload)) co_return Response::text(400, std::move(*complaint));
    ActionRequest pressed{
        .request = std::move(payload), .actor = person.username, .administrator = person.is_admin, .language = language};
    nlohmann::json aside = set_aside_sheet_fields(pressed.request);
    PressResult outcome = co_await press_action(state, pressed);
    put_back_arguments(pressed.request, std::move(aside));
    if (!person.is_admin || action_name(pressed.request) == "contact.add") co_return screen_reply(note_screen(outcome.sentence));

    ScreenAfterPress after = screen_after_press(std::move(pressed.request), outcome);
    co_return Response::bytes(200, "application/json",
                              co_await build_screen_reply(state, std::move(after.area), std::move(after.form),
                                                          std::move(after.said), std::nullopt, language));
}

}  // namespace quolix::web
