/*
 * Writes the queue screen from a snapshot and the form's values. The entry point first settles
 * which of the three sheets are open, then writes the head with the sheets inside it, the message,
 * the facts, the table, the agents and the pending call backs. All sheets share one place for the
 * message, which is why their states must be known before any of them is written. Words for
 * strategies and agents come from the queue word helpers, so the table and the agent list agree.
 */
#include "screens/queues.hpp"

#include "screens/choices.hpp"
#include "screens/forms.hpp"
#include "screens/queue_words.hpp"
#include "screens/sections.hpp"
#include "surface/widgets.hpp"

namespace quolix {
namespace {

// Zero stands for no limit rather than no waiting; any other value is shown in seconds, so 90
// becomes "90s".
std::string wait_words(std::int32_t max_wait, Language language) {
    if (max_wait == 0) return say(language, "no limit");
    return std::to_string(max_wait) + "s";
}

// Opens and closes its own sheet and must be called while the head is open. Its five field names
// are repeated in write_queues, where they decide whether this sheet is open; the two lists have
// to change together.
void write_add_queue_sheet(const Form& form, SheetState state, SaidPlace& said, ScreenText& screen) {
    const Language language = form.language;
    screen += write_sheet(language, "Add a queue", "A new queue",
                          "The number people dial, how it picks who rings, and how long a caller waits at most. Who "
                          "takes the calls is set on the queue once it exists.",
                          SheetRole::primary, state);
    screen += said.inside_sheet(state);
    screen += write_form_field(form, "Queue", "queue_number", "The number people dial, e.g. 81");
    screen += write_form_field(form, "Name", "queue_label", "");
    // The options carry the stored strategy words as values and the English labels beside them,
    // the same pairs describe_strategy searches for the table.
    screen += write_form_choice(form, "Who rings", "queue_strategy", "Pick how the queue picks", "", strategy_options());
    screen += write_form_field(form, "Longest wait", "queue_wait", "Seconds up to 3600, or 0 for no limit");
    screen += write_form_field(form, "Service level", "queue_service",
                               "Seconds, 1 to 3600. A call answered within them counts for the service level; 20 if empty");
    screen += write_action(say(language, "Add the queue"), "queue.add", "ready", {});
    screen += write_close();
}

void write_hold_music_sheet(const Snapshot& snapshot, const Form& form, SheetState state, SaidPlace& said,
                            ScreenText& screen) {
    const Language language = form.language;
    screen += write_sheet(language, "Hold music", "While they wait",
                          "What a caller hears while a queue holds them: a music class Asterisk knows, or silence. The "
                          "same for every queue.",
                          SheetRole::secondary, state);
    screen += said.inside_sheet(state);
    // The saved music class is the fallback, so the field starts from the present setting while a
    // value from the form takes its place.
    screen += write_field(say(language, "Hold music"), "hold_music", say(language, "A music class, or empty for silence"),
                          form_value_or(form.values, "hold_music", snapshot.hold_music));
    screen += write_action(say(language, "Change the hold music"), "hold.set", "ready", {});
    screen += write_close();
}

// Offers the announcements found among the snapshot's sound files, and passes the saved one along
// as the current choice.
void write_callback_sheet(const Snapshot& snapshot, const Form& form, SheetState state, SaidPlace& said,
                          ScreenText& screen) {
    const Language language = form.language;
    screen += write_sheet(language, "The call back", "Waiting to be called back",
                          "A queue that offers a call back lets a caller press 1 and hang up. The number they called "
                          "from is called back through the queue as soon as somebody in it is taking calls, three "
                          "times an hour apart, and then given up on.",
                          SheetRole::secondary, state);
    screen += said.inside_sheet(state);
    screen += write_current_choice(form, "After asking, they hear", "callback_announcement",
                                   "The recording that promises the call back", snapshot.callback_announcement,
                                   announcement_options(snapshot.sound_files));
    screen += write_action(say(language, "Change what they hear"), "callback.announcement", "ready", {});
    screen += write_close();
}

void write_queue_facts(const Snapshot& snapshot, Language language, ScreenText& screen) {
    screen += write_facts();
    // An empty music class is how silence is stored, so it is put into words here instead of
    // showing an empty fact.
    screen += write_fact(say(language, "While they wait"),
                         snapshot.hold_music.empty() ? say(language, "silence") : snapshot.hold_music, FactValue::words);
    screen += write_fact(say(language, "After asking for a call back, they hear"), snapshot.callback_announcement,
                         FactValue::words);
    screen += write_fact(say(language, "Waiting to be called back"), std::to_string(snapshot.callbacks.size()),
                         FactValue::figures);
    screen += write_close();
}

// Every agent of every queue, switched off or not, with a tap that pauses them or lets them back in.
void write_agents(const std::vector<QueueRecord>& queues, Language language, ScreenText& screen) {
    screen += write_section(say(language, "Who takes the calls"));
    for (const QueueRecord& queue : queues) {
        // Goes by membership, not by person: an extension that belongs to two queues gets two
        // lines, each with a tap of its own.
        for (const AgentRecord& agent : queue.members) {
            // Uses the same test as the table's column, so an agent marked here as taking calls is
            // also one that keeps the queue from reading as nobody taking calls.
            const LineState state = takes_calls(agent) ? LineState{"ready", say(language, "taking calls")}
                                                       : LineState{"live", say(language, "not taking calls")};
            // The tap names queue and agent together, as in "81/201", because the extension alone
            // would not say which membership is meant. The same tap is sent whatever the agent's
            // present state, so the line itself does not tell whether to pause or to let back in.
            screen += write_line(queue.number + " · " + agent.extension, describe_agent_state(agent, language),
                                 std::nullopt, state, Tap{"agent.pause", "agent", queue.number + "/" + agent.extension});
        }
    }
    // Written even when there are no agents above it, since it also explains the code dialled from
    // a handset.
    screen += write_soft_note(say(language,
                                  "Tapping an agent pauses them, or lets them back in. Signing out is for a day off; "
                                  "pausing is for the next ten minutes. From a handset: *46 does the same for whoever "
                                  "is calling."));
    screen += write_close();
}

void write_callbacks(const std::vector<CallbackRecord>& callbacks, Language language, ScreenText& screen) {
    screen += write_section(say(language, "Waiting to be called back"));
    // With an empty list the loop below adds nothing, so this note is all the section holds.
    if (callbacks.empty()) screen += write_soft_note(say(language, "Nobody is waiting to be called back."));
    for (const CallbackRecord& callback : callbacks) {
        const std::string subtitle =
            say(language, "asked {when} from queue {queue} · tried {tries} times · tap to forget it",
                {{"when", callback.asked}, {"queue", callback.queue}, {"tries", std::to_string(callback.attempts)}});
        // The line shows the phone number but the action sends the record's id, so two requests
        // from the same number can be dropped one at a time.
        screen += write_action_line(language, callback.number, subtitle, std::nullopt, "callback.drop",
                                    {{"callback", std::to_string(callback.id)}});
    }
    screen += write_close();
}

}  // namespace

std::string takers_words(const QueueRecord& queue, Language language) {
    // Has to come before the next test, which is also true for a queue without members and would
    // say that everybody is out or paused.
    if (queue.members.empty()) return say(language, "nobody in it — a caller here waits and nobody ever comes");
    if (!someone_takes_calls(queue)) return say(language, "nobody is taking calls: everybody is out or paused");
    // Reached when at least one agent takes calls, and still lists the others: with 201 paused
    // without a reason and 202 free it reads "201 · paused, 202". With 201 alone and paused, the
    // sentence above is returned instead.
    return describe_agent_states(queue, language);
}

// Keeps the order of the queues. The six cells follow the columns in write_queues by position, and
// is_active feeds both the last cell and the row's tone, so word and colour cannot disagree. The
// queue's number is the key of the area the row opens.
std::vector<TableRow> queue_rows(const std::vector<QueueRecord>& queues, Language language) {
    std::vector<TableRow> rows;
    for (const QueueRecord& queue : queues) {
        rows.push_back({
            .cells = {queue.number, queue.label, describe_strategy(queue.strategy, language),
                      takers_words(queue, language), wait_words(queue.max_wait, language),
                      switched_off_words(queue.is_active, language)},
            .tone = switched_off_tone(queue.is_active),
            .area = area_key(Area::of_thing(ThingKind::queue, queue.number)),
        });
    }
    return rows;
}

void write_queues(const ScreenInput& input, const FormValues& form, const std::optional<std::string>& said,
                  Language language, ScreenText& screen) {
    const Snapshot& snapshot = input.snapshot;
    // A sheet's state is worked out from the names of its own fields, so no name may be shared
    // between the three lists, or one form could concern two sheets.
    const SheetState add_sheet =
        sheet_state_of(form, {"queue_number", "queue_label", "queue_strategy", "queue_wait", "queue_service"});
    const SheetState hold_sheet = sheet_state_of(form, {"hold_music"});
    const SheetState callback_sheet = sheet_state_of(form, {"callback_announcement"});
    // One open sheet is enough to count here, because the message then belongs in that sheet
    // rather than after the head.
    SaidPlace said_place(said, language,
                         add_sheet == SheetState::open || hold_sheet == SheetState::open ||
                             callback_sheet == SheetState::open);
    const Form values{form, language};

    screen += write_area_head(language, "Queues",
                              "A group rings everyone and gives up. A queue holds the caller, keeps them in order, and "
                              "says afterwards how long they waited. A row opens the queue.",
                              Area::of(AreaKind::overview));
    // The three sheets sit inside the head, so they come before its close; each gets the same
    // message place and its own state.
    write_add_queue_sheet(values, add_sheet, said_place, screen);
    write_hold_music_sheet(snapshot, values, hold_sheet, said_place, screen);
    write_callback_sheet(snapshot, values, callback_sheet, said_place, screen);
    screen += write_close();  // the head
    screen += said_place.after_head();

    write_queue_facts(snapshot, language, screen);
    // Only the table depends on there being queues. The facts above and the agents and call backs
    // below are written in either case, so a pending call back stays reachable even when no queue
    // is left.
    if (snapshot.queues.empty()) {
        screen += write_soft_note(
            say(language, "None. A call here rings a phone or a group and gives up; nobody is held in line."));
    } else {
        write_table(screen, language,
                    {{"Number", "figure"}, {"Name", "text"}, {"Who rings", "text"},
                     {"Who takes the calls", "text"}, {"Longest wait", "figure"}, {"State", "chip"}},
                    queue_rows(snapshot.queues, language));
    }
    write_agents(snapshot.queues, language, screen);
    write_callbacks(snapshot.callbacks, language, screen);
}

}  // namespace quolix
