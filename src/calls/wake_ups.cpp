#include "calls/wake_ups.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/log.hpp"
#include "core/text.hpp"
#include "http_client/http_client.hpp"
#include "http_client/status_text.hpp"

namespace quolix::calls {
namespace {

constexpr std::string_view already_ringing_mark = "already ringing";
constexpr int status_not_found = 404;

std::string_view kind_text(WakeKind kind) { return kind == WakeKind::call ? "call" : "message"; }

}  // namespace

WakeClient make_wake_client(std::string url, std::string token, std::chrono::milliseconds limit) {
    return WakeClient{
        .url = std::move(url),
        .token = std::move(token),
        .client = std::make_shared<const http::HttpClient>(http::ClientSettings{.total_limit = limit}),
    };
}

Result<std::string> wake_up_body(const WakeMessage& message, std::string_view domain) {
    // nlohmann::json keeps an object's members in byte order of their names.
    const nlohmann::json body = {
        {"body", message.body},
        {"call_id", message.call_id},
        {"dedup", message.dedup},
        {"from", message.from},
        {"kind", kind_text(message.kind)},
        {"pbx_domain", domain},
        {"pn_prid", message.pn_prid},
        {"pn_provider", message.pn_provider},
        {"sender", message.sender},
        {"to", message.to},
    };
    try {
        return body.dump();
    } catch (const nlohmann::json::exception&) {
        // A text that is not UTF-8 (the dial plan passes the query's bytes as they came).
        return Error::sentence("the wake-up did not serialise");
    }
}

Task<WakeOutcome> send_wake_up(const WakeClient& client, const WakeMessage& message, std::string domain) {
    // Every serving state has its client; a state built without one wakes nobody.
    if (!client.client) co_return WakeOutcome{.reason = "no wake client is set up"};
    auto body = wake_up_body(message, domain);
    if (!body) co_return WakeOutcome{.reason = body.error().text()};

    http::HttpRequest request{.method = "POST", .url = client.url};
    request.headers.emplace_back("Content-Type", "application/json");
    if (!client.token.empty()) request.headers.emplace_back("Authorization", "Bearer " + client.token);
    request.body = std::move(*body);

    auto answer = co_await client.client->send(std::move(request));
    if (!answer) co_return WakeOutcome{.reason = answer.error().text()};
    if (answer->status == status_not_found) co_return WakeOutcome{.kind = WakeOutcome::Kind::alias_retired};
    if (answer->status >= 200 && answer->status <= 299) {
        const bool ringing = answer->body.find(already_ringing_mark) != std::string::npos;
        co_return WakeOutcome{.kind = ringing ? WakeOutcome::Kind::already_ringing : WakeOutcome::Kind::woken};
    }
    co_return WakeOutcome{.reason = fmt::format("{}: {}", http::describe_status(answer->status), trim(answer->body))};
}

std::string wake_outcome_text(const WakeOutcome& outcome) {
    switch (outcome.kind) {
        case WakeOutcome::Kind::woken: return "woken";
        case WakeOutcome::Kind::already_ringing: return "already-ringing";
        case WakeOutcome::Kind::alias_retired: return "refused alias retired";
        case WakeOutcome::Kind::refused: break;
    }
    return fmt::format("refused {}", outcome.reason);
}

std::string log_wake(std::string_view extension, std::string outcome) {
    print_out(fmt::format("wake      {}  {}", extension, outcome));
    return outcome;
}

}  // namespace quolix::calls
