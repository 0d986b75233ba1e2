/*
 * Stores call events in a test database and reads back what they leave in the calls and recordings
 * tables, what reaches the receivers and whether Pulse is signalled. An event goes through
 * store_call_event alone or through store_call_batch with others, and both must leave the same
 * rows. The events of one call merge into one row, where a later event may know less than an
 * earlier one. The fixture reads the tables over connections of its own, so it sees only what has
 * been committed.
 */
#include "calls/event_store.hpp"

#include <boost/asio/io_context.hpp>
#include <gtest/gtest.h>

#include "calls/call_row.hpp"
#include "support/run_task.hpp"
#include "support/temp_dir.hpp"
#include "support/test_state.hpp"

namespace quolix::calls {
namespace {

using quolix::testing::run_task;
using quolix::testing::TempDir;
using quolix::testing::TestState;

constexpr EpochMs store_t0 = 1'765'000'000'000;  // 2025-12-06 05:46:40 UTC

// Remembers what was handed on to the receivers.
class RecordingFanOut final : public CallEventFanOut {
public:
    // Events are kept in the order they are handed on, so a test can check both their number and
    // which came last. It never fails or waits, so the store's own behaviour is all that is
    // tested.
    Task<void> hand_on(const CallEvent& event) override {
        handed.push_back(event);
        co_return;
    }
    std::vector<CallEvent> handed;
};

// Each test gets a new fixture, with its own state, folder and list of handed events, so the
// counts over whole tables below start from nothing.
class EventStore : public ::testing::Test {
protected:
    EventStore() {
        // The folder for recordings is the temporary one, so a file a test writes with dir is a
        // file the store can find. The SIP domain is what the rows show as pbx_domain.
        state().recordings = dir.path().string();
        state().sip_domain.set("office.example");
    }

    AppState& state() { return *fixture.state; }

    void store(CallEventKind kind, const TrackedCall& call) {
        // The lambda's references stay valid because run_task returns only when the task is done.
        // The tests read the tables right after store() for the same reason.
        run_task([&]() -> Task<> { co_await store_call_event(state(), CallEvent{kind, call}, fan_out); });
    }

    // One row of the calls table, every column as text (moments as milliseconds since 1970).
    std::map<std::string, std::string> row(const std::string& id) {
        // A separate connection sees a row only after the store's transaction has been committed.
        auto connection = pqxx::connection(fixture.database.conninfo());
        pqxx::nontransaction work(connection);
        auto rows = work.exec_params(
            "SELECT id, pbx_domain, from_number, dialled, answered_by, "
            "(extract(epoch FROM started_at) * 1000)::bigint AS started_at, "
            "(extract(epoch FROM ringing_at) * 1000)::bigint AS ringing_at, "
            "(extract(epoch FROM channel_answered_at) * 1000)::bigint AS channel_answered_at, "
            "(extract(epoch FROM human_answered_at) * 1000)::bigint AS human_answered_at, "
            "(extract(epoch FROM ended_at) * 1000)::bigint AS ended_at, "
            "hangup_cause, ring_ms, talk_ms, queue, waited_ms, abandoned, queue_stays::text AS queue_stays, circle, "
            "taken_over_by "
            "FROM calls WHERE id = $1",
            id);
        std::map<std::string, std::string> columns;
        // An unknown id gives an empty map. Looking up a column in it then yields an empty text,
        // not "null", so a check for "null" also fails when the row is missing.
        if (rows.empty()) return columns;
        // NULL becomes the word "null", which keeps it apart from an empty text in the column.
        for (const auto& field : rows[0]) columns[field.name()] = field.is_null() ? "null" : field.c_str();
        return columns;
    }

    long long count(const std::string& sql) {
        auto connection = pqxx::connection(fixture.database.conninfo());
        pqxx::nontransaction work(connection);
        // exec1 throws unless the query gives exactly one row. A query for a plain column
        // therefore also checks that one row, and no second, matches.
        return work.exec1(sql)[0].as<long long>();
    }

