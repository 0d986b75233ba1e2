// The screen of one queue: how it picks who rings, how long a caller waits, what a waiting caller
// is told, and the list of its agents, each paused or let back in with a tap.

#include "screens/choices.hpp"
#include "screens/forms.hpp"
#include "screens/queue_words.hpp"
#include "screens/recording_words.hpp"
#include "screens/thing_kinds.hpp"
#include "screens/thing_members.hpp"
#include "screens/unanswered_words.hpp"

namespace quolix {
namespace {

// What a waiting caller is told, as the change form stores it.
std::string announce_value(const QueueRecord& queue) {
    // Folds two flags into the one word the form can hold. Both flags together have to be tested
    // first, or a queue that announces position and waiting time would come out as "position". The
    // four words are the option values of `queue_announce` in `write_queue_fields`.
    if (queue.announce_position && queue.announce_holdtime) return "both";
    if (queue.announce_position) return "position";
    if (queue.announce_holdtime) return "holdtime";
    return "no";
}

// The parts of the queue's screen. A key that no queue has gives default parts, with nothing
// stored and the state none.
ThingParts describe_queue(const ScreenInput& input, std::string_view key, Language language) {
    const Snapshot& snapshot = input.snapshot;
    const QueueRecord* found = find_by_key(snapshot.queues, &QueueRecord::number, key);
    if (!found) return {};
    const QueueRecord& queue = *found;
    const std::string strategy = describe_strategy(queue.strategy, language);
    const std::string wait = std::to_string(queue.max_wait);
    // Zero stands for waiting without limit, so it must not be shown as a number of seconds.
    const bool no_limit = queue.max_wait == 0;
    // With a longest wait of 90 the subtitle says "waits at most 90s", the fact "90s" and the form
    // "90"; with 0 the first two say there is no limit, while the form still gets "0", the figure
    // its hint asks for. Both branches of that fact name `ThingFact` because a bare braced list
    // cannot stand in a conditional expression. The strategy and the agents' states are asked for
    // in the person's language here, while the legends stay English for the frame to translate.
    return {
        .title = numbered_title(queue.number, queue.label),
        .subtitle = strategy + " · " +
                    (no_limit ? say(language, "no limit on waiting")
                              : say(language, "waits at most {seconds}s", {{"seconds", wait}})),
        .facts =
            {
                {"Number", queue.number, FactValue::figures},
                {"Who rings", strategy, FactValue::words},
                no_limit ? ThingFact{"Longest wait", "no limit", FactValue::words}
                         : ThingFact{"Longest wait", wait + "s", FactValue::figures},
                {"Service level",
                 say(language, "answered within {seconds}s", {{"seconds", std::to_string(queue.service_seconds)}}),
                 FactValue::words},
                {"Recording", recording_words(queue.record_calls, snapshot.record_calls, language), FactValue::words},
                {"When nobody answers", unanswered_words(queue.unanswered, language), FactValue::words},
                {"Who takes the calls", queue.members.empty() ? "nobody" : describe_agent_states(queue, language), FactValue::words},
            },
        .stored = {{"queue_label", queue.label},
                   {"queue_strategy", queue.strategy},
                   {"queue_wait", wait},
                   {"queue_service", std::to_string(queue.service_seconds)},
                   {"recording", queue.record_calls},
                   {"queue_announce", announce_value(queue)},
                   {"queue_every", std::to_string(queue.announce_every)},
                   {"queue_callback", queue.offer_callback ? "yes" : "no"},
                   {"queue_unanswered", queue.unanswered}},
        .state = queue.is_active ? ThingState::on : ThingState::off,
    };
}

// Every field here uses a name that `describe_queue` puts into `stored`; a name changed in one
// place only would leave its field without the saved value. Fixed sets of values are written as
// thing choices, free text and figures as form fields.
void write_queue_fields(const ThingScreen& thing, ScreenText& screen) {
    screen += write_form_field(thing.form, "Name", "queue_label", "");
    screen += write_thing_choice(thing, "Who rings", "queue_strategy", "Pick how the queue picks", "",
                                 strategy_options());
    screen += write_form_field(thing.form, "Longest wait", "queue_wait", "Seconds up to 3600, or 0 for no limit");
    screen += write_form_field(thing.form, "Service level", "queue_service",
                               "Seconds, 1 to 3600. A call answered within them counts for the service level; 20 if empty");
    screen += write_thing_choice(thing, "Recording", "recording", "Whether calls through this queue are recorded", "",
                                 recording_options());
    // These values have to stay in step with `announce_value`. A word missing here would still be
    // offered, but with the bare word as its label.
    screen += write_thing_choice(thing, "Tell the caller", "queue_announce",
                                 "What a waiting caller is told between rounds of ringing", "",
                                 {{"no", "Nothing, only the music"},
                                  {"position", "Where they are in the queue"},
                                  {"holdtime", "How long they will wait, roughly"},
                                  {"both", "Both"}});
    screen += write_form_field(thing.form, "Every", "queue_every", "Seconds between two announcements, 10 to 3600");
    // The flag `offer_callback` is stored as "yes" or "no", and these are the same two words.
    screen += write_thing_choice(thing, "Offer a call back", "queue_callback",
                                 "Whether a waiting caller may press 1 and be called back instead", "",
                                 {{"no", "No, they wait"}, {"yes", "Yes, 1 hangs up and this system calls them back"}});
    screen += write_form_field(thing.form, "When nobody answers", "queue_unanswered", unanswered_hint);
}

// Writes the agents, the reason for a pause and the form that changes who is in the queue. The
// record is looked up again by key, and a missing queue returns before the section is begun.
void write_agents(const ThingScreen& thing, ScreenText& screen) {
    const Language language = thing.form.language;
    const Snapshot& snapshot = thing.input.snapshot;
    const QueueRecord* queue = find_by_key(snapshot.queues, &QueueRecord::number, thing.key);
    if (!queue) return;
    const std::string number(thing.key);
    screen += write_section(say(language, "Who takes the calls"));
    // An empty queue gets the note and then carries on: the choice and the button below are the
    // way to put the first agent in.
    if (queue->members.empty()) {
        screen += write_soft_note(say(language,
                                      "Nobody yet. A caller here would wait for somebody who never comes, so the queue "
                                      "stays out of the dial plan until somebody is in it."));
    }
    // Paused agents stay in the list, since a tap on the same line is what lets them back in.
    for (const AgentRecord& agent : queue->members) {
        // `takes_calls` decides only the state shown on the line; the wording of the subtitle
        // comes separately from `describe_agent_state`.
        const LineState state = takes_calls(agent) ? LineState{"ready", "taking calls"}
                                                   : LineState{"live", "not taking calls"};
        // The agent's state goes in already translated; the writer finds no sentence in it.
        const std::string subtitle = say(language, "{state} · tap to pause or let back in",
                                         {{"state", describe_agent_state(agent, language)}});
        // The agent is named by queue and extension in one argument, so the pause is asked for in
        // this queue: agent 101 of queue 600 is sent as "600/101". The title falls back to the
        // bare number when no extension has it.
        screen += write_action_line(language, member_title(snapshot.endpoints, agent.extension), subtitle, state,
                                    "agent.pause", {{"agent", number + "/" + agent.extension}, {"area", thing.own_area}});
    }
    // The queue stores no reason: only what the request carried shows.
    screen += write_form_field(thing.form, "Pause reason", "pause_reason", "For whoever looks at this next");
    screen += write_rule();
    // Offers the extensions of the snapshot without regard to who is already in the queue, because
    // the one button serves for putting in and for taking out.
    screen += write_form_choice(thing.form, "Put in, or take out", "agent_extension", "Who takes the calls",
                                "Add an extension first, under Extensions.", member_options(snapshot.endpoints));
    // Sends only the queue and the area; the extension comes from the form, under
    // `agent_extension`.
    screen += write_action(say(language, "Put in or take out"), "queue.member", std::nullopt,
                           {{"agent_queue", number}, {"area", thing.own_area}});
    screen += write_close();
}

}  // namespace

// The agents fill the place of the kind's own section; the null after it leaves removal to the
// frame's two presses.
const ThingPart queue_part{describe_queue, write_queue_fields, write_agents, nullptr};

}  // namespace quolix
