#include <algorithm>
#include <array>
#include <string>
#include <unordered_map>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "core/phone_numbers.hpp"
#include "core/result.hpp"
#include "core/text.hpp"
#include "moving/freepbx_destinations.hpp"
#include "moving/freepbx_sections.hpp"
#include "moving/freepbx_settings_rows.hpp"
#include "moving/plan.hpp"
#include "moving/written_seconds.hpp"
#include "moving/unanswered_words.hpp"

namespace quolix::moving {
namespace {

constexpr std::string_view queue_ring_all = "ringall";
// The channels a member row may name an extension by: through the dial plan, or its phone.
constexpr std::array<std::string_view, 3> member_channels = {"Local/", "PJSIP/", "SIP/"};

// The strategies a queue here offers under the same name.
constexpr std::array<std::string_view, 5> carried_strategies = {"ringall", "random", "rrmemory", "leastrecent",
                                                                "fewestcalls"};

std::string settled_strategy(const DumpContext& context, std::string_view number, Plan& plan) {
    const std::optional<RowMap> row = find_keyword_row(context, "queues_details", number, "strategy");
    context.take(row);
    const std::string strategy = row ? std::string(row->text("data")) : std::string();
    if (strategy.empty()) return std::string(queue_ring_all);
    if (std::find(carried_strategies.begin(), carried_strategies.end(), strategy) != carried_strategies.end()) {
        return strategy;
    }
    plan.skipped.push_back(fmt::format(
        "queue {} used the strategy {}, which this system does not offer; ringall instead", number, strategy));
    return std::string(queue_ring_all);
}

// The extension a member row names, and whether by its phone.
struct MemberAgent {
    std::string_view number;
    bool by_phone = false;
};

// "Local/201@from-queue/n,0" gives 201, and so does the phone of 201, "PJSIP/201,0"; no number
// for a channel of another kind, nor for a phone channel that names more than a number
// ("PJSIP/0301234@provider" dials out).
MemberAgent agent_of(std::string_view member) {
    const auto channel = std::find_if(member_channels.begin(), member_channels.end(),
                                      [member](std::string_view prefix) { return starts_with(member, prefix); });
    if (channel != member_channels.end()) member.remove_prefix(channel->size());
    std::size_t digits = 0;
    while (digits < member.size() && member[digits] >= '0' && member[digits] <= '9') ++digits;
    const bool phone = channel != member_channels.end() && *channel != member_channels.front();
    if (phone && digits < member.size() && member[digits] != ',') return {};
    return {.number = member.substr(0, digits), .by_phone = phone};
}

// The member rows of "queues_details" by queue id, each list in dump order; one pass, so that a
// queue's members cost no scan of the whole table.
std::unordered_map<std::string_view, std::vector<RowMap>> members_by_queue(RowMaps details) {
    std::unordered_map<std::string_view, std::vector<RowMap>> members;
    for (const RowMap row : details) {
        const std::optional<std::string_view> id = row.find("id");
        if (id && is_queue_member_row(*id, row)) members[*id].push_back(row);
    }
    return members;
}

// A queue here plays no recording of its own to a caller who joins it: the old one's is named,
// so that a menu in front of the queue can play it where it matters.
void note_join_announcement(const DumpContext& context, const RowMap& row, std::string_view number, Plan& plan) {
    const std::string_view id = trim(row.text("joinannounce_id"));
    if (id.empty() || id == "0") return;
    const std::optional<RowMap> recording = context.rows.find("recordings", "id", id);
    context.take(recording);
    const std::string_view name = recording ? trim(recording->text("displayname")) : std::string_view();
    plan.skipped.push_back(fmt::format(
        "queue {} played the recording {} to every caller who joined it; a queue here plays no recording of its own, "
        "so it was not carried over and callers hear only the music: a menu in front of the queue can play it",
        number, name.empty() ? id : name));
}

// The rank FreePBX gave a member after the last comma of its channel ("Local/202@from-queue/n,2"
// gives 2); empty for none or 0.
std::string_view penalty_of(std::string_view member) {
    const std::size_t comma = member.rfind(',');
    if (comma == std::string_view::npos) return {};
    const std::string_view penalty = trim(member.substr(comma + 1));
    return is_ascii_digits(penalty) && penalty.find_first_not_of('0') != std::string_view::npos ? penalty
                                                                                                 : std::string_view();
}

}  // namespace

void read_queues(const DumpContext& context, Plan& plan) {
    const auto members = members_by_queue(table_rows(context.tables, "queues_details"));

    for (const RowMap row : table_rows(context.tables, "queues_config")) {
        context.take(row);
        const std::string_view number = row.text("extension");
        const std::string_view label = row.text("descr");
        const std::string strategy = settled_strategy(context, number, plan);
        const std::string wait = seconds_as_written(row.text("maxwait"));
        add_step(plan, thing_called("queue", number, label), "queue.add",
                 {{"queue_number", number}, {"queue_label", label}, {"queue_strategy", strategy}, {"queue_wait", wait}});
        note_join_announcement(context, row, number, plan);
        note_name_prefix(row, fmt::format("queue {}", number), plan);

        // Where the old queue went when nobody took the call comes along where it can, else it is
        // noted once its agents are known.
        std::optional<std::string> first_agent;
        std::vector<std::string> ranked;
        static const std::vector<RowMap> no_members;
        const auto found = members.find(number);
        for (const RowMap member : found == members.end() ? no_members : found->second) {
            context.take(member);
            const std::string_view text = member.text("data");
            const MemberAgent member_agent = agent_of(text);
            const std::string_view agent = member_agent.number;
            if (agent.empty()) {
                plan.skipped.push_back(
                    fmt::format("queue {}: the member {} is not an extension", number, debug_quote(std::string(text))));
                continue;
            }
            // A phone belongs to an extension only where the plan makes that extension.
            if (member_agent.by_phone && !plan_adds(plan, "endpoint", agent)) {
                plan.skipped.push_back(fmt::format("queue {}: the member {} is the phone of {}, which was not carried over",
                                                   number, debug_quote(std::string(text)), agent));
                continue;
            }
            add_step(plan, fmt::format("queue {} has agent {}", number, agent), "queue.member",
                     {{"agent_queue", number}, {"agent_extension", agent}, {"agent_on", "yes"}});
            if (!first_agent) first_agent = std::string(agent);
            if (const std::string_view penalty = penalty_of(text); !penalty.empty()) {
                ranked.push_back(fmt::format("{} at {}", agent, penalty));
            }
        }
        if (!ranked.empty()) {
            plan.skipped.push_back(fmt::format(
                "queue {} rang its agents by rank ({}), an agent of a higher rank only when those before were busy; "
                "here a queue rings its agents alike, by its strategy alone",
                number, fmt::join(ranked, ", ")));
        }
        if (const auto way = carried_unanswered(context, plan, row.text("dest"), number)) {
            // An empty wait is no limit to queue.add; an update names it as 0.
            add_unanswered_step(plan, "queue", number, *way,
                                {{"queue_label", label},
                                 {"queue_strategy", strategy},
                                 {"queue_wait", wait.empty() ? "0" : wait},
                                 {"recording", ""}});
        } else {
            note_went_on(context, row.text("dest"), fmt::format("queue {}", number), "when nobody took the call",
                         unanswered_here(first_agent), plan);
        }
    }
}

}  // namespace quolix::moving
