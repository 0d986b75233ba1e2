#include <optional>
#include <string>

#include <fmt/format.h>

#include "core/result.hpp"
#include "core/text.hpp"
#include "moving/freepbx_destinations.hpp"
#include "moving/freepbx_sections.hpp"
#include "moving/plan.hpp"
#include "moving/unanswered_words.hpp"

namespace quolix::moving {
namespace {

// What FreePBX assumes of a group whose table lacks the column; a NULL in the dump is no such
// absence and stays the empty text.
constexpr std::string_view default_seconds = "20";
constexpr std::string_view group_ring_all = "ringall";
// A group that names no destination for the calls nobody answered ends them on FreePBX.
constexpr std::string_view hang_up = "app-blackhole,hangup,1";

// A member FreePBX rings as a number outside ("089#"), or anything but an extension's digits.
bool is_outside_member(std::string_view member) {
    return ends_with(member, "#") || !is_ascii_digits(member);
}

// The group's recording choice here ("all", "none", or empty for the installation's), with its
// step where it made one.
std::string_view read_recording(std::string_view number, std::string_view label, std::string_view seconds,
                                std::string_view recording, Plan& plan) {
    std::string_view choice;
    if (recording == "yes" || recording == "force") choice = "all";
    if (recording == "no" || recording == "never") choice = "none";
    if (choice.empty()) {
        if (!recording.empty() && recording != "dontcare") {
            plan.skipped.push_back(fmt::format(
                "ring group {} decided about recording as {}, which this system does not know; it follows the "
                "installation's choice",
                number, recording));
        }
        return choice;
    }
    add_step(plan, fmt::format("ring group {} records {}", number, choice == "all" ? "every call" : "nothing"),
             "group.update", {{"key", number}, {"group_label", label}, {"group_seconds", seconds}, {"recording", choice}});
    return choice;
}

// Appends a step per member that is an extension; gives the first of them.
std::optional<std::string> read_members(std::string_view number, std::string_view members, Plan& plan) {
    std::optional<std::string> first;
    for (const std::string& member : split(members, '-')) {
        if (member.empty()) continue;
        if (is_outside_member(member)) {
            plan.skipped.push_back(
                fmt::format("ring group {} rang the outside number {}, which a group here does not", number, member));
            continue;
        }
        add_step(plan, fmt::format("ring group {} rings {}", number, member), "group.member",
                 {{"member_group", number}, {"member_extension", member}, {"member_on", "yes"}});
        if (!first) first = member;
    }
    return first;
}

}  // namespace

void note_name_prefix(const RowMap& row, std::string_view thing, Plan& plan) {
    const std::string_view prefix = trim(row.text("grppre"));
    if (prefix.empty()) return;
    plan.skipped.push_back(fmt::format(
        "{} put {} in front of the caller's name; here the name shows as it comes, so a phone no longer tells that the "
        "call came through it",
        thing, debug_quote(std::string(prefix))));
}

void read_ring_groups(const DumpContext& context, Plan& plan) {
    for (const RowMap row : table_rows(context.tables, "ringgroups")) {
        context.take(row);
        const std::string_view number = row.text("grpnum");
        const std::string_view label = row.text("description");
        const std::string_view seconds = row.find("grptime").value_or(default_seconds);
        // An update names the ringing time the add left to the group's default.
        const std::string_view updated_seconds = seconds.empty() ? default_group_seconds : seconds;
        const std::string_view strategy = row.find("strategy").value_or(group_ring_all);

        if (strategy != group_ring_all) {
            plan.skipped.push_back(fmt::format(
                "ring group {} rang its members in turn ({}); here a group rings everybody at once, a queue rings in "
                "turn",
                number, strategy.empty() ? std::string_view("its strategy left empty") : strategy));
        }
        add_step(plan, thing_called("ring group", number, label), "group.add",
                 {{"group_number", number}, {"group_label", label}, {"group_seconds", seconds}});
        const std::string_view recorded =
            read_recording(number, label, updated_seconds, trim(row.text("recording")), plan);
        const std::optional<std::string> first = read_members(number, row.text("grplist"), plan);
        note_name_prefix(row, fmt::format("ring group {}", number), plan);
        // Where the old group went when nobody answered comes along where it can, else it is noted;
        // a destination left empty hung up there, where here the first member's mailbox would take
        // the call.
        std::string_view postdest = row.text("postdest");
        if (row.find("postdest") && trim(postdest).empty()) postdest = hang_up;
        if (const auto way = carried_unanswered(context, plan, postdest, number)) {
            add_unanswered_step(plan, "group", number, *way,
                                {{"group_label", label},
                                 {"group_seconds", updated_seconds},
                                 {"recording", recorded}});
        } else {
            note_went_on(context, postdest, fmt::format("ring group {}", number), "when nobody answered",
                         unanswered_here(first), plan);
        }
    }
}

}  // namespace quolix::moving