    TestState fixture;
    TempDir dir;
    RecordingFanOut fan_out;
};

TEST_F(EventStore, EveryEventOfACallRewritesItsOneRow) {
    // The caller's number has blanks, brackets and the country code +49. It is stored as
    // 0301234567, with 0 in place of +49.
    TrackedCall call{.id = "1765000000.7", .from_number = " +49 (30) 1234567 ", .started_at = store_t0};
    call.queue = "700";
    call.queue_joined_at = store_t0 + 50;
    call.ringing_at = store_t0 + 100;
    call.dialled = "101";
    store(CallEventKind::ringing, call);
    EXPECT_EQ(row(call.id)["ended_at"], "null");
    EXPECT_EQ(row(call.id)["from_number"], "0301234567");

    // The caller gave up in the queue before a phone took the call elsewhere.
    call.abandoned = true;
    call.waited_ms = 3000;
    call.queue_stays = {QueueStay{.queue = "700", .waited_ms = 3000, .abandoned = true}};
    call.circle = "671";
    call.channel_answered_at = store_t0 + 4000;
    call.human_answered_at = store_t0 + 5100;
    store(CallEventKind::answered, call);
    // A human answered, but the event names no phone, so the column stays NULL until a later event
    // knows it.
    EXPECT_EQ(row(call.id)["answered_by"], "null");
    ASSERT_EQ(fan_out.handed.size(), 2u);

    // The end, from a tracker that knew less (it came back after a reconnect): nothing known is lost.
    TrackedCall end{.id = call.id, .from_number = "0401111", .started_at = store_t0 + 9000};
    end.human_answered_at = store_t0 + 5100;
    end.answered_by = "102";
    end.ended_at = store_t0 + 65100;
    end.hangup_cause = "16";
    store(CallEventKind::ended, end);

    // The row joins all three events. ring_ms runs from the ringing to the human's answer, 5100 -
    // 100 = 5000, and not to the channel's answer at 4000. talk_ms runs from the human's answer to
    // the end, 65100 - 5100 = 60000. Only answered_by and the columns of the call's end come from
    // the last event.
    EXPECT_EQ(row(call.id), (std::map<std::string, std::string>{
                                {"id", "1765000000.7"},
                                {"pbx_domain", "office.example"},
                                {"from_number", "0301234567"},
                                {"dialled", "101"},
                                {"answered_by", "102"},
                                {"started_at", std::to_string(store_t0)},
                                {"ringing_at", std::to_string(store_t0 + 100)},
                                {"channel_answered_at", std::to_string(store_t0 + 4000)},
                                {"human_answered_at", std::to_string(store_t0 + 5100)},
                                {"ended_at", std::to_string(store_t0 + 65100)},
                                {"hangup_cause", "16"},
                                {"ring_ms", "5000"},
                                {"talk_ms", "60000"},
                                {"queue", "700"},
                                {"waited_ms", "3000"},
                                {"abandoned", "t"},
                                {"queue_stays", R"([{"queue": "700", "answered": false, "abandoned": true, "waited_ms": 3000}])"},
                                {"circle", "671"},
                                {"taken_over_by", "null"},
                            }));
    EXPECT_EQ(count("SELECT count(*) FROM calls"), 1);
    EXPECT_EQ(fan_out.handed.size(), 3u);
}

TEST_F(EventStore, KeepsCallersThatAreNoNumberAndSendsPulseForEveryEvent) {
    boost::asio::io_context context;
    auto listener = state().pulse->listen(context.get_executor());
    // Each pair is the caller as given and as stored. Text that is no number is kept without its
    // outer blanks, an empty caller becomes NULL, and 0049 is replaced by 0 just as +49 is.
    const std::pair<std::string, std::string> callers[] = {
        {"Anonymous", "Anonymous"},
        {"  Anna Schmidt ", "Anna Schmidt"},
        {"", "null"},
        {"0049 171 2345678", "01712345678"},
    };
    int n = 0;
    for (const auto& [from, stored] : callers) {
        const std::string id = "caller-" + std::to_string(++n);
        store(CallEventKind::ringing, TrackedCall{.id = id, .from_number = from, .started_at = store_t0});
        EXPECT_EQ(row(id)["from_number"], stored) << from;
        // The signal is taken in every round, so the next event has to give a new one.
        EXPECT_TRUE(listener->try_take()) << from;
    }
}

TEST_F(EventStore, AFailedRowIsLostAndTheStoreGoesOn) {
    // The trigger refuses only the row with the id "bad". The failure is thus a real database
    // error in the insert, while other calls can still be written.
    fixture.database.execute(
        "CREATE FUNCTION refuse_bad() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
        "IF NEW.id = 'bad' THEN RAISE EXCEPTION 'no room for this call'; END IF; RETURN NEW; END $$;"
        "CREATE TRIGGER refuse_bad BEFORE INSERT ON calls FOR EACH ROW EXECUTE FUNCTION refuse_bad();");
    boost::asio::io_context context;
    auto listener = state().pulse->listen(context.get_executor());
    ::testing::internal::CaptureStderr();
    store(CallEventKind::ended, TrackedCall{.id = "bad", .started_at = store_t0, .ended_at = store_t0 + 1});
    const std::string err = ::testing::internal::GetCapturedStderr();
    // rfind with position 0 finds the text only at the very start, so this checks the beginning of
    // the line.
    EXPECT_EQ(err.rfind("LOST      record bad  ", 0), 0u) << err;
    EXPECT_NE(err.find("no room for this call"), std::string::npos) << err;
    // The database's message has to fit on the same line as the lost record, so one lost event is
    // one line of the log.
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_TRUE(listener->try_take()) << "Pulse goes out all the same";
    EXPECT_EQ(fan_out.handed.size(), 1u) << "and so does the event";

    // A failed insert must not leave the store unable to write. The count of 1 is this call alone.
    store(CallEventKind::ringing, TrackedCall{.id = "good", .started_at = store_t0});
    EXPECT_EQ(count("SELECT count(*) FROM calls"), 1);
}

TEST_F(EventStore, RegistersTheRecordingOfAnEndedCallThatHoldsSound) {
    // These two files mark the border: 44 bytes count as holding no audio, 45 bytes as sound.
    dir.write("quolix-short.wav", std::string(44, 'r'));
    dir.write("quolix-sound.wav", std::string(45, 'r'));
    dir.write("quolix-ringing.wav", std::string(100, 'r'));
    // This makes a folder with the name a recording would have. It must not be taken for one.
    dir.write("quolix-folder.wav/inside", "x");
    dir.write("outside.wav", std::string(100, 'r'));
    ::testing::internal::CaptureStderr();
    // Of these five ended calls only "sound" may be registered. The call without a file, the one
    // whose name is a folder and the id with a path in it are passed over without a word, and only
    // "short" is told on stderr.
    for (const char* id : {"short", "sound", "none", "folder", "../outside"}) {
        store(CallEventKind::ended, TrackedCall{.id = id, .started_at = store_t0, .ended_at = store_t0 + 1});
    }
    // This call has a file of 100 bytes, but it only rings. A recording is registered when the
    // call has ended, since the file may still grow before that.
    store(CallEventKind::ringing, TrackedCall{.id = "ringing", .started_at = store_t0});
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "recording for short holds no audio, so nothing is written down\n");
    EXPECT_EQ(count("SELECT count(*) FROM recordings"), 1);
    EXPECT_EQ(count("SELECT bytes FROM recordings WHERE call_id = 'sound' AND file = 'quolix-sound.wav'"), 45);

