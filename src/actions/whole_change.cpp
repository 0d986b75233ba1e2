#include "actions/whole_change.hpp"

namespace quolix {

std::optional<bool> wanted_switch(const Arguments& args, std::string_view name) {
    const std::string word = args.text(name);
    if (word == "yes") return true;
    if (word == "no") return false;
    return std::nullopt;
}

std::optional<bool> set_switch(pqxx::work& work, const char* set_sql, const std::string& key, bool on) {
    const pqxx::result rows = work.exec_params(set_sql, key, on);
    if (rows.empty()) return std::nullopt;
    return rows[0][0].as<bool>() != on;
}

std::optional<ActionOutcome> switch_within(const ActionContext& c, pqxx::work& work, const SwitchWords& words,
                                           const std::string& key, bool on, ChangeTold& told) {
    const std::optional<bool> switched = set_switch(work, words.set_sql, key, on);
    if (!switched) return c.refuse(words.no_such, {{"key", key}});
    told.add_if(*switched, c.say(on ? words.now_on : words.now_off, {{words.placeholder, key}}));
    return std::nullopt;
}

std::string read_image(Reader& reader, const char* image_sql, const std::string& key) {
    const pqxx::result rows = reader.exec_params(image_sql, key);
    if (rows.empty() || rows[0][0].is_null()) return std::string();
    return rows[0][0].as<std::string>();
}

void ChangeTold::add(std::string sentence) {
    changed_ = true;
    add_note(std::move(sentence));
}

void ChangeTold::add_note(std::string sentence) {
    if (sentence.empty()) return;
    if (!said_.empty()) said_ += ' ';
    said_ += sentence;
}

void ChangeTold::add(ActionOutcome part) {
    if (said_.empty()) opening_ = std::move(part.opening);
    add(std::move(part.sentence));
}

ActionOutcome ChangeTold::outcome(const ActionContext& c, std::string_view key) const {
    return outcome(c.nothing_changed(key));
}

ActionOutcome ChangeTold::outcome(ActionOutcome unchanged) const {
    if (!changed_) {
        unchanged.unchanged = true;
        return unchanged;
    }
    ActionOutcome done = ActionOutcome::done(said_);
    done.opening = opening_;
    return done;
}

}  // namespace quolix
