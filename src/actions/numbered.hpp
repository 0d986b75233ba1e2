#pragma once
// Steps the families of things dialled by a number share (ring groups, queues, menus): reading a
// number of seconds, checking a new number before it is taken, the recording choice, and
// switching a thing off and on again.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "actions/action.hpp"
#include "actions/transaction.hpp"
#include "core/runtime.hpp"

namespace quolix {

// Whole seconds written as a signed 32-bit decimal number (an optional "+" or "-", then digits
// only), when the value is at least `least`; none for any other text.
std::optional<std::int32_t> read_seconds(std::string_view text, std::int32_t least);

// True for the ways calls through a group or queue are recorded: "" (the installation's setting),
// "all" and "none".
bool is_recording_choice(std::string_view text);

// The refusal of a number that cannot be given to a new thing: not digits (`not_digits`, a
// catalogue text), one digit only, or already something else. None when the number is free.
// Read in the transaction that stores the thing, under the number space's guard.
std::optional<ActionOutcome> refuse_unusable_number(const ActionContext& c, Reader& reader, const std::string& number,
                                                    std::string_view not_digits);

// Checks and stores a new group, queue or menu in one transaction under the number space's guard
// and the ways' guard: `store` runs once `checks` found nothing to refuse (its own refusals
// included). A write the schema refused is answered with `taken`, a catalogue text filled with
// {number}: the number was free a moment ago, so whatever stopped the insert, the thing is not new.
// A database that failed otherwise stored nothing and is answered as that (in_transaction).
Task<ActionOutcome> add_numbered(ActionContext& c, const std::string& number, std::string_view not_digits,
                                 std::function<std::optional<ActionOutcome>(pqxx::work&)> checks,
                                 std::function<ActionOutcome(pqxx::work&)> store, std::string_view taken);

// What one kind of thing says when it is switched off or on. The statement flips `is_active` of
// the row whose number is $1 and returns the new value; the sentences fill {number} (and
// {error} after it).
struct ActiveSwitch {
    const char* flip_sql;
    std::string_view could_not;
    std::string_view no_such;
    std::string_view now_on;
    std::string_view now_off;
};

// Flips the thing the argument "number" names, taken exactly as sent.
Task<ActionOutcome> flip_active(ActionContext& c, const ActiveSwitch& words);

}  // namespace quolix
