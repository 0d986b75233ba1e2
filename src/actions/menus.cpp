#include "actions/menus.hpp"

#include <algorithm>
#include <array>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "actions/checks.hpp"
#include "actions/named_over_stored.hpp"
#include "actions/numbered.hpp"
#include "actions/unanswered.hpp"
#include "actions/whole_change.hpp"
#include "core/text.hpp"

namespace quolix {
namespace {

// The menu as its update's arguments, so that what a change leaves out stays as stored.
constexpr const char* stored_menu_sql =
    "SELECT label AS menu_label, announcement AS menu_announcement, timeout_target AS menu_timeout,\n"
    "invalid_target AS menu_invalid FROM menus WHERE number = $1";

// The keys of a phone a menu can give a target.
constexpr std::array<std::string_view, 12> menu_keys = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "*", "#"};

constexpr const char* insert_menu_sql =
    "INSERT INTO menus (number, label, announcement, timeout_target, invalid_target) VALUES ($1, $2, $3, $4, $5)";
constexpr const char* update_menu_sql =
    "UPDATE menus SET label = $2, announcement = $3, timeout_target = $4, invalid_target = $5 WHERE number = $1";
constexpr const char* flip_menu_sql =
    "UPDATE menus SET is_active = NOT is_active WHERE number = $1 RETURNING is_active";
// The state before ($2 the one wanted), read in the statement that writes it.
constexpr const char* set_menu_switch_sql =
    "UPDATE menus n SET is_active = $2 FROM menus o WHERE n.number = o.number AND n.number = $1\n"
    "RETURNING o.is_active";
// The menu's own row without its switch: what its settings are, to tell whether a change changed them.
constexpr const char* menu_settings_image_sql =
    "SELECT (to_jsonb(m) - 'is_active')::text FROM menus m WHERE number = $1 FOR UPDATE";
// The keys a menu has now, each with its target.
constexpr const char* menu_keys_sql = "SELECT digit, target FROM menu_choices WHERE menu_number = $1";
// Setting a key that is set already replaces its target.
constexpr const char* set_choice_sql =
    "INSERT INTO menu_choices (menu_number, digit, target) VALUES ($1, $2, $3)\n"
    "ON CONFLICT (menu_number, digit) DO UPDATE SET target = EXCLUDED.target";
// The target a key of a menu has now, its row held until the change is stored.
constexpr const char* choice_now_sql =
    "SELECT target FROM menu_choices WHERE menu_number = $1 AND digit = $2 FOR UPDATE";
constexpr const char* clear_choice_sql = "DELETE FROM menu_choices WHERE menu_number = $1 AND digit = $2";

constexpr std::string_view no_announcement =
    "A menu without an announcement asks the caller to press a key and never says which.";

const ActiveSwitch menu_switch{
    .flip_sql = flip_menu_sql,
    .could_not = "Could not change menu {number}: {error}",
    .no_such = "There is no menu {number}.",
    .now_on = "Menu {number} answers again.",
    .now_off = "Menu {number} is switched off.",
};

const SwitchWords menu_switch_words{
    .set_sql = set_menu_switch_sql,
    .placeholder = "number",
    .now_on = menu_switch.now_on,
    .now_off = menu_switch.now_off,
    .no_such = "There is no menu {key}.",
};

// What a menu is given by menu.add and menu.update alike.
struct MenuFields {
    std::string label;
    std::string announcement;
    std::string timeout_target;
    std::string invalid_target;
};

// The label and targets as sent, trimmed, and the announcement checked as a sound reference
// (empty stays empty: the caller refuses that after its own checks).
Task<Result<MenuFields>> read_menu_fields(ActionContext& c) {
    MenuFields fields{.label = c.args.text("menu_label")};
    if (auto length = check_length(c.language(), label_field, fields.label); !length) co_return length.error();
    auto announcement = co_await read_optional_sound(c.language(), c.args.text("menu_announcement"), sound_places(c.state));
    if (!announcement) co_return announcement.error();
    fields.announcement = std::move(*announcement);
    fields.timeout_target = c.args.text("menu_timeout");
    fields.invalid_target = c.args.text("menu_invalid");
    co_return fields;
}

// The announcement must be there, each target must reach something, and neither may lead back
// to the menu `number` without a person; the first refusal. The targets found stay locked until
// the menu is stored.
std::optional<ActionOutcome> refuse_unplayable(const ActionContext& c, Reader& reader, std::string_view number,
                                               const MenuFields& fields) {
    if (fields.announcement.empty()) return c.refuse(no_announcement);
    for (const auto& target : {fields.timeout_target, fields.invalid_target}) {
        if (auto answered = check_target(reader, c.language(), target); !answered) return refused(answered.error());
    }
    // Wrong keys sent back to the menu itself are a retry: each round waits for a key pressed.
    const std::string invalid = fields.invalid_target == number ? std::string() : fields.invalid_target;
    return refuse_circle(c, reader, number, {fields.timeout_target, invalid});
}

bool is_menu_key(std::string_view text) {
    return std::find(menu_keys.begin(), menu_keys.end(), text) != menu_keys.end();
}

// One key of a new menu and where it sends the caller.
using KeyTarget = std::pair<std::string, std::string>;

// The keys a menu is given, written "1=205, #=23": each entry a key, "=" and its target, in the
// order given. An entry with an empty target gives the key nothing to do, as an empty target
// clears a key.
Result<std::vector<KeyTarget>> read_keys(Language language, std::string_view text) {
    std::vector<KeyTarget> keys;
    std::set<std::string, std::less<>> seen;
    for (const std::string& entry : split(text, ',')) {
        const std::string written(trim(entry));
        if (written.empty()) continue;
        const auto equals = written.find('=');
        if (equals == std::string::npos) {
            return Error::sentence(say(language, "{entry} names no target: write each key as 1=205, commas between.",
                                       {{"entry", written}}));
        }
        std::string key(trim(std::string_view(written).substr(0, equals)));
        std::string target(trim(std::string_view(written).substr(equals + 1)));
        if (!is_menu_key(key)) {
            return Error::sentence(
                say(language, "{key} is not a key: a menu key is one of 0 to 9, * or #.", {{"key", shown_text(key)}}));
        }
        if (!seen.insert(key).second) {
            return Error::sentence(say(language, "{key} is given twice among the keys.", {{"key", key}}));
        }
        keys.emplace_back(std::move(key), std::move(target));
    }
    return keys;
}

// Whose keys store_keys sets: a menu being made, or one that is stored already.
enum class KeysOf { new_menu, stored_menu };

// Makes the keys of the menu `number` exactly `keys` in `work`, each target checked as
// menu.choice checks it: a key with a target is set, every other key the menu has is cleared.
// Each key that changed is told, in the order of `keys`, then the cleared ones in key order. A
// key given without a target that the menu does not have either is told as well, never left
// unsaid: on a new menu as a key that does nothing, on a stored one as a note that changes
// nothing. The first refusal, or none when every key is stored.
std::optional<ActionOutcome> store_keys(const ActionContext& c, pqxx::work& work, const std::string& number,
                                        const std::vector<KeyTarget>& keys, KeysOf whose, ChangeTold& told) {
    std::map<std::string, std::string> current;
    for (const auto& row : work.exec_params(menu_keys_sql, number)) {
        current.emplace(row["digit"].as<std::string>(), row["target"].as<std::string>());
    }
    for (const auto& [key, target] : keys) {
        if (target.empty()) continue;
        if (auto answered = check_target(work, c.language(), target); !answered) return refused(answered.error());
        const auto now = current.find(key);
        if (now != current.end() && now->second == target) continue;
        work.exec_params(set_choice_sql, number, key, target);
        told.add(c.say("{digit} goes to {target} in menu {menu} now.", {{"digit", key}, {"target", target}, {"menu", number}}));
    }
    for (const auto& [key, target] : keys) {
        if (!target.empty() || current.contains(key)) continue;
        if (whose == KeysOf::new_menu) {
            told.add(c.say("{digit} does nothing in menu {menu} now.", {{"digit", key}, {"menu", number}}));
        } else {
            told.add_note(c.say("{digit} did nothing in menu {menu} already.", {{"digit", key}, {"menu", number}}));
        }
    }
    std::set<std::string, std::less<>> kept;
    for (const auto& [key, target] : keys) {
        if (!target.empty()) kept.insert(key);
    }
    for (const auto& [key, target] : current) {
        if (kept.contains(key)) continue;
        work.exec_params(clear_choice_sql, number, key);
        told.add(c.say("{digit} does nothing in menu {menu} now.", {{"digit", key}, {"menu", number}}));
    }
    return std::nullopt;
}

Task<ActionOutcome> add_menu(ActionContext& c) {
    const auto number = c.args.text("menu_number");
    auto fields = co_await read_menu_fields(c);
    if (!fields) co_return refused(fields.error());
    // The keys named with the new menu go in with it, in its transaction, or nothing is stored.
    auto keys = read_keys(c.language(), c.args.text("menu_keys"));
    if (!keys) co_return refused(keys.error());
    const std::optional<bool> active = wanted_switch(c.args, "menu_active");
    co_return co_await add_numbered(
        c, number, "A menu is dialled, so its number is digits.",
        [&](pqxx::work& work) { return refuse_unplayable(c, work, number, *fields); },
        [&](pqxx::work& work) {
            const MenuFields& f = *fields;
            work.exec_params(insert_menu_sql, number, f.label, f.announcement, f.timeout_target, f.invalid_target);
            ChangeTold told;
            // A menu none of whose keys leads anywhere offers none, and is told so.
            const bool offers_a_key =
                std::any_of(keys->begin(), keys->end(), [](const KeyTarget& key) { return !key.second.empty(); });
            told.add(offers_a_key ? c.done("Menu {number} exists.", {{"number", number}})
                                  : c.done(new_menu_sentence, {{"number", number}}));
            if (auto refusal = store_keys(c, work, number, *keys, KeysOf::new_menu, told)) return std::move(*refusal);
            // A new menu is on; one asked for off is stored off in the same transaction.
            if (active == false) switch_within(c, work, menu_switch_words, number, false, told);
            return told.outcome(c, number);
        },
        "There is already a menu {number}.");
}

Task<ActionOutcome> update_menu(ActionContext& c) {
    const auto key = c.args.text("key");
    auto fields = co_await read_menu_fields(c);
    if (!fields) co_return refused(fields.error());
    // The switch and the keys a change names are stored with its settings, in one transaction: a
    // refusal of any part leaves the menu as it was. Keys named replace every key the menu has.
    const std::optional<bool> active = wanted_switch(c.args, "menu_active");
    std::optional<std::vector<KeyTarget>> keys;
    if (c.args.raw("menu_keys").is_string()) {
        auto read = read_keys(c.language(), c.args.text("menu_keys"));
        if (!read) co_return refused(read.error());
        keys = std::move(*read);
    }

    co_return co_await in_transaction(
        *c.state.db, {Guard::ways},
        [&](pqxx::work& work) {
            const std::string before = read_image(work, menu_settings_image_sql, key);
            if (auto unplayable = refuse_unplayable(c, work, key, *fields)) return std::move(*unplayable);
            const MenuFields& f = *fields;
            auto changed =
                work.exec_params(update_menu_sql, key, f.label, f.announcement, f.timeout_target, f.invalid_target)
                    .affected_rows();
            if (changed != 1) return c.refuse("There is no menu {key}.", {{"key", key}});
            ChangeTold told;
            told.add_if(read_image(work, menu_settings_image_sql, key) != before,
                        c.say("Menu {key} is changed.", {{"key", key}}));
            if (active) {
                if (auto refusal = switch_within(c, work, menu_switch_words, key, *active, told)) return std::move(*refusal);
            }
            if (keys) {
                if (auto refusal = store_keys(c, work, key, *keys, KeysOf::stored_menu, told)) {
                    return std::move(*refusal);
                }
            }
            return told.outcome(c, key);
        },
        [&](const std::string& error) {
            return c.refuse("Could not change menu {key}: {error}", {{"key", key}, {"error", error}});
        });
}

Task<ActionOutcome> toggle_menu(ActionContext& c) { return flip_active(c, menu_switch); }

Task<ActionOutcome> set_choice(ActionContext& c) {
    const auto menu = c.args.text("choice_menu");
    auto digit = c.args.text("choice_digit");
    if (auto twice = c.refuse_two_names("choice_digit", "choice_set_digit", !digit.empty())) co_return std::move(*twice);
    if (digit.empty()) digit = c.args.text("choice_set_digit");
    // A "choice_target" that is text wins even when empty: that clears the key.
    const bool target_given = c.args.raw("choice_target").is_string();
    if (auto twice = c.refuse_two_names("choice_target", "choice_set_target", target_given)) co_return std::move(*twice);
    const auto target = target_given ? c.args.text("choice_target") : c.args.text("choice_set_target");

    if (menu.empty() || !is_menu_key(digit)) co_return c.refuse("A menu, and one key: 0 to 9, * or #.");
    DbClient& db = *c.state.db;

    if (target.empty()) {
        auto cleared = co_await run_lone_write(db, [menu, digit](pqxx::nontransaction& work) {
            return work.exec_params(clear_choice_sql, menu, digit).affected_rows();
        });
        if (!cleared) {
            co_return lone_write_failed(cleared.error(), [&](const std::string& error) {
                return c.refuse("Could not clear {digit} in menu {menu}: {error}",
                                {{"digit", digit}, {"menu", menu}, {"error", error}});
            });
        }
        if (*cleared > 0) {
            co_return c.done("{digit} does nothing in menu {menu} now.", {{"digit", digit}, {"menu", menu}});
        }
        co_return unchanged(c.done("{digit} did nothing in menu {menu} already.", {{"digit", digit}, {"menu", menu}}));
    }

    co_return co_await in_transaction(
        db, {},
        [&](pqxx::work& work) {
            if (auto answered = check_target(work, c.language(), target); !answered) return refused(answered.error());
            // The key's row is held until the change is stored: two presses at once set it once.
            const pqxx::result now = work.exec_params(choice_now_sql, menu, digit);
            if (!now.empty() && now[0][0].as<std::string>() == target) return c.nothing_changed(menu);
            work.exec_params(set_choice_sql, menu, digit, target);
            return c.done("{digit} goes to {target} in menu {menu} now.",
                          {{"digit", digit}, {"target", target}, {"menu", menu}});
        },
        // Above all a menu that is not there; the key's row cannot be written either way.
        [&](const std::string&) { return c.refuse("There is no menu {menu}.", {{"menu", menu}}); });
}

}  // namespace

void add_menu_actions(ActionTable& table) {
    table["menu.add"] = {add_menu,
                         {"menu_number", "menu_label", "menu_announcement", "menu_timeout", "menu_invalid", "menu_keys",
                          "menu_active"}};
    // The switch and the keys are not read with the stored menu: left out, they stay as they are.
    table["menu.update"] = {named_over_stored(stored_menu_sql, "There is no menu {key}.", update_menu),
                            {"key", "menu_label", "menu_announcement", "menu_timeout", "menu_invalid", "menu_active",
                             "menu_keys"}};
    table["menu.toggle"] = {toggle_menu, {"number"}};
    table["menu.choice"] = {set_choice,
                            {"choice_menu", "choice_digit", "choice_set_digit", "choice_target", "choice_set_target"}};
}

}  // namespace quolix