    // A recording that grew is registered again with its new size.
    dir.write("quolix-sound.wav", std::string(4000, 'r'));
    // The second end of the same call must update the one recording row from 45 to 4000 bytes. A
    // second row would make the count below throw.
    store(CallEventKind::ended, TrackedCall{.id = "sound", .started_at = store_t0, .ended_at = store_t0 + 2});
    EXPECT_EQ(count("SELECT bytes FROM recordings WHERE call_id = 'sound'"), 4000);
    EXPECT_EQ(count("SELECT count(*) FROM recordings WHERE on_request"), 0) << "nobody asked for it";
}

TEST_F(EventStore, ARecordingSomebodyAskedForIsStoredAsAsked) {
    dir.write("quolix-asked.wav", std::string(100, 'r'));
    // The wish is kept under the call's id, so it is found when that call ends.
    state().recordings_asked.set({{"asked", std::chrono::steady_clock::now()}});
    store(CallEventKind::ended, TrackedCall{.id = "asked", .started_at = store_t0, .ended_at = store_t0 + 1});
    EXPECT_EQ(count("SELECT count(*) FROM recordings WHERE call_id = 'asked' AND on_request"), 1);
    EXPECT_TRUE(state().recordings_asked.copy().empty()) << "the wish is taken with the recording";

    // Registered again (the call's end seen twice), it stays one somebody asked for.
    store(CallEventKind::ended, TrackedCall{.id = "asked", .started_at = store_t0, .ended_at = store_t0 + 2});
    EXPECT_EQ(count("SELECT count(*) FROM recordings WHERE call_id = 'asked' AND on_request"), 1);
}

// The events of two calls, with later events that know less than earlier ones.
std::vector<CallEvent> two_calls(const std::string& suffix) {
    // The suffix goes into both ids, so the same story can be stored twice side by side, once
    // event by event and once as a batch.
    TrackedCall a{.id = "a" + suffix, .from_number = "030111", .started_at = store_t0};
    // The caller is empty here, and the later event of this call brings a number.
    TrackedCall b{.id = "b" + suffix, .from_number = "", .started_at = store_t0 + 10};
    std::vector<CallEvent> events;
    a.ringing_at = store_t0 + 100;
    a.dialled = "101";
    events.push_back({CallEventKind::ringing, a});
    b.ringing_at = store_t0 + 200;
    // The later event of this call leaves abandoned at its default, while its list of stays is
    // complete. The two fields have to be merged by different rules.
    b.abandoned = true;
    b.queue = "700";
    b.queue_stays = {QueueStay{.queue = "699", .waited_ms = 5000}, QueueStay{.queue = "700"}};
    events.push_back({CallEventKind::ringing, b});
    a.human_answered_at = store_t0 + 300;
    a.answered_by = "101";
    events.push_back({CallEventKind::answered, a});
    // This end contradicts what is known: another caller, another phone and a later start. Such an
    // event is what would give a batch other results than single writes if it merged its events
    // differently.
    TrackedCall a_later{.id = a.id, .from_number = "040999", .answered_by = "102", .started_at = store_t0 + 400};
    a_later.ended_at = store_t0 + 900;
    a_later.hangup_cause = "16";
    events.push_back({CallEventKind::ended, a_later});
    TrackedCall b_later{.id = b.id, .from_number = "030222", .started_at = store_t0 + 500};
    b_later.ended_at = store_t0 + 1000;
    b_later.queue_stays = {QueueStay{.queue = "699", .waited_ms = 5000},
                           QueueStay{.queue = "700", .waited_ms = 400, .abandoned = true}};
    events.push_back({CallEventKind::ended, b_later});
    return events;
}

TEST_F(EventStore, EventsWrittenTogetherStoreWhatTheyStoreOneByOne) {
    for (const auto& event : two_calls("-alone")) store(event.kind, event.call);
    // The batch holds several events of the same call, so they must be merged in their order
    // before or while the row is written. The list is a temporary that lives until the co_await is
    // done.
    run_task([&]() -> Task<> { co_await store_call_batch(state(), two_calls("-together"), fan_out); });
    for (const char* call : {"a", "b"}) {
        auto alone = row(std::string(call) + "-alone");
        auto together = row(std::string(call) + "-together");
        // The ids differ by their suffix and are the only difference allowed, so they are taken
        // out before the rows are compared.
        alone.erase("id");
        together.erase("id");
        // Two missing rows would also be equal, so the comparison needs at least one that is
        // there.
        EXPECT_FALSE(alone.empty()) << call;
        EXPECT_EQ(together, alone) << call;
    }
    // The phone named last wins, 102 over the 101 of the earlier answer.
    EXPECT_EQ(row("a-together")["answered_by"], "102");
    // Once true, abandoned stays true although the end did not set it.
    EXPECT_EQ(row("b-together")["abandoned"], "t");
    EXPECT_EQ(row("b-together")["queue_stays"],
              R"([{"queue": "699", "answered": false, "abandoned": false, "waited_ms": 5000}, )"
              R"({"queue": "700", "answered": false, "abandoned": true, "waited_ms": 400}])")
        << "the later stays replace the earlier";
    // The call began without a number, and the 030222 of its end does not fill it in: the caller
    // is settled by the first event.
    EXPECT_EQ(row("b-together")["from_number"], "null");
    // Five events were stored alone and five in the batch. The last one handed on must be the last
    // of the batch, the end of call b.
    ASSERT_EQ(fan_out.handed.size(), 10u);
    EXPECT_EQ(fan_out.handed[9].kind, CallEventKind::ended);
}

// A line the caller was joined to while it waited in a queue was written as the queue's call
// while it waited; once the caller took it over, its row names the caller's call and keeps no
// queue, written alone or together with its earlier events.
TEST_F(EventStore, ALineTheCallerTookOverKeepsNoQueue) {
    // Both events are built from one variable. The list holds copies, so clearing the queue for
    // the end leaves the earlier ringing event as it was.
    const auto line_events = [](const std::string& id) {
        TrackedCall line{.id = id, .from_number = "203", .started_at = store_t0};
        line.dialled = "702";
        line.queue = "702";
        line.queue_joined_at = store_t0 + 10;
        line.queue_stays = {QueueStay{.queue = "702"}};
        line.ringing_at = store_t0 + 20;
        std::vector<CallEvent> events{{CallEventKind::ringing, line}};
        // An end that merely lacks a queue leaves the stored one standing, as the first test
        // shows. Here taken_over_by sets the end apart, and the stored queue and its stays have to
        // go.
        line.queue.reset();
        line.queue_joined_at.reset();
        line.queue_stays.clear();
        line.taken_over_by = "1765000000.1";
        line.ended_at = store_t0 + 40;
        line.hangup_cause = "16";
        events.push_back({CallEventKind::ended, line});
        return events;
    };
    for (const auto& event : line_events("line-alone")) store(event.kind, event.call);
    run_task([&]() -> Task<> { co_await store_call_batch(state(), line_events("line-together"), fan_out); });
    for (const char* id : {"line-alone", "line-together"}) {
        auto stored = row(id);
        EXPECT_EQ(stored["queue"], "null") << id;
        EXPECT_EQ(stored["queue_stays"], "null") << id;
        EXPECT_EQ(stored["waited_ms"], "null") << id;
        EXPECT_EQ(stored["taken_over_by"], "1765000000.1") << id;
        // Only the queue's columns are emptied. The number the line was dialled with stays,
        // although it is the same 702.
        EXPECT_EQ(stored["dialled"], "702") << id;
        EXPECT_EQ(stored["ended_at"], std::to_string(store_t0 + 40)) << id;
    }
    // A call the figures count per queue counts the line in none.
    EXPECT_EQ(count("SELECT count(*) FROM calls WHERE queue IS NOT NULL OR queue_stays IS NOT NULL"), 0);
}

TEST_F(EventStore, ARowThatFailsInABatchLosesOnlyItsOwnEvent) {
    fixture.database.execute(
        "CREATE FUNCTION refuse_b() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
        "IF NEW.id = 'b-x' THEN RAISE EXCEPTION 'no room for b'; END IF; RETURN NEW; END $$;"
        "CREATE TRIGGER refuse_b BEFORE INSERT ON calls FOR EACH ROW EXECUTE FUNCTION refuse_b();");
    ::testing::internal::CaptureStderr();
    // The batch holds three events of a-x and two of b-x, mixed with each other. The trigger
    // refuses just the latter, so a failure comes in the middle of work that has to be kept.
    run_task([&]() -> Task<> { co_await store_call_batch(state(), two_calls("-x"), fan_out); });
    const std::string err = ::testing::internal::GetCapturedStderr();
    // Each of the two refused events is told on a line of its own.
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 2) << err;
    EXPECT_EQ(err.rfind("LOST      record b-x  ", 0), 0u) << err;
    // The hangup cause comes from the end of call a, which stands after the first refused event.
    // It is stored all the same.
    EXPECT_EQ(row("a-x")["hangup_cause"], "16");
    // The receivers get all five events, the two lost ones included.
    EXPECT_EQ(fan_out.handed.size(), 5u);
}

