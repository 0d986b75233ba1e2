// The menus of a 3CX configuration (its IVRs): each one this system can rebuild becomes a menu
// with its announcement from the backup, where a caller goes who presses nothing, and one choice
// per key. A timeout into another menu waits for a later update, since that menu may not exist
// yet when this one is added.

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <nlohmann/json.hpp>

#include "asterisk/code_points.hpp"
#include "core/result.hpp"
#include "core/text.hpp"
#include "moving/3cx_access.hpp"
#include "moving/3cx_destinations.hpp"
#include "moving/3cx_sections.hpp"
#include "moving/plan.hpp"
#include "moving/xml_ledger.hpp"

namespace quolix::moving {
namespace {

void read_keys(const TenantContext& context, XmlElement menu, const std::string& number, Plan& plan) {
    for (XmlElement forward : named_children(child_element(menu, "Forwards"), "IVRForward")) {
        const std::string key(child_text(forward, "Number"));
        if (asterisk::code_points(key).size() != 1) {
            plan.skipped.push_back(fmt::format("menu {}: the key {} is more than one digit, which this system does not offer",
                                               number, debug_quote(key)));
            account_for(forward);
            continue;
        }
        const Destination destination =
            destination_target(context.known_numbers, child_text(forward, "ForwardType"), child_text(forward, "ForwardDN"));
        if (destination.target.empty()) {
            plan.skipped.push_back(fmt::format("menu {}, key {}: {}", number, key, destination.clause));
            continue;
        }
        add_step(plan, fmt::format("menu {}: {} goes to {}", number, key, destination.target), "menu.choice",
                 {{"choice_menu", number}, {"choice_digit", key}, {"choice_target", destination.target}});
    }
}

// The keys a caller can press at a menu.
constexpr std::string_view phone_keys = "123456789*0#";

// Here a key the menu has no choice for ends the call with the closed announcement (the menu's
// invalid key goes nowhere else), whether the old menu listed the key with a way that did not
// come over, such as "*" playing the menu again, or did not list it at all.
void note_keys_without_choice(Plan& plan, std::string_view number, std::string_view name) {
    std::string chosen;
    for (const Step& step : plan.steps) {
        if (step.action != "menu.choice" || step.arguments.value("choice_menu", std::string()) != number) continue;
        chosen += step.arguments.value("choice_digit", std::string());
    }
    std::vector<std::string> without;
    for (char key : phone_keys) {
        if (chosen.find(key) == std::string::npos) without.emplace_back(1, key);
    }
    if (without.empty()) return;
    plan.skipped.push_back(fmt::format(
        "menu {}, {}: a key it has no choice for here ({}) ends the call with the closed announcement",
        number, name, fmt::join(without, ", ")));
}

// A menu here waits this long for a key before it goes where a caller goes who presses nothing.
constexpr unsigned long long menu_wait_seconds = 5;

// A menu that waited longer or shorter for a key there waits five seconds here, and no step can
// set another time: the note says so.
void note_waiting_time(XmlElement menu, std::string_view number, std::string_view name, Plan& plan) {
    const std::string_view written = child_text(menu, "Timeout");
    unsigned long long seconds = 0;
    if (written.empty()) return;
    if (!parse_unsigned(written, std::numeric_limits<std::uint32_t>::max(), seconds)) {
        plan.skipped.push_back(fmt::format(
            "menu {}, {}, waited {} for a key, which is no number of seconds; here a menu waits {} seconds before it "
            "goes where a caller goes who presses nothing",
            number, name, debug_quote(std::string(written)), menu_wait_seconds));
        return;
    }
    if (seconds == menu_wait_seconds) return;
    plan.skipped.push_back(fmt::format(
        "menu {}, {}, waited {} seconds for a key; here a menu waits {} seconds before it goes where a caller goes who "
        "presses nothing",
        number, name, seconds, menu_wait_seconds));
}

}  // namespace

void read_3cx_menus(const TenantContext& context, Plan& plan) {
    // The menus that ask for a PIN, named together where the first of them stands.
    std::vector<std::string> pin_menus;
    for (XmlElement menu : dn_children(context.tenant, "IVR")) {
        if (is_pin_protected(menu)) {
            pin_menus.push_back(fmt::format("{}, {}", child_text(menu, "Number"), child_text(menu, "Name")));
        }
    }
    bool pin_noted = false;
    for (XmlElement menu : dn_children(context.tenant, "IVR")) {
        const std::string number(child_text(menu, "Number"));
        const std::string_view name = child_text(menu, "Name");
        if (is_pin_protected(menu)) {
            account_for(menu);
            if (!pin_noted) {
                plan.skipped.push_back(
                    pin_menus.size() == 1
                        ? fmt::format("the PIN protected menu {}, is 3CX's own and this system has no menu that asks "
                                      "for a PIN",
                                      pin_menus.front())
                        : fmt::format("the PIN protected menus {} are 3CX's own and this system has no menu that asks "
                                      "for a PIN",
                                      fmt::join(pin_menus, "; ")));
                pin_noted = true;
            }
            continue;
        }
        if (!is_ascii_digits(number)) {
            plan.skipped.push_back(fmt::format("menu {}, {}, is 3CX's own and was not carried over", number, name));
            account_for(menu);
            continue;
        }
        const std::string_view prompt = child_text(menu, "PromptFilename");
        std::optional<std::string> announcement = prompt_sound(context.member_names, prompt, plan);
        if (!announcement && !prompt.empty()) {
            // The menu comes over without the prompt the backup lacks: the plan asks for it like any recording.
            announcement = prompt_sound({}, prompt, plan);
            plan.skipped.push_back(fmt::format(
                "menu {}, {}, plays {}, which is not in the backup; give it with the move, or add it under Coming in "
                "and pick it for the menu afterwards: until then the menu plays the built-in announcement",
                number, name, prompt));
        }
        if (!announcement) {
            plan.skipped.push_back(
                fmt::format("menu {}, {}, names no prompt file, and a menu without an announcement is refused", number, name));
            account_for(menu);
            continue;
        }

        const std::string_view timeout_type = child_text(menu, "TimeoutForwardType");
        const Destination timeout =
            destination_target(context.known_numbers, timeout_type, child_text(menu, "TimeoutForwardDN"));
        if (timeout.target.empty()) {
            plan.skipped.push_back(fmt::format("menu {}, when nobody presses: {}", number, timeout.clause));
        }
        // A timeout into another menu is set once every menu exists.
        const bool timeout_waits = timeout_type == "IVR" && !timeout.target.empty();
        add_step(plan, thing_called("menu", number, name), "menu.add",
                 {{"menu_number", number},
                  {"menu_label", name},
                  {"menu_announcement", *announcement},
                  {"menu_timeout", timeout_waits ? std::string() : timeout.target},
                  {"menu_invalid", ""}});
        if (timeout_waits) {
            add_step(plan, fmt::format("menu {}: where a caller goes who presses nothing", number), "menu.update",
                     {{"key", number},
                      {"menu_label", name},
                      {"menu_announcement", *announcement},
                      {"menu_timeout", timeout.target},
                      {"menu_invalid", ""}});
        }

        note_waiting_time(menu, number, name, plan);
        read_keys(context, menu, number, plan);
        if (note_menu_without_a_key(plan, number, name)) note_keys_without_choice(plan, number, name);
        note_own_routes(menu, fmt::format("menu {}", number), plan);
    }
}

}  // namespace quolix::moving
