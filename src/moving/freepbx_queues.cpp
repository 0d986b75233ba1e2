#include <algorithm>
#include <array>
#include <string>
#include <unordered_map>
#include <vector>

#include <fmt/format.h>

#include "core/phone_numbers.hpp"
#include "core/result.hpp"
#include "core/text.hpp"
#include "moving/freepbx_destinations.hpp"
#include "moving/freepbx_sections.hpp"
#include "moving/freepbx_settings_rows.hpp"
#include "moving/plan.hpp"
#include "moving/unanswered_words.hpp"

namespace quolix::moving {
namespace {

constexpr std::string_view ring_all = "ringall";
constexpr std::string_view local_channel = "Local/";

// The strategies a queue here offers under the same name.
constexpr std::array<std::string_view, 5> carried_strategies = {"ringall", "random", "rrmemory", "leastrecent",
                                                                "fewestcalls"};

std::string settled_strategy(const DumpContext& context, std::string_view number, Plan& plan) {
    const std::string strategy = keyword_value(context, "queues_details", number, "strategy");
    if (strategy.empty()) return std::string(ring_all);
    if (std::find(carried_strategies.begin(), carried_strategies.end(), strategy) != carried_strategies.end()) {
        return strategy;
    }
    plan.skipped.push_back(fmt::format(
        "queue {} used the strategy {}, which this system does not offer; ringall instead", number, strategy));
    return std::string(ring_all);
}

// The extension a member row names: "Local/201@from-queue/n,0" gives 201; none for a channel
// of another kind.
std::string_view agent_number(std::string_view member) {
    if (member.size() >= local_channel.size() && starts_with(member, local_channel)) {
        member.remove_prefix(local_channel.size());
    }
    std::size_t digits = 0;
    while (digits < member.size() && member[digits] >= '0' && member[digits] <= '9') ++digits;
    return member.substr(0, digits);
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

}  // namespace

void read_queues(const DumpContext& context, Plan& plan) {
    const auto members = members_by_queue(table_rows(context.tables, "queues_details"));

    for (const RowMap row : table_rows(context.tables, "queues_config")) {
        const std::string_view number = row.text("extension");
        const std::string_view label = row.text("descr");
        const std::string strategy = settled_strategy(context, number, plan);
        const std::string wait = keep_digits(row.text("maxwait"));
        add_step(plan, fmt::format("queue {}, {}", number, label), "queue.add",
                 {{"queue_number", number}, {"queue_label", label}, {"queue_strategy", strategy}, {"queue_wait", wait}});

        // Where the old queue went when nobody took the call comes along where it can, else it is
        // noted once its agents are known.
        std::optional<std::string> first_agent;
        static const std::vector<RowMap> no_members;
        const auto found = members.find(number);
        for (const RowMap member : found == members.end() ? no_members : found->second) {
            const std::string_view text = member.text("data");
            const std::string_view agent = agent_number(text);
            if (agent.empty()) {
                plan.skipped.push_back(
                    fmt::format("queue {}: the member {} is not an extension", number, debug_quote(std::string(text))));
                continue;
            }
            add_step(plan, fmt::format("queue {} has agent {}", number, agent), "queue.member",
                     {{"agent_queue", number}, {"agent_extension", agent}, {"agent_on", "yes"}});
            if (!first_agent) first_agent = std::string(agent);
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