TEST(CallRow, TimesAndNumbers) {
    EXPECT_EQ(epoch_ms_to_time(std::nullopt), std::nullopt);
    // A moment before 1970 is raised to 0 and does not become a time in 1969.
    EXPECT_EQ(timestamp_text(*epoch_ms_to_time(-5)), "1970-01-01 00:00:00.000+00");
    // The milliseconds always take three digits, so 7 is written as .007.
    EXPECT_EQ(timestamp_text(*epoch_ms_to_time(store_t0 + 7)), "2025-12-06 05:46:40.007+00");
    // A leap day, and 999 milliseconds that must be cut off nowhere nor rounded up to the next
    // second.
    EXPECT_EQ(timestamp_text(*epoch_ms_to_time(951'782'400'999)), "2000-02-29 00:00:00.999+00");
    EXPECT_EQ(normalize_number_or_keep("+49 30 1234"), "0301234");
    // Blanks and tabs around the text go, and the text itself is kept because it is no number.
    EXPECT_EQ(normalize_number_or_keep(" \t<unknown> "), "<unknown>");
    // Nothing but blanks becomes an empty text, the same value that an empty caller has before it
    // is stored as NULL.
    EXPECT_EQ(normalize_number_or_keep("   "), "");
}

}  // namespace
}  // namespace quolix::calls
