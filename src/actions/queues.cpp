#include "actions/queues.hpp"

#include <algorithm>
#include <array>
#include <variant>

#include <fmt/format.h>

#include "actions/checks.hpp"
#include "actions/group_members.hpp"
#include "actions/membership.hpp"
#include "actions/named_over_stored.hpp"
#include "actions/numbered.hpp"
#include "actions/unanswered.hpp"
#include "actions/whole_change.hpp"
#include "core/log.hpp"
#include "manager/manager_link.hpp"

namespace quolix {
namespace {

// The queue as its update's arguments, so that what a change leaves out stays as stored.
constexpr const char* stored_queue_sql =
    "SELECT label AS queue_label, strategy AS queue_strategy, max_wait::text AS queue_wait, record_calls AS recording,\n"
    "CASE WHEN announce_position AND announce_holdtime THEN 'both' WHEN announce_position THEN 'position'\n"
    "     WHEN announce_holdtime THEN 'holdtime' ELSE 'no' END AS queue_announce,\n"
    "announce_every::text AS queue_every, CASE WHEN offer_callback THEN 'yes' ELSE 'no' END AS queue_callback,\n"
    "service_seconds::text AS queue_service FROM call_queues WHERE number = $1";

// Asterisk's names of the ways a queue picks who rings.
constexpr std::array<std::string_view, 5> strategies = {"ringall", "leastrecent", "fewestcalls", "random", "rrmemory"};
constexpr std::string_view default_strategy = "ringall";


constexpr const char* insert_queue_sql =
    "INSERT INTO call_queues (number, label, strategy, max_wait, service_seconds, unanswered, record_calls,\n"
    "announce_position, announce_holdtime, announce_every, offer_callback)\n"
    "VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11)";
// $11 null keeps the stored way for a call nobody took.
constexpr const char* update_queue_sql =
    "UPDATE call_queues SET label = $2, strategy = $3, max_wait = $4, record_calls = $5, announce_position = $6,\n"
    "announce_holdtime = $7, announce_every = $8, offer_callback = $9, service_seconds = $10,\n"
    "unanswered = COALESCE($11, unanswered) WHERE number = $1";
constexpr const char* flip_queue_sql =
    "UPDATE call_queues SET is_active = NOT is_active WHERE number = $1 RETURNING is_active";
// The state before ($2 the one wanted), read in the statement that writes it.
constexpr const char* set_queue_switch_sql =
    "UPDATE call_queues n SET is_active = $2 FROM call_queues o WHERE n.number = o.number AND n.number = $1\n"
    "RETURNING o.is_active";
// The queue's own row without its switch: what its settings are, to tell whether a change changed them.
constexpr const char* queue_settings_image_sql =
    "SELECT (to_jsonb(q) - 'is_active')::text FROM call_queues q WHERE number = $1 FOR UPDATE";
// $4 is the wanted state, null for a toggle; the right-hand sides see the row as it was. A
// reason is kept only while the agent is paused.
constexpr const char* pause_agent_sql =
    "UPDATE call_queue_members n SET paused = COALESCE($4::boolean, NOT n.paused),\n"
    "pause_reason = CASE WHEN COALESCE($4::boolean, NOT n.paused) THEN $3::text ELSE '' END\n"
    "FROM call_queue_members o WHERE n.queue_number = o.queue_number AND n.extension = o.extension\n"
    "AND n.queue_number = $1 AND n.extension = $2\n"
    "RETURNING n.paused, n.pause_reason, n.signed_in, o.paused = n.paused AND o.pause_reason = n.pause_reason AS same";

constexpr std::string_view bad_wait = "The longest wait is a number of seconds up to 3600, or 0 for no limit.";
constexpr std::string_view bad_service = "The service level is a number of seconds, from 1 to 3600.";

const Membership queue_membership{
    .group_argument = "agent_queue",
    .extension_argument = "agent_extension",
    .extension_fallback = "",
    .switch_argument = "agent_on",
    .insert_sql = "INSERT INTO call_queue_members (queue_number, extension) VALUES ($1, $2) ON CONFLICT DO NOTHING",
    .delete_sql = "DELETE FROM call_queue_members WHERE queue_number = $1 AND extension = $2",
    .group_word = "queue",
    .nothing_to_change = "A queue and an extension, or there is nothing to change.",
    .already_in = "{extension} takes calls from queue {queue} already.",
    .either_missing = "Either queue {queue} or extension {extension} does not exist.",
    .added = "{extension} takes calls from queue {queue} now.",
    .taken_out = "{extension} no longer takes calls from queue {queue}.",
    .was_not_in = "{extension} was not taking calls from queue {queue}.",
    .could_not = "Could not change queue {number}: {error}",
};

const ActiveSwitch queue_switch{
    .flip_sql = flip_queue_sql,
    .could_not = "Could not change queue {number}: {error}",
    .no_such = "There is no queue {number}.",
    .now_on = "Queue {number} takes callers again.",
    .now_off = "Queue {number} is switched off.",
};

const SwitchWords queue_switch_words{
    .set_sql = set_queue_switch_sql,
    .placeholder = "number",
    .now_on = queue_switch.now_on,
    .now_off = queue_switch.now_off,
    .no_such = "There is no queue {key}.",
};

bool is_strategy(std::string_view text) {
    return std::find(strategies.begin(), strategies.end(), text) != strategies.end();
}

// What a waiting caller is told: their position, the expected wait, both or nothing.
struct Announcements {
    bool position = false;
    bool holdtime = false;
};

std::optional<Announcements> read_announcements(std::string_view text) {
    if (text.empty() || text == "no") return Announcements{};
    if (text == "position") return Announcements{.position = true};
    if (text == "holdtime") return Announcements{.holdtime = true};
    if (text == "both") return Announcements{.position = true, .holdtime = true};
    return std::nullopt;
}

std::optional<bool> read_callback_offer(std::string_view text) {
    if (text == "yes") return true;
    if (text.empty() || text == "no") return false;
    return std::nullopt;
}

// What a queue tells and offers a waiting caller, and whether its calls are recorded: the same
// arguments and the same refusals for a new queue and a change, empty texts taking the defaults.
struct CallerTreatment {
    std::string recording;
    Announcements announced;
    std::int32_t every = queue_update_every.usual;
    bool callback = false;
};

std::variant<CallerTreatment, ActionOutcome> read_caller_treatment(const ActionContext& c) {
    CallerTreatment treatment{.recording = c.args.text("recording")};
    if (!is_recording_choice(treatment.recording)) {
        return c.refuse("Pick whether calls through this queue are recorded: all, none or empty.");
    }
    auto announcements = read_announcements(c.args.untrimmed("queue_announce"));
    if (!announcements) return c.refuse("Pick what a waiting caller is told: no, position, holdtime or both.");
    treatment.announced = *announcements;
    auto callback = read_callback_offer(c.args.untrimmed("queue_callback"));
    if (!callback) return c.refuse("Pick whether a waiting caller may press 1 and be called back: yes or no.");
    treatment.callback = *callback;
    auto every = read_seconds_argument(c.args.text("queue_every"),
                                       c.action == queue_add_every.action ? queue_add_every : queue_update_every);
    if (!every) {
        return c.refuse(
            "Every is a number of seconds from 10 to 3600. Less than that is a queue that never stops talking.");
    }
    treatment.every = *every;
    return treatment;
}

Task<ActionOutcome> add_queue(ActionContext& c) {
    const auto number = c.args.text("queue_number");
    const auto label = c.args.text("queue_label");
    auto strategy = c.args.text("queue_strategy");
    if (auto length = check_length(c.language(), label_field, label); !length) co_return refused(length.error());

    if (strategy.empty()) strategy = default_strategy;
    if (!is_strategy(strategy)) {
        co_return c.refuse(
            "That is not one of Asterisk's strategies: ringall, leastrecent, fewestcalls, random or rrmemory.");
    }
    auto wait = read_seconds_argument(c.args.text("queue_wait"), queue_add_wait);
    if (!wait) co_return c.refuse(bad_wait);
    auto service = read_seconds_argument(c.args.text("queue_service"), queue_add_service);
    if (!service) co_return c.refuse(bad_service);
    auto treatment = read_caller_treatment(c);
    if (ActionOutcome* refusal = std::get_if<ActionOutcome>(&treatment)) co_return std::move(*refusal);
    const CallerTreatment& treated = std::get<CallerTreatment>(treatment);
    // The agents named with the new queue go in with it, in its transaction, or nothing is stored.
    const std::vector<std::string> agents = read_member_list(c.args.text("queue_agents"));
    const std::optional<bool> active = wanted_switch(c.args, "queue_active");
    std::string unanswered = c.args.text("queue_unanswered");
    co_return co_await add_numbered(
        c, number, "A queue is dialled, so its number is digits.",
        [&](pqxx::work& work) { return settle_unanswered(c, work, unanswered, number); },
        [&, wait = *wait, service = *service](pqxx::work& work) {
            work.exec_params(insert_queue_sql, number, label, strategy, wait, service, unanswered, treated.recording,
                             treated.announced.position, treated.announced.holdtime, treated.every, treated.callback);
            ChangeTold told;
            if (!agents.empty()) {
                if (auto refusal = replace_members(c, work, queue_agent_table, number, agents)) {
                    return std::move(*refusal);
                }
                told.add(c.done("Queue {number} exists and is answered by {members}.",
                                {{"number", number}, {"members", member_list_text(agents)}}));
            } else {
                told.add(c.done("Queue {number} exists with nobody in it, so it stays out of the dial plan until "
                                "somebody is. A queue that answers and holds a caller for nobody is worse than one "
                                "that does not exist.",
                                {{"number", number}}));
            }
            // A new queue is on; one asked for off is stored off in the same transaction.
            if (active == false) switch_within(c, work, queue_switch_words, number, false, told);
            return told.outcome(c, number);
        },
        "There is already a queue {number}.");
}

Task<ActionOutcome> update_queue(ActionContext& c) {
    const auto key = c.args.text("key");
    const auto label = c.args.text("queue_label");
    const auto strategy = c.args.text("queue_strategy");
    if (auto length = check_length(c.language(), label_field, label); !length) co_return refused(length.error());

    // A change names the strategy and the longest wait every time; empty is no default here.
    if (!is_strategy(strategy)) {
        co_return c.refuse("Pick how the queue picks who rings: ringall, leastrecent, fewestcalls, random or rrmemory.");
    }
    auto wait = read_seconds_argument(c.args.text("queue_wait"), queue_update_wait);
    if (!wait) co_return c.refuse(bad_wait);
    auto treatment = read_caller_treatment(c);
    if (ActionOutcome* refusal = std::get_if<ActionOutcome>(&treatment)) co_return std::move(*refusal);
    const CallerTreatment& treated = std::get<CallerTreatment>(treatment);
    auto service = read_seconds_argument(c.args.text("queue_service"), queue_update_service);
    if (!service) co_return c.refuse(bad_service);

    // Not named, the way for a call nobody took stays as stored.
    std::optional<std::string> unanswered = unanswered_argument(c.args, "queue_unanswered");
    // The switch and the agents a change names are stored with its settings, in one transaction:
    // a refusal of any part leaves the queue as it was.
    const std::optional<bool> active = wanted_switch(c.args, "queue_active");
    const std::optional<std::vector<std::string>> agents = member_list_argument(c.args, "queue_agents");
    co_return co_await in_transaction(
        *c.state.db, {Guard::ways},
        [&, wait = *wait, service = *service](pqxx::work& work) {
            const std::string before = read_image(work, queue_settings_image_sql, key);
            if (unanswered) {
                if (auto refusal = settle_unanswered(c, work, *unanswered, key)) return std::move(*refusal);
            }
            const char* way = unanswered ? unanswered->c_str() : nullptr;  // a null pointer is SQL null
            const auto changed =
                work.exec_params(update_queue_sql, key, label, strategy, wait, treated.recording,
                                 treated.announced.position, treated.announced.holdtime, treated.every,
                                 treated.callback, service, way)
                    .affected_rows();
            if (changed != 1) return c.refuse("There is no queue {key}.", {{"key", key}});
            ChangeTold told;
            told.add_if(read_image(work, queue_settings_image_sql, key) != before,
                        c.say("Queue {key} is changed.", {{"key", key}}));
            if (active) {
                if (auto refusal = switch_within(c, work, queue_switch_words, key, *active, told)) return std::move(*refusal);
            }
            if (agents) {
                bool moved = false;
                if (auto refusal = replace_members(c, work, queue_agent_table, key, *agents, &moved)) {
                    return std::move(*refusal);
                }
                told.add_if(moved, agents->empty()
                                       ? c.say("Nobody takes calls from queue {number} now, so it stays out of the "
                                               "dial plan until somebody does.",
                                               {{"number", key}})
                                       : c.say("Queue {number} is answered by {members} now.",
                                               {{"number", key}, {"members", member_list_text(*agents)}}));
            }
            return told.outcome(c, key);
        },
        [&](const std::string& error) {
            return c.refuse("Could not change queue {key}: {error}", {{"key", key}, {"error", error}});
        });
}

Task<ActionOutcome> toggle_queue(ActionContext& c) { return flip_active(c, queue_switch); }

Task<ActionOutcome> change_queue_member(ActionContext& c) { return change_membership(c, queue_membership); }

// The agent's row after a pause.
struct PauseRow {
    bool paused = false;
    std::string reason;
    bool signed_in = false;  // only a signed-in agent is in Asterisk's queue
    bool same = false;       // paused and the reason as they were before
};

// The sentence of a pause or a return, as stored.
ActionOutcome pause_done(const ActionContext& c, const std::string& queue, const std::string& extension,
                         const PauseRow& row) {
    if (!row.paused) {
        return c.done("{extension} takes calls from queue {queue} again.", {{"extension", extension}, {"queue", queue}});
    }
    if (row.reason.empty()) {
        return c.done("{extension} is paused in queue {queue}.", {{"extension", extension}, {"queue", queue}});
    }
    return c.done("{extension} is paused in queue {queue}: {why}",
                  {{"extension", extension}, {"queue", queue}, {"why", row.reason}});
}

Task<ActionOutcome> pause_agent(ActionContext& c) {
    const auto agent = c.args.untrimmed("agent");
    const auto reason = c.args.text("pause_reason");

    auto slash = agent.find('/');
    if (slash == std::string::npos) co_return c.refuse("A queue and an extension.");
    const auto queue = agent.substr(0, slash);
    const auto extension = agent.substr(slash + 1);

    const auto paused_text = c.args.text("paused");
    std::optional<bool> wanted;  // none toggles
    if (paused_text == "yes") {
        wanted = true;
    } else if (paused_text == "no") {
        wanted = false;
    } else if (!paused_text.empty()) {
        co_return c.refuse("Paused or not: yes or no.");
    }
    // Asterisk keeps a pause reason in 80 bytes: a longer one would be cut or dropped, while this
    // answer and the reads said it was paused for the whole of it.
    if (auto length = check_length(c.language(), pause_reason_field, reason); !length) co_return refused(length.error());
    // Taking calls again keeps no reason: one sent with it would be dropped without a word.
    if (wanted == false && !reason.empty()) {
        co_return c.refuse("A pause reason goes with a pause, and taking calls again keeps none: send it without the "
                           "reason.");
    }

    auto changed = co_await run_lone_write(*c.state.db, [queue, extension, reason, wanted](pqxx::nontransaction& work) {
        const char* state = wanted ? (*wanted ? "true" : "false") : nullptr;  // a null pointer is SQL null
        auto rows = work.exec_params(pause_agent_sql, queue, extension, reason, state);
        if (rows.empty()) return std::optional<PauseRow>();
        return std::optional<PauseRow>(PauseRow{.paused = rows[0]["paused"].as<bool>(),
                                                .reason = rows[0]["pause_reason"].as<std::string>(),
                                                .signed_in = rows[0]["signed_in"].as<bool>(),
                                                .same = rows[0]["same"].as<bool>()});
    });
    if (!changed) {
        co_return lone_write_failed(changed.error(), [&](const std::string& error) {
            return c.refuse("Could not change {extension}: {error}", {{"extension", extension}, {"error", error}});
        });
    }
    if (!changed->has_value()) {
        co_return c.refuse("{extension} is not in queue {queue}.", {{"extension", extension}, {"queue", queue}});
    }

    const PauseRow& row = **changed;
    // Only after the row changed, so the live state never shows a pause the database does not hold.
    note_agent_pause(c.state, queue, extension, row.paused);
    // Asterisk is told also when nothing changed here: an earlier pause it was not told of is
    // stored as asked, and only telling it again makes the answer true.
    std::optional<std::string> not_told;
    if (row.signed_in) not_told = co_await tell_asterisk_agent_pause(c.state, queue, extension, row.paused, row.reason);
    ActionOutcome outcome = row.same ? c.nothing_changed(agent) : pause_done(c, queue, extension, row);
    if (not_told) {
        outcome.sentence = stored_but(c.language(), "{done} It is stored, but Asterisk's queue does not know it yet: {why}",
                                      outcome.sentence, std::string(translate(c.language(), *not_told)));
        outcome.live = false;
    }
    co_return outcome;
}

}  // namespace

void note_agent_pause(AppState& state, const std::string& queue, const std::string& extension, bool paused) {
    // A state without the live queue status (a verb's) shows nothing live; the stored row holds
    // the pause, and the manager's own report brings it to the live status later.
    if (!state.live) return;
    state.live->with([&](LiveStatus& live) { set_live_pause(live, queue, extension, paused); });
}

Task<std::optional<std::string>> tell_asterisk_agent_pause(AppState& state, std::string queue, std::string extension,
                                                           bool paused, std::string reason) {
    const std::string agent = fmt::format("{}/{}", queue, extension);
    Status told = co_await manager::ManagerLink(state.ami).pause_queue_member(
        std::move(queue), fmt::format("PJSIP/{}", extension), paused, std::move(reason));
    if (told) co_return std::nullopt;
    print_err(fmt::format("WARNING   agent {} is stored, Asterisk was not told: {}", agent, told.error().text()));
    co_return told.error().text();
}

void add_queue_actions(ActionTable& table) {
    table["queue.add"] = {add_queue,
                          {"queue_number", "queue_label", "queue_strategy", "queue_wait", "queue_service", "queue_agents",
                           "queue_unanswered", "queue_every", "queue_announce", "queue_callback", "recording",
                           "queue_active"}};
    // As with a group, the way for a call nobody took is kept by the update's statement when left
    // out, and so are the switch and the agents.
    table["queue.update"] = {named_over_stored(stored_queue_sql, "There is no queue {key}.", update_queue),
                             {"key", "queue_label", "queue_strategy", "queue_wait", "queue_service", "queue_every",
                              "queue_announce", "queue_callback", "recording", "queue_unanswered", "queue_active",
                              "queue_agents"}};
    table["queue.toggle"] = {toggle_queue, {"number"}};
    table["queue.member"] = {change_queue_member, {"agent_queue", "agent_extension", "agent_on"}};
    table["agent.pause"] = {pause_agent, {"agent", "paused", "pause_reason"}};
}

}  // namespace quolix
