/*
 * Words and wraps the answers of the API: small functions build the kind words and the 404 Halt,
 * and the rest turn a Halt, a value or a sentence into a JSON response.
 */
#include "api/answers.hpp"

#include <fmt/format.h>

namespace quolix::api {

// The result fills the {kind} of not_found: queue 600 and key 58 read "There is no agent in queue
// 600 called 58."
std::string agent_kind(std::string_view queue) { return fmt::format("agent in queue {}", queue); }

std::string message_kind(std::string_view mailbox) { return fmt::format("message in the mailbox of {}", mailbox); }

std::string phone_kind(std::string_view username) { return fmt::format("phone of {}", username); }

Halt not_found(std::string_view kind, std::string_view key) {
    return {.status = 404, .sentence = fmt::format("There is no {} called {}.", kind, key)};
}

web::Response answer_halt(const Halt& halt) { return web::refusal_answer(halt); }

web::Response answer_value(const Json& value) { return web::Response::json(200, value); }

namespace {

constexpr std::string_view nothing_changed = "Nothing changed: it already is as asked.";

}  // namespace

// An empty sentence is the sign for nothing changed, so the body never carries an empty "said".
web::Response answer_done(unsigned status, std::string_view said, Json result) {
    Json body = Json::object();
    // No action ran: everything the body asked for already was so.
    body["said"] = said.empty() ? nothing_changed : said;
    body["result"] = std::move(result);
    return web::Response::json(status, body);
}

web::Response answer_said(std::string_view said) {
    Json body = Json::object();
    body["said"] = said;
    return web::Response::json(200, body);
}

}  // namespace quolix::api
