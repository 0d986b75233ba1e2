#pragma once
// What decide takes and gives: the request of one action with its arguments, and the outcome,
// a finished sentence in the person's language, done or refused.

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/app_state.hpp"
#include "core/language.hpp"

namespace quolix {

// Who brings a stored change into Asterisk: the action itself, where its change goes live at
// once, or the caller, once after a run of actions (a move being carried over).
enum class RoutingApply { by_action, by_caller };

// Where a request's arguments come from. A screen's press (the web interface's, the phone app's)
// carries the fields of the form around the pressed line beside the line's own; a program (a
// plugin, the API, a move's step) names every argument itself.
enum class PressFrom { program, screen };

struct ActionRequest {
    // {"action": "noun.verb", "arguments": {...}} as the door received it.
    nlohmann::json request;
    // The signed-in person who acts; empty for the API, plugins and a move's steps.
    std::string actor;
    bool administrator = false;
    Language language = Language::german;
    RoutingApply routing = RoutingApply::by_action;
    PressFrom from = PressFrom::program;
};

struct ActionOutcome {
    bool refused = false;
    std::string sentence;
    // Named values for the caller; only a few actions fill it.
    nlohmann::json values = nlohmann::json::object();
    // The first sentence of `sentence` as the action's own wording ends it, filled; empty where
    // the wording is not known. A name or pattern it quotes may hold ". " without ending it.
    std::string opening;
    // Refused because the database failed: nothing was stored, and asking again later may go
    // through. The HTTP API answers it 503 rather than as a refusal of the request itself.
    bool unavailable = false;
    // False when the change is stored but Asterisk could not be told of it; the sentence then
    // says so, and the HTTP API answers 202 as for a routing that could not be applied.
    bool live = true;
    // Done, but everything already was as asked: nothing stored differs, so nothing needs to go
    // live, and no screen needs to hear of it.
    bool unchanged = false;

    static ActionOutcome done(std::string sentence, nlohmann::json values = nlohmann::json::object()) {
        return {.refused = false, .sentence = std::move(sentence), .values = std::move(values)};
    }
    static ActionOutcome refuse(std::string sentence) {
        return {.refused = true, .sentence = std::move(sentence), .values = nlohmann::json::object()};
    }
    // The refusal of a database failure, without words: decide gives it the sentence in the
    // person's language.
    static ActionOutcome database_failed() {
        ActionOutcome outcome = refuse(std::string());
        outcome.unavailable = true;
        return outcome;
    }
};

// The outcome, marked as a change that found everything as asked already.
ActionOutcome unchanged(ActionOutcome outcome);

// The sentence of a change that is stored but not live: `english` (with {done} and {why})
// translated, then {done} filled with the done sentence and {why} with the reason, each
// translated already, so that neither is read for placeholders. The done sentence and the whole
// end as sentences do, with a full stop where they end in what they quote.
std::string stored_but(Language language, std::string_view english, const std::string& done, const std::string& why);

// An argument's text as every action reads it: trimmed of white space. A thing an action stores
// under a key that was sent is found again under this text.
std::string argument_text(std::string_view sent);

// The request's arguments, read as the actions read them.
class Arguments {
public:
    // Reads the arguments where the request holds them, without a copy (an upload among them may
    // be hundreds of megabytes): the request must outlive the Arguments.
    explicit Arguments(const nlohmann::json& request);
    // Keeps the arguments of a request made on the spot.
    explicit Arguments(nlohmann::json&& request);
    Arguments(const Arguments&) = delete;
    Arguments& operator=(const Arguments&) = delete;

    // The value when it is a JSON string, trimmed of white space; else the empty text.
    std::string text(std::string_view name) const;
    // The value as sent when it is a JSON string, not trimmed; else the empty text.
    std::string untrimmed(std::string_view name) const;
    // True exactly for the JSON string "yes".
    bool yes(std::string_view name) const;
    // The raw JSON value, or null.
    const nlohmann::json& raw(std::string_view name) const;
    // Every argument, in byte order of the names.
    const nlohmann::json& all() const { return *arguments_; }

private:
    nlohmann::json owned_;
    const nlohmann::json* arguments_;
};

// Everything one action's code works with.
struct ActionContext {
    AppState& state;
    const ActionRequest& request;
    std::string action;
    Arguments args;

    Language language() const { return request.language; }
    // The English sentence translated into the request's language, then filled.
    std::string say(std::string_view english, std::initializer_list<Placeholder> values = {}) const {
        return quolix::say(request.language, english, values);
    }
    ActionOutcome done(std::string_view english, std::initializer_list<Placeholder> values = {},
                       nlohmann::json named = nlohmann::json::object()) const {
        ActionOutcome outcome = ActionOutcome::done(say(english, values), std::move(named));
        outcome.opening = say_opening(request.language, english, values);
        return outcome;
    }
    ActionOutcome refuse(std::string_view english, std::initializer_list<Placeholder> values = {}) const {
        return ActionOutcome::refuse(say(english, values));
    }
    // The answer of a change that found everything as asked already: done, and unchanged.
    ActionOutcome nothing_changed(std::string_view key) const {
        return unchanged(done("Nothing changed: {key} already is as asked.", {{"key", key}}));
    }
    // The same for a change of the installation's settings.
    ActionOutcome settings_unchanged() const {
        return unchanged(done("Nothing changed: every setting already is as asked."));
    }
    // One argument with two names: the pressed line's own (`own`) and the form's around it
    // (`form`), read in its place where the line gives none. From a screen the line's wins where it
    // gives one (`own_given`); a program that sends both, saying different things, is refused
    // rather than having one of them dropped without a word.
    std::optional<ActionOutcome> refuse_two_names(std::string_view own, std::string_view form, bool own_given) const;
};

// The action name of a request: its "action" member when that is a JSON string, else empty.
std::string action_name(const nlohmann::json& request);

}  // namespace quolix
