// The ring groups and call queues of a 3CX configuration: each one with digits for a number
// becomes a group or queue here, with its members where the plan creates them. A ring strategy
// other than ringing everybody, a queue strategy this system does not offer, where a call went
// that nobody answered and the thing's own routes for other hours become notes.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <nlohmann/json.hpp>

#include "core/phone_numbers.hpp"
#include "core/text.hpp"
#include "asterisk/unanswered.hpp"
#include "moving/3cx_access.hpp"
#include "moving/3cx_destinations.hpp"
#include "moving/3cx_lookups.hpp"
#include "moving/3cx_sections.hpp"
#include "moving/plan.hpp"
#include "moving/unanswered_words.hpp"
#include "moving/written_seconds.hpp"
#include "moving/xml_ledger.hpp"

namespace quolix::moving {
namespace {

// 3CX's queue strategies and the ones they become here; any other is noted and rings everybody.
// A 3CX polling strategy, the strategy here that comes closest, and how the two differ where
// they do (empty where they are the same).
struct QueueStrategy {
    std::string_view theirs;
    std::string_view ours;
    std::string_view difference;
};

constexpr std::array<QueueStrategy, 7> queue_strategies = {{
    {"", "ringall", ""},
    {"RingAll", "ringall", ""},
    {"RoundRobin", "rrmemory", ""},
    {"LeastTalkTime", "fewestcalls", "which rings the agent who took the fewest calls, not the one who talked least"},
    {"FewestAnswered", "fewestcalls", ""},
    {"LongestWaiting", "leastrecent", ""},
    {"HuntRandomStart", "random",
     "which picks an agent at random for every round, not one after the other from a first one picked at random"},
}};

const QueueStrategy* queue_strategy(std::string_view polling) {
    for (const QueueStrategy& strategy : queue_strategies) {
        if (strategy.theirs == polling) return &strategy;
    }
    return nullptr;
}

// One member of a ring group or queue: its number, and whether it was logged out of the queue.
struct Member {
    std::string_view number;
    bool logged_out = false;
};

bool is_false(std::string_view value) { return value == "False" || value == "false" || value == "0"; }

// Whether the member says it was logged out: an attribute or child `LoggedIn` or `IsLoggedIn`
// that is false.
bool logged_out(XmlElement member) {
    for (std::string_view name : {"LoggedIn", "IsLoggedIn"}) {
        if (const auto attribute = attribute_value(member, name); attribute && is_false(trim(*attribute))) return true;
        if (child_element(member, name) && is_false(child_text(member, name))) return true;
    }
    return false;
}

// Every `Member` of the first `Members` child that has a DN, in document order.
std::vector<Member> members_of(XmlElement element) {
    std::vector<Member> members;
    for (XmlElement member : named_children(child_element(element, "Members"), "Member")) {
        const auto dn = attribute_value(member, "DN");
        if (!dn) continue;
        members.push_back({.number = *dn, .logged_out = logged_out(member)});
    }
    return members;
}

// The queue's settings for calling a waiting caller back ("CallbackEnabled", "CallbackPrompt",
// ...) that say it did, as "{name} {value}"; empty when it did not.
std::vector<std::string> call_back_settings(XmlElement queue) {
    std::vector<std::string> settings;
    bool offered = false;
    for (pugi::xml_node child = queue.first_child(); child; child = child.next_sibling()) {
        if (child.type() != pugi::node_element) continue;
        const std::string name = to_lower_ascii(local_name(child));
        if (name.find("callback") == std::string::npos) continue;
        const std::string_view value = trim(element_text(child).value_or(""));
        if (value.empty() || is_false(value) || value == "None") continue;
        if (value == "True" || value == "true" || value == "1") offered = true;
        settings.push_back(fmt::format("{} {}", local_name(child), value));
    }
    if (!offered) return {};
    return settings;
}

// The way a call nobody took went on 3CX, as stored here, where this system can take it: a
// hang-up, the mailbox of an extension the plan adds, or an extension, group, queue or menu the
// plan creates other than the thing itself. None for anything else, which a note names.
std::optional<std::string> carried_way(const TenantContext& context, const Plan& plan, XmlElement element,
                                       std::string_view own) {
    const XmlElement destination = child_element(element, "Destination");
    if (!destination) return std::nullopt;
    const std::string_view kind = child_text(destination, "To");
    const std::string target(
        attribute_value(child_element(destination, "Internal"), "DN").value_or(child_text(destination, "External")));
    if (kind == "EndCall") return std::string(asterisk::unanswered_hang_up);
    if (kind == "VoiceMail" && plan_adds(plan, "endpoint", target)) {
        return asterisk::unanswered_text({asterisk::UnansweredKind::mailbox, target});
    }
    const Destination ringable = destination_target(context.known_numbers, kind, target);
    if (!ringable.target.empty() && ringable.target != own) return ringable.target;
    return std::nullopt;
}

// The way a call went, for the note: "to the outside number 0301234", "on to queue 810", ...
std::string way_of(std::string_view kind, std::string_view target) {
    if (kind == "External") return fmt::format("to the outside number {}", target);
    if (kind == "VoiceMail") return fmt::format("to the mailbox of {}", target);
    return fmt::format("on to {} {}", destination_word(kind), target);
}

}  // namespace

void note_nobody_answered(XmlElement element, std::string_view description, std::string_view here, Plan& plan) {
    const XmlElement destination = child_element(element, "Destination");
    if (!destination) return;
    const std::string_view kind = child_text(destination, "To");
    if (kind.empty() || kind == "None") return;
    const std::string_view target =
        attribute_value(child_element(destination, "Internal"), "DN").value_or(child_text(destination, "External"));
    plan.skipped.push_back(
        fmt::format("{} went {} when nobody answered; {}", description, way_of(kind, target), here));
}

void read_3cx_ring_groups(const TenantContext& context, Plan& plan) {
    for (XmlElement group : dn_children(context.tenant, "RingGroup")) {
        const std::string number(child_text(group, "Number"));
        if (!is_ascii_digits(number)) {
            plan.skipped.push_back(fmt::format("ring group {} is not digits and was not carried over", debug_quote(number)));
            account_for(group);
            continue;
        }
        const std::string_view name = child_text(group, "Name");
        const std::string_view strategy = child_text(group, "RingStrategy");
        if (strategy != "RingAll") {
            plan.skipped.push_back(fmt::format(
                "ring group {} rang its members in turn ({}); here a group rings everybody at once, a queue rings in turn",
                number, strategy.empty() ? std::string_view("its strategy left empty") : strategy));
        }
        const std::string seconds = seconds_as_written(child_text(group, "RingTime"));
        add_step(plan, thing_called("ring group", number, name), "group.add",
                 {{"group_number", number}, {"group_label", name}, {"group_seconds", seconds}});
        std::optional<std::string> first_member;
        for (const Member& entry : members_of(group)) {
            const std::string_view member = entry.number;
            if (context.known_numbers.contains(member)) {
                if (!first_member) first_member = std::string(member);
                add_step(plan, fmt::format("ring group {} rings {}", number, member), "group.member",
                         {{"member_group", number}, {"member_extension", member}, {"member_on", "yes"}});
            } else {
                plan.skipped.push_back(fmt::format("ring group {} rang {}, which was not carried over", number,
                                                   member.empty() || trim(member) != member ? debug_quote(std::string(member))
                                                                                            : std::string(member)));
            }
        }
        const std::string description = fmt::format("ring group {}", number);
        if (const auto way = carried_way(context, plan, group, number)) {
            add_unanswered_step(plan, "group", number, *way,
                                {{"group_label", name},
                                 {"group_seconds", seconds.empty() ? default_group_seconds : seconds},
                                 {"recording", ""}});
        } else {
            note_nobody_answered(group, description, unanswered_here(first_member), plan);
        }
        note_own_routes(group, description, plan);
    }
}

void read_3cx_queues(const TenantContext& context, Plan& plan) {
    for (XmlElement queue : dn_children(context.tenant, "Queue")) {
        const std::string number(child_text(queue, "Number"));
        if (!is_ascii_digits(number)) {
            plan.skipped.push_back(fmt::format("queue {} is not digits and was not carried over", debug_quote(number)));
            account_for(queue);
            continue;
        }
        const std::string_view name = child_text(queue, "Name");
        const std::string_view polling = child_text(queue, "PollingStrategy");
        const QueueStrategy* found = queue_strategy(polling);
        const std::optional<std::string_view> strategy =
            found ? std::optional<std::string_view>(found->ours) : std::nullopt;
        if (!found) {
            plan.skipped.push_back(fmt::format(
                "queue {} used the strategy {}, which this system does not offer; ringall instead", number, polling));
        } else if (!found->difference.empty()) {
            plan.skipped.push_back(fmt::format("queue {} used the strategy {}, which this system does not offer; {} "
                                               "instead, {}",
                                               number, polling, found->ours, found->difference));
        }
        const std::string wait = seconds_as_written(child_text(queue, "MasterTimeout"));
        const std::vector<std::string> call_back = call_back_settings(queue);
        nlohmann::json added = {{"queue_number", number},
                                {"queue_label", name},
                                {"queue_strategy", strategy.value_or("ringall")},
                                {"queue_wait", wait}};
        // A queue here offers a call back too: a waiting caller presses 1 and is called back.
        if (!call_back.empty()) added["queue_callback"] = "yes";
        add_step(plan, thing_called("queue", number, name), "queue.add", std::move(added));
        std::optional<std::string> first_agent;
        std::vector<std::string_view> out;
        for (const Member& entry : members_of(queue)) {
            const std::string_view agent = entry.number;
            if (context.known_numbers.contains(agent)) {
                if (!first_agent) first_agent = std::string(agent);
                add_step(plan, fmt::format("queue {} has agent {}", number, agent), "queue.member",
                         {{"agent_queue", number}, {"agent_extension", agent}, {"agent_on", "yes"}});
                if (!entry.logged_out) continue;
                // A logged-out agent took no calls: here it comes over paused.
                add_step(plan, fmt::format("queue {}: agent {} paused, as logged out on 3CX", number, agent),
                         "agent.pause",
                         {{"agent", fmt::format("{}/{}", number, agent)}, {"paused", "yes"},
                          {"pause_reason", "logged out on 3CX"}});
                out.push_back(agent);
            } else {
                plan.skipped.push_back(fmt::format("queue {} had the agent {}, who was not carried over", number, agent));
            }
        }
        if (!out.empty()) {
            plan.skipped.push_back(fmt::format(
                "queue {}: {} {} logged out of it, so {} over paused and {} no calls until {} back",
                number, fmt::join(out, ", "), out.size() == 1 ? "was" : "were", out.size() == 1 ? "comes" : "come",
                out.size() == 1 ? "takes" : "take", out.size() == 1 ? "it is taken" : "they are taken"));
        }
        if (!call_back.empty()) {
            plan.skipped.push_back(fmt::format(
                "queue {} offered a waiting caller a call back ({}); here it offers one too: a waiting caller presses 1 "
                "and is called back, on this system's own terms rather than those settings",
                number, fmt::join(call_back, ", ")));
        }
        const std::string description = fmt::format("queue {}", number);
        if (const auto way = carried_way(context, plan, queue, number)) {
            // An empty wait is no limit to queue.add; an update names it as 0.
            add_unanswered_step(plan, "queue", number, *way,
                                {{"queue_label", name},
                                 {"queue_strategy", strategy.value_or("ringall")},
                                 {"queue_wait", wait.empty() ? "0" : wait},
                                 {"recording", ""}});
        } else {
            note_nobody_answered(queue, description, unanswered_here(first_agent), plan);
        }
        note_own_routes(queue, description, plan);
    }
}

}  // namespace quolix::moving
