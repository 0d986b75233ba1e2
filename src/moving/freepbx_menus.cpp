#include <string>
#include <unordered_map>
#include <vector>

#include <fmt/format.h>

#include "asterisk/code_points.hpp"
#include "core/result.hpp"
#include "core/text.hpp"
#include "moving/freepbx_destinations.hpp"
#include "moving/freepbx_greetings.hpp"
#include "moving/freepbx_recordings.hpp"
#include "moving/freepbx_sections.hpp"
#include "moving/plan.hpp"

namespace quolix::moving {
namespace {

using nlohmann::json;

// The key rows of "ivr_entries" by menu id, each list in dump order.
std::unordered_map<std::string_view, std::vector<RowMap>> keys_by_menu(RowMaps entries) {
    std::unordered_map<std::string_view, std::vector<RowMap>> keys;
    for (const RowMap row : entries) {
        if (const std::optional<std::string_view> menu = row.find("ivr_id")) keys[*menu].push_back(row);
    }
    return keys;
}

// True when the target is the number of a menu carried over, this one included.
bool is_menu_number(const DumpContext& context, std::string_view target) {
    for (const auto& [id, number] : context.menu_numbers) {
        if (number && *number == target) return true;
    }
    return false;
}

// Where a key that played an announcement and went on leads here: a greeting menu of its own
// that plays the recording and then rings where the announcement went on to. None when the
// announcement has no recording with a file or goes on to nothing that comes over.
std::optional<std::string> announcement_key_target(const DumpContext& context, std::string_view destination,
                                                   Plan& plan) {
    const std::optional<std::string_view> id = announcement_id(trim(destination));
    const std::optional<RowMap> announcement = id ? find_announcement_row(context, *id) : std::nullopt;
    if (!announcement) return std::nullopt;
    const MappedDestination after = map_destination(context, announcement->text("post_dest"));
    if (!after.target) return std::nullopt;
    const std::optional<std::string> sound = recording_sound(context, announcement->text("recording_id"), plan);
    if (!sound) return std::nullopt;
    return greeting_menu(context, *sound, *after.target, plan);
}

void read_keys(const DumpContext& context, std::string_view name, std::string_view number,
               const std::vector<RowMap>& keys, Plan& plan) {
    for (const RowMap row : keys) {
        context.take(row);
        const std::string_view key = row.text("selection");
        if (asterisk::code_points(key).size() != 1) {
            plan.skipped.push_back(fmt::format("menu {}: the key {} is more than one digit, which this system does not offer",
                                               name, debug_quote(std::string(key))));
            continue;
        }
        MappedDestination mapped = map_destination(context, row.text("dest"));
        if (!mapped.target) mapped.target = announcement_key_target(context, row.text("dest"), plan);
        if (!mapped.target) {
            plan.skipped.push_back(fmt::format("menu {}, key {}: {}", name, key, mapped.note));
            continue;
        }
        add_step(plan, fmt::format("menu {}: {} goes to {}", name, key, *mapped.target), "menu.choice",
                 {{"choice_menu", number}, {"choice_digit", key}, {"choice_target", *mapped.target}});
    }
}

}  // namespace

void read_menus(const DumpContext& context, Plan& plan) {
    const auto keys = keys_by_menu(table_rows(context.tables, "ivr_entries"));

    for (const RowMap row : table_rows(context.tables, "ivr_details")) {
        context.take(row);
        const std::string_view id = row.text("id");
        const std::string_view name = row.text("name");
        std::string number;
        if (auto found = context.menu_numbers.find(id); found != context.menu_numbers.end() && found->second) {
            number = *found->second;
        }

        const std::optional<std::string> announcement = recording_sound(context, row.text("announcement"), plan);
        if (!announcement) {
            plan.skipped.push_back(fmt::format(
                "menu {} has no announcement this system can play, and a menu without one is refused", name));
            // The note speaks for the menu's keys as well.
            if (auto found = keys.find(id); found != keys.end()) {
                for (const RowMap key : found->second) context.take(key);
            }
            continue;
        }
        // A menu here waits its own 5 seconds for a key.
        if (const std::string_view seconds = trim(row.text("timeout_time")); !seconds.empty() && seconds != "5") {
            plan.skipped.push_back(fmt::format(
                "menu {} waited {} seconds for a key; here a menu waits 5 before it goes where nobody pressing went",
                name, seconds));
        }
        // A menu here takes one key: dialling an extension from it is not offered.
        if (const std::string_view direct = trim(row.text("directdial")); !direct.empty()) {
            plan.skipped.push_back(fmt::format(
                "menu {} let a caller dial an extension from it ({}); here a menu takes one key, so the first digit "
                "of an extension is taken as a key, or as a wrong key when the menu has none for it",
                name, direct));
        }
        const std::string timeout = target_or_skip(context, row.text("timeout_destination"),
                                                   fmt::format("menu {}, when nobody presses", name), plan);
        const std::string invalid =
            target_or_skip(context, row.text("invalid_destination"), fmt::format("menu {}, on a wrong key", name), plan);

        // A fallback into a menu can only be set once that menu exists, so both wait for the
        // update that follows every menu's making.
        const bool held_back = is_menu_number(context, timeout) || is_menu_number(context, invalid);
        json arguments = {{"menu_label", name},
                          {"menu_announcement", *announcement},
                          {"menu_timeout", held_back ? std::string() : timeout},
                          {"menu_invalid", held_back ? std::string() : invalid}};
        json added = arguments;
        added["menu_number"] = number;
        add_step(plan, fmt::format("menu {} as {}", name, number), "menu.add", std::move(added));
        if (held_back) {
            arguments["key"] = number;
            arguments["menu_timeout"] = timeout;
            arguments["menu_invalid"] = invalid;
            add_step(plan, fmt::format("menu {}: where a caller goes who presses nothing", name), "menu.update",
                     std::move(arguments));
        }

        if (auto found = keys.find(id); found != keys.end()) read_keys(context, name, number, found->second, plan);
        if (!number.empty()) note_menu_without_a_key(plan, number, name);
    }
}

}  // namespace quolix::moving
