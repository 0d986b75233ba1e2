#include "web/wake_routes.hpp"

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <fmt/format.h>

#include "calls/wake_aliases.hpp"
#include "calls/wake_ups.hpp"
#include "core/phone_numbers.hpp"

namespace quolix::web {
namespace {

using calls::WakeKind;
using calls::WakeMessage;
using calls::WakeOutcome;

constexpr const char* wake_driver_sql = "SELECT wake_driver FROM endpoints WHERE extension = $1";
// The wake driver of an extension that is deliberately never woken.
constexpr std::string_view never_woken = "none";

// An extension that may be woken: its alias, and its newest contact before the wake-up.
struct Wakeable {
    std::string alias;
    std::optional<std::string> contact_before;
};

// The extension's alias, learned from its contact or stored earlier; or, as the error's text, the
// outcome that ends the wake-up before anything is sent.
Task<Result<Wakeable>> find_wakeable(AppState& state, const std::string& extension) {
    auto driver = co_await state.db->run([&extension](pqxx::connection& connection) -> std::optional<std::string> {
        pqxx::nontransaction work(connection);
        const pqxx::result rows = work.exec_params(wake_driver_sql, extension);
        if (rows.empty()) return std::nullopt;
        return rows[0][0].as<std::string>();
    });
    if (!driver) co_return Error::sentence(fmt::format("database-error {}", driver.error().text()));
    if (!*driver) co_return Error::sentence("unknown-extension");
    if (**driver == never_woken) co_return Error::sentence("not-wanted");

    std::optional<std::string> before = co_await calls::read_contact_uri(*state.db, extension);
    std::optional<std::string> alias = co_await calls::store_wake_alias(*state.db, extension, before);
    if (!alias) co_return Error::sentence("no-alias");
    co_return Wakeable{.alias = std::move(*alias), .contact_before = std::move(before)};
}

Task<WakeOutcome> send_wake(AppState& state, WakeMessage message) {
    co_return co_await calls::send_wake_up(state.wake, message, state.current_sip_domain());
}

// Waits for the woken phone to register again: "woken" at the first reading of the newest
// contact that differs from the one before (appeared, changed or gone), "woken-no-return" when
// none did by the deadline. The deadline is looked at before each reading only, so a reading
// under way when it passes still counts.
Task<std::string> wait_for_return(AppState& state, const std::string& extension,
                                  const std::optional<std::string>& before, WakeWait wait) {
    const auto deadline = std::chrono::steady_clock::now() + wait.longest;
    boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor);
    while (std::chrono::steady_clock::now() < deadline) {
        if (co_await calls::read_contact_uri(*state.db, extension) != before) co_return "woken";
        timer.expires_after(wait.every);
        co_await timer.async_wait(boost::asio::use_awaitable);
    }
    co_return "woken-no-return";
}

// Forgets a retired alias first; then the outcome as the dial plan reads it.
Task<std::string> settle(AppState& state, const std::string& extension, const WakeOutcome& outcome) {
    if (outcome.kind == WakeOutcome::Kind::alias_retired) co_await calls::forget_wake_alias(*state.db, extension);
    co_return calls::wake_outcome_text(outcome);
}

Response answer(const std::string& extension, std::string outcome) {
    return Response::text(200, calls::log_wake(extension, std::move(outcome)));
}

}  // namespace

Handler wake_phone(std::shared_ptr<AppState> state, WakeWait wait) {
    return [state, wait](Request& request) -> Task<Response> {
        const std::string extension = request.param("extension");
        const std::string caller = request.query("caller").value_or("");
        const std::string call_id = request.query("call_id").value_or("");

        auto wakeable = co_await find_wakeable(*state, extension);
        if (!wakeable) co_return answer(extension, wakeable.error().text());

        const WakeOutcome outcome = co_await send_wake(*state, WakeMessage{
            .pn_provider = std::string(calls::wake_provider),
            .pn_prid = wakeable->alias,
            .kind = WakeKind::call,
            .to = extension,
            .sender = caller,
            .call_id = call_id,
        });
        if (outcome.kind != WakeOutcome::Kind::woken) co_return answer(extension, co_await settle(*state, extension, outcome));
        co_return answer(extension, co_await wait_for_return(*state, extension, wakeable->contact_before, wait));
    };
}

Handler wake_phone_for_message(std::shared_ptr<AppState> state) {
    return [state](Request& request) -> Task<Response> {
        const std::string extension = request.param("extension");

        auto wakeable = co_await find_wakeable(*state, extension);
        if (!wakeable) co_return answer(extension, "no-message-wake");

        const std::string call_id = request.query("call_id").value_or("");
        const std::string cseq = request.query("cseq").value_or("");
        // Asterisk neither stores a SIP MESSAGE nor sends it again, so its text travels in the
        // wake-up; the key lets the push service drop a repeat of the same MESSAGE.
        const WakeOutcome outcome = co_await send_wake(*state, WakeMessage{
            .pn_provider = std::string(calls::wake_provider),
            .pn_prid = wakeable->alias,
            .kind = WakeKind::message,
            .to = extension,
            .sender = request.query("sender").value_or(""),
            .body = request.query("body").value_or(""),
            .dedup = message_wake_key(extension, call_id, cseq),
        });
        co_return answer(extension, fmt::format("message-{}", co_await settle(*state, extension, outcome)));
    };
}

}  // namespace quolix::web
