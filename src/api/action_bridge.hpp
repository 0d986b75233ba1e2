#pragma once
// The small steps every handler of the HTTP API is built from: run an action the way a button on
// a screen does (through apply_api_action, so there is one road to decide), answer a request that
// is one action, switch a thing on or off only when asked for another state, join the sentences
// of several actions, the arguments of a remove, and the snapshot a read answers from.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "api/answers.hpp"
#include "api/api_backend.hpp"
#include "core/app_state.hpp"
#include "core/runtime.hpp"
#include "snapshot/snapshot.hpp"
#include "web/guards.hpp"
#include "web/request.hpp"

namespace quolix::api {

// Names `name` in an update's arguments when the body gave it, in the form the action reads (a
// number as decimal digits, a flag as "yes" or "no"). What a body leaves out is not named: the
// update keeps it as stored, read in the update's own turn, so two programs changing different
// fields of one thing at once never write back each other's old values.
void name_given(ActionArguments& arguments, const std::string& name, const std::optional<std::string>& given);
void name_given(ActionArguments& arguments, const std::string& name, const std::optional<std::int32_t>& given);
void name_given(ActionArguments& arguments, const std::string& name, const std::optional<std::uint32_t>& given);
void name_given(ActionArguments& arguments, const std::string& name, const std::optional<bool>& given);

// An update's arguments when they name a field beside its key; none when the body gave no field
// of it, and the update has nothing to change.
std::optional<ActionArguments> naming_a_field(ActionArguments arguments);

// Whether every change of one write request reached Asterisk: true at the start, and false for
// good once an action's change was stored but not applied. A false flag turns success into 202.
struct LiveFlag {
    bool live = true;
};

// The plugin the scope guard attached. Handlers run only behind that guard, so one is always
// there; without one the request goes on as an unnamed plugin.
const web::Plugin& request_plugin(const web::Request& request);

// Runs the action for the plugin. Done: gives its sentence and ANDs whether it is live into
// `live`; the empty text when it found everything as asked already, which the answer words as
// nothing changed. Refused: a Halt 422 with the refusal, `live` untouched.
Task<OrHalt<std::string>> run_api_action(ApiBackend& backend, const web::Plugin& plugin, std::string_view action,
                                         const ActionArguments& arguments, LiveFlag& live);
Task<OrHalt<std::string>> run_api_action(AppState& state, const web::Plugin& plugin, std::string_view action,
                                         const ActionArguments& arguments, LiveFlag& live);

// A thing a create just stored: the sentence of its action, and the key the action stored it
// under, by which the create reads it back.
struct Created {
    std::string said;
    std::string key;
};

// Runs the add action of a create like run_api_action. The key is the argument `key_member` as
// the action read it (decide trims every argument), so that " 58" is read back as the 58 stored.
Task<OrHalt<Created>> run_api_create(ApiBackend& backend, const web::Plugin& plugin, std::string_view action,
                                     const ActionArguments& arguments, std::string_view key_member, LiveFlag& live);

// A request that is this one action: the sentence when it is done and live, a Halt 202 with the
// sentence when it is stored but not live, a Halt 422 when it was refused.
Task<OrHalt<std::string>> answer_api_action(ApiBackend& backend, const web::Plugin& plugin, std::string_view action,
                                            const ActionArguments& arguments);
Task<OrHalt<std::string>> answer_api_action(AppState& state, const web::Plugin& plugin, std::string_view action,
                                            const ActionArguments& arguments);

// Runs the update action of a change when its arguments name a field beside the key, like
// run_api_action; the empty text when they name none, and there is nothing to change.
Task<OrHalt<std::string>> run_api_change(ApiBackend& backend, const web::Plugin& plugin, std::string_view action,
                                         ActionArguments arguments, LiveFlag& live);

// The answer of a write once its actions ran: Done with the thing as read back, 201 for a create
// and 200 for an update, or 202 with the sentence alone when a change is stored but not live.
web::Response answer_written(unsigned status, const LiveFlag& live, std::string_view said, Json result);

// The answer of a create whose add was committed when a later step halts: a halt for a database
// that could not be read or did not answer (503) would say the thing was not stored, which it was,
// so it is answered as a write that happened but is not all there yet, 202 with the sentences and
// refused false (a retry would only meet the thing); any other halt as it is.
web::Response answer_created_halt(const Halt& halt);

// The two sentences with one blank between them; either alone when the other is empty.
std::string join_sentences(std::string_view first, std::string_view second);

// The halt with the sentences said before it in front, its status kept.
Halt joined_halt(std::string_view said, const Halt& halt);

// {"key": key, "confirm": confirm or ""}: decide removes only when confirm is exactly "yes".
ActionArguments remove_arguments(std::string key, std::optional<std::string> confirm);

// A removal a program asked for without confirm=yes: the 422 that asks back in words for a
// program (where the screen has a button to press), {key} filled; nothing when it confirmed.
std::optional<Halt> ask_to_confirm(const std::optional<std::string>& confirm, std::string_view question,
                                   std::string_view key = {});

// What a program is asked before a thing is removed, and before a phone is unpaired.
inline constexpr std::string_view removal_question =
    "Remove {key} for good? Nothing that pointed at it will point anywhere. Send the request again with the query "
    "confirm=yes to remove it.";
inline constexpr std::string_view unpair_question =
    "Unpair this phone? It stops working at once, and pairing again is the only way back. Send the request again "
    "with the query confirm=yes to unpair it.";

// Only the parts `reach` names, as a look-up before a write and its read-back answer from. Never
// fails: what cannot be read is empty, and named among its unread parts, which lookup.hpp answers
// with 503.
Task<Snapshot> read_snapshot(AppState& state, SnapshotReach reach);

}  // namespace quolix::api
