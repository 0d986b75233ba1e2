#pragma once
// How the HTTP API answers: a value of an answer type, a list of them, Done (the sentence and the
// thing as it is now), Said (a sentence alone), or the Refusal of a Halt. Every answer is
// "application/json".

#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "api/api_json.hpp"
#include "web/refusal.hpp"
#include "web/response.hpp"

namespace quolix::api {

// What ends a request early: an HTTP status and the sentence that says why. It is answered as the
// one Refusal of the API, whose `refused` follows the status.
using Halt = web::Refusal;

// A step's value, or the Halt that ends the request.
template <class T>
class [[nodiscard]] OrHalt {
public:
    OrHalt(T value) : state_(std::move(value)) {}
    OrHalt(Halt halt) : state_(std::move(halt)) {}

    explicit operator bool() const { return state_.index() == 0; }
    T& value() & { return std::get<0>(state_); }
    const T& value() const& { return std::get<0>(state_); }
    T&& value() && { return std::get<0>(std::move(state_)); }
    const Halt& halt() const { return std::get<1>(state_); }

private:
    std::variant<T, Halt> state_;
};

// The words that name a kind of thing in the 404 sentence.
namespace kind {
inline constexpr std::string_view extension = "extension";
inline constexpr std::string_view trunk = "trunk";
inline constexpr std::string_view route = "route";
inline constexpr std::string_view number = "number";
inline constexpr std::string_view group = "group";
inline constexpr std::string_view queue = "queue";
inline constexpr std::string_view menu = "menu";
inline constexpr std::string_view schedule = "schedule";
inline constexpr std::string_view holiday = "day off";
inline constexpr std::string_view person = "person";
inline constexpr std::string_view sound = "recording";
}  // namespace kind

// The kind words that name what something belongs to.
std::string agent_kind(std::string_view queue);
std::string message_kind(std::string_view mailbox);
std::string phone_kind(std::string_view username);

// 404 "There is no {kind} called {key}." with the key as the path gave it. English, never
// translated: the API speaks English.
Halt not_found(std::string_view kind, std::string_view key);

// The Refusal of the halt, with its status.
web::Response answer_halt(const Halt& halt);
// A value of an answer type, or a list of them, with status 200.
web::Response answer_value(const Json& value);
// Done: {"said": ..., "result": ...}, 201 for a create and 200 for an update.
web::Response answer_done(unsigned status, std::string_view said, Json result);
// Said: {"said": ...} with status 200.
web::Response answer_said(std::string_view said);

}  // namespace quolix::api
