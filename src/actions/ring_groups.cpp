#include "actions/ring_groups.hpp"

#include "actions/checks.hpp"
#include "actions/group_members.hpp"
#include "actions/membership.hpp"
#include "actions/named_over_stored.hpp"
#include "actions/numbered.hpp"
#include "actions/unanswered.hpp"
#include "actions/whole_change.hpp"

namespace quolix {
namespace {

// The group as its update's arguments, so that what a change leaves out stays as stored.
constexpr const char* stored_group_sql =
    "SELECT label AS group_label, seconds::text AS group_seconds, record_calls AS recording FROM ring_groups\n"
    "WHERE number = $1";

constexpr const char* insert_group_sql =
    "INSERT INTO ring_groups (number, label, seconds, unanswered, record_calls) VALUES ($1, $2, $3, $4, $5)";
// $5 null keeps the stored way for a call nobody answered.
constexpr const char* update_group_sql =
    "UPDATE ring_groups SET label = $2, seconds = $3, record_calls = $4, unanswered = COALESCE($5, unanswered)\n"
    "WHERE number = $1";
constexpr const char* flip_group_sql =
    "UPDATE ring_groups SET is_active = NOT is_active WHERE number = $1 RETURNING is_active";
// The state before ($2 the one wanted), read in the statement that writes it.
constexpr const char* set_group_switch_sql =
    "UPDATE ring_groups n SET is_active = $2 FROM ring_groups o WHERE n.number = o.number AND n.number = $1\n"
    "RETURNING o.is_active";
// The group's own row without its switch: what its settings are, to tell whether a change changed them.
constexpr const char* group_settings_image_sql =
    "SELECT (to_jsonb(g) - 'is_active')::text FROM ring_groups g WHERE number = $1 FOR UPDATE";

constexpr std::string_view bad_seconds = "Rings for is a number of seconds, from 1 to 600.";
constexpr std::string_view not_a_recording_choice =
    "Pick whether calls through this group are recorded: all, none or empty.";

const Membership group_membership{
    .group_argument = "member_group",
    .extension_argument = "member_extension",
    .extension_fallback = "member_add",
    .switch_argument = "member_on",
    .insert_sql = "INSERT INTO ring_group_members (group_number, extension) VALUES ($1, $2) ON CONFLICT DO NOTHING",
    .delete_sql = "DELETE FROM ring_group_members WHERE group_number = $1 AND extension = $2",
    .group_word = "group",
    .nothing_to_change = "A group and an extension, or there is nothing to change.",
    .already_in = "{extension} rings with group {group} already.",
    .either_missing = "Either group {group} or extension {extension} does not exist.",
    .added = "{extension} rings with group {group} now.",
    .taken_out = "{extension} is out of group {group}.",
    .was_not_in = "{extension} was not in group {group}.",
    .could_not = "Could not change group {number}: {error}",
};

const ActiveSwitch group_switch{
    .flip_sql = flip_group_sql,
    .could_not = "Could not change group {number}: {error}",
    .no_such = "There is no group {number}.",
    .now_on = "Group {number} rings again.",
    .now_off = "Group {number} is switched off.",
};

const SwitchWords group_switch_words{
    .set_sql = set_group_switch_sql,
    .placeholder = "number",
    .now_on = group_switch.now_on,
    .now_off = group_switch.now_off,
    .no_such = "There is no group {key}.",
};

Task<ActionOutcome> add_group(ActionContext& c) {
    const auto number = c.args.text("group_number");
    const auto label = c.args.text("group_label");
    // Recorded as the installation does, unless the new group says otherwise.
    const auto recording = c.args.text("recording");
    if (auto length = check_length(c.language(), label_field, label); !length) co_return refused(length.error());

    auto seconds = read_seconds_argument(c.args.text("group_seconds"), group_add_seconds);
    if (!seconds) co_return c.refuse(bad_seconds);
    if (!is_recording_choice(recording)) co_return c.refuse(not_a_recording_choice);
    // The members named with the new group go in with it, in its transaction, or nothing is stored.
    const std::vector<std::string> members = read_member_list(c.args.text("group_members"));
    const std::optional<bool> active = wanted_switch(c.args, "group_active");
    std::string unanswered = c.args.text("group_unanswered");
    co_return co_await add_numbered(
        c, number, "A group is dialled, so its number is digits.",
        [&](pqxx::work& work) { return settle_unanswered(c, work, unanswered, number); },
        [&, seconds = *seconds](pqxx::work& work) {
            work.exec_params(insert_group_sql, number, label, seconds, unanswered, recording);
            ChangeTold told;
            if (members.empty()) {
                told.add(c.done("Group {number} exists and rings nobody yet. Put an extension in it.",
                                {{"number", number}}));
            } else {
                if (auto refusal = replace_members(c, work, ring_group_member_table, number, members)) {
                    return std::move(*refusal);
                }
                told.add(c.done("Group {number} exists and rings {members}.",
                                {{"number", number}, {"members", member_list_text(members)}}));
            }
            // A new group is on; one asked for off is stored off in the same transaction.
            if (active == false) switch_within(c, work, group_switch_words, number, false, told);
            return told.outcome(c, number);
        },
        "There is already a group {number}.");
}

Task<ActionOutcome> update_group(ActionContext& c) {
    const auto key = c.args.text("key");
    const auto label = c.args.text("group_label");
    const auto recording = c.args.text("recording");
    if (auto length = check_length(c.language(), label_field, label); !length) co_return refused(length.error());

    // Unlike a new group, a change names its ringing time every time.
    auto seconds = read_seconds_argument(c.args.text("group_seconds"), group_update_seconds);
    if (!seconds) co_return c.refuse(bad_seconds);
    if (!is_recording_choice(recording)) co_return c.refuse(not_a_recording_choice);

    // Not named, the way for a call nobody answered stays as stored.
    std::optional<std::string> unanswered = unanswered_argument(c.args, "group_unanswered");
    // The switch and the members a change names are stored with its settings, in one transaction:
    // a refusal of any part leaves the group as it was.
    const std::optional<bool> active = wanted_switch(c.args, "group_active");
    const std::optional<std::vector<std::string>> members = member_list_argument(c.args, "group_members");
    co_return co_await in_transaction(
        *c.state.db, {Guard::ways},
        [&, seconds = *seconds](pqxx::work& work) {
            const std::string before = read_image(work, group_settings_image_sql, key);
            if (unanswered) {
                if (auto refusal = settle_unanswered(c, work, *unanswered, key)) return std::move(*refusal);
            }
            const char* way = unanswered ? unanswered->c_str() : nullptr;  // a null pointer is SQL null
            if (work.exec_params(update_group_sql, key, label, seconds, recording, way).affected_rows() != 1) {
                return c.refuse("There is no group {key}.", {{"key", key}});
            }
            ChangeTold told;
            told.add_if(read_image(work, group_settings_image_sql, key) != before,
                        c.say("Group {key} rings for {seconds}s now.", {{"key", key}, {"seconds", std::to_string(seconds)}}));
            if (active) {
                if (auto refusal = switch_within(c, work, group_switch_words, key, *active, told)) return std::move(*refusal);
            }
            if (members) {
                bool moved = false;
                if (auto refusal = replace_members(c, work, ring_group_member_table, key, *members, &moved)) {
                    return std::move(*refusal);
                }
                told.add_if(moved, members->empty() ? c.say("Group {number} rings nobody now.", {{"number", key}})
                                                    : c.say("Group {number} rings {members} now.",
                                                            {{"number", key}, {"members", member_list_text(*members)}}));
            }
            return told.outcome(c, key);
        },
        [&](const std::string& error) {
            return c.refuse("Could not change group {key}: {error}", {{"key", key}, {"error", error}});
        });
}

Task<ActionOutcome> toggle_group(ActionContext& c) { return flip_active(c, group_switch); }

Task<ActionOutcome> change_group_member(ActionContext& c) { return change_membership(c, group_membership); }

}  // namespace

void add_ring_group_actions(ActionTable& table) {
    table["group.add"] = {add_group,
                          {"group_number", "group_label", "group_seconds", "group_members", "group_unanswered",
                           "recording", "group_active"}};
    // The way for a call nobody answered is not read with the stored group: left out, the update's
    // own statement keeps it, and only a way that is named is checked. Nor are the switch and the
    // members: left out, they stay as they are.
    table["group.update"] = {named_over_stored(stored_group_sql, "There is no group {key}.", update_group),
                             {"key", "group_label", "group_seconds", "recording", "group_unanswered", "group_active",
                              "group_members"}};
    table["group.toggle"] = {toggle_group, {"number"}};
    table["group.member"] = {change_group_member, {"member_group", "member_extension", "member_add", "member_on"}};
}

}  // namespace quolix
