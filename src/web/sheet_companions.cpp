#include "web/sheet_companions.hpp"

#include <array>
#include <vector>

#include "actions/decide.hpp"

namespace quolix::web {
namespace {

// The sheets and sections that hold the buttons of more than one action, by those actions.
const std::vector<std::vector<std::string_view>>& shared_sheets() {
    static const std::vector<std::vector<std::string_view>> sheets = {
        // The mail server's sheet, with its test mail.
        {"mail.set", "mail.test"},
        // The report's sheet: saved, or sent now for the calls picked.
        {"report.set", "report.send"},
        // The first steps on the Overview: the installation's name and its https, and hiding them.
        {"installation.name", "installation.secure", "first_steps.hide"},
        // Who takes a queue's calls: pausing one, and putting one in or out.
        {"agent.pause", "queue.member"},
    };
    return sheets;
}

// Fields a screen shows outside any sheet or section, for finding and paging, which only the
// navigation that goes with them reads.
constexpr std::array<std::string_view, 2> navigation_fields = {"extension_filter", "move_page"};

}  // namespace

std::span<const std::string_view> sheet_companions(std::string_view action) {
    for (const auto& sheet : shared_sheets()) {
        for (std::string_view member : sheet) {
            if (member == action) return sheet;
        }
    }
    return {};
}

nlohmann::json set_aside_sheet_fields(nlohmann::json& request) {
    nlohmann::json aside = set_aside_untaken_arguments(request, sheet_companions(action_name(request)));
    const auto found = action_table().find(action_name(request));
    if (found == action_table().end() || !request.contains("arguments") || !request["arguments"].is_object()) {
        return aside;
    }
    nlohmann::json& arguments = request["arguments"];
    for (std::string_view field : navigation_fields) {
        const std::string name(field);
        bool own = false;
        for (std::string_view taken : found->second.takes) own = own || taken == field;
        if (own || !arguments.contains(name)) continue;
        aside[name] = std::move(arguments[name]);
        arguments.erase(name);
    }
    return aside;
}

}  // namespace quolix::web
