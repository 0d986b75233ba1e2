#pragma once
// Steps of a change stored whole, in one transaction with its checks: the switch of a thing set
// inside its add or update (rather than by a toggle after it, which could be refused once the
// rest was stored), whether the rows of the thing differ from before, and the sentence of the
// parts that did change. A change that changes nothing says so and is not applied again.

#include <optional>
#include <string>
#include <string_view>

#include <pqxx/pqxx>

#include "actions/action.hpp"
#include "actions/transaction.hpp"

namespace quolix {

// The switch an add or update is asked for in its argument `name`: "yes" on, "no" off; none when
// the argument is left out or empty, so that a new thing is on and a changed one keeps its state.
// decide refuses any other word before the action runs.
std::optional<bool> wanted_switch(const Arguments& args, std::string_view name);

// Sets the switch of the row whose key is `key` to `on` with `set_sql`, a statement that takes
// the key as $1 and the state as $2 and returns the state the row had before. Whether that
// differed; none when there is no such row (one gone within the change refuses all of it).
std::optional<bool> set_switch(pqxx::work& work, const char* set_sql, const std::string& key, bool on);

class ChangeTold;

// A thing's switch as a change sets it: the statement (as for set_switch), the sentences switched
// on and off (their placeholder `placeholder` filled with the key) and the refusal when the thing
// is gone ({key}).
struct SwitchWords {
    const char* set_sql;
    std::string_view placeholder;
    std::string_view now_on;
    std::string_view now_off;
    std::string_view no_such;
};

// Sets the switch of `key` to `on` inside a change and tells it when it changed; the refusal when
// there is no such thing.
std::optional<ActionOutcome> switch_within(const ActionContext& c, pqxx::work& work, const SwitchWords& words,
                                           const std::string& key, bool on, ChangeTold& told);

// The stored rows of one thing as one text, read with `image_sql` (key as $1, one text column):
// read before and after a change in its transaction, two equal texts mean that it changed
// nothing. The empty text for a thing that is not there.
std::string read_image(Reader& reader, const char* image_sql, const std::string& key);

// The sentence of a change, told part by part: each part that changed adds its sentence, in the
// order the parts are stored. A change none of whose parts changed anything is answered with
// nothing_changed.
class ChangeTold {
public:
    void add(std::string sentence);
    // A part told by an action's own done outcome: the first one's opening stays the opening.
    void add(ActionOutcome part);
    // A sentence about what was asked and already was so: told beside the changes, but no change
    // of its own.
    void add_note(std::string sentence);
    void add_if(bool changed, std::string sentence) {
        if (changed) add(std::move(sentence));
    }
    bool changed() const { return changed_; }
    // Done with the joined sentences, or nothing_changed naming `key`.
    ActionOutcome outcome(const ActionContext& c, std::string_view key) const;
    // Done with the joined sentences, or `unchanged`, marked as a change that changed nothing.
    ActionOutcome outcome(ActionOutcome unchanged) const;

private:
    std::string said_;
    std::string opening_;
    bool changed_ = false;
};

}  // namespace quolix
