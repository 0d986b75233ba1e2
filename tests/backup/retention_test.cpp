// The retention sweep on real rows of the test cluster and a real spool: what goes by the days of
// the retention table, what stays, the recordings whose audio cannot go, the rows whose file
// names something that is not a recording, and a sweep that a failing statement ends.

#include "backup/retention.hpp"

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "core/clock.hpp"
#include "support/run_task.hpp"
#include "support/temp_dir.hpp"
#include "support/test_database.hpp"

namespace quolix {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::run_task;
using testing::TempDir;
using testing::TestDatabase;

// Seconds, the unit that origtime and unix_now() share. With voicemail kept one day (86400
// seconds), 25 * hour is 90000 and lies just past the limit, 23 * hour is 82800 and lies just
// inside it.
constexpr std::int64_t hour = 3600;

// Rows go into a migrated database and audio into a temporary folder, then sweep() or pass() runs
// over both, and rows() and message_there() read back what is left. sweep() returns the counts for
// comparison; pass() shows the text that the same work prints. GoogleTest builds a new fixture for
// each test, so no rows or files carry over from one test to the next.
class RetentionTest : public ::testing::Test {
protected:
    // A failed ASSERT here leaves SetUp, and GoogleTest then skips the test body, so no test runs
    // with a null client.
    void SetUp() override {
        auto connected = DbClient::connect(database.conninfo(), 1);
        ASSERT_TRUE(connected) << connected.error().text();
        db = std::move(*connected);
        // The voicemail folder is not made here. A test that writes no message therefore sweeps a
        // path that does not exist, and that has to pass without a word.
        fs::create_directories(recordings());
        // The sessions and app_tokens rows below name user_id 1, which relies on this being the
        // first user of a new database.
        database.execute("INSERT INTO users (username, password_hash) VALUES ('anna', 'x')");
    }

    fs::path recordings() const { return folder.path() / "recordings"; }
    fs::path voicemail() const { return folder.path() / "voicemail"; }

    // A message of mailbox 101 with its audio; `origtime` none writes a description without one.
    void write_message(const std::string& stem, std::optional<std::int64_t> origtime) const {
        const std::string at = "voicemail/quolix/101/INBOX/" + stem;
        std::string description = "[message]\ncallerid=\"Bea\" <102>\n";
        // Without this line the message has no age to judge by, and the sweep has to keep it.
        if (origtime) description += "origtime=" + std::to_string(*origtime) + "\n";
        folder.write(at + ".txt", description);
        // The audio shares the stem of the description, which is how the two belong together and
        // why both must go at once.
        folder.write(at + ".wav", "RIFF");
    }
    // Looks at the description alone; whether the audio went with it is asserted separately.
    bool message_there(const std::string& stem) const {
        return fs::exists(voicemail() / "quolix/101/INBOX" / (stem + ".txt"));
    }

    // The arguments are pasted between single quotes in the statement, so none of them may contain
    // one. The age is a PostgreSQL interval such as "10 days 1 minute", taken off the database's
    // own clock.
    void add_recording(const std::string& call_id, const std::string& file, const std::string& age) const {
        database.execute("INSERT INTO recordings (call_id, file, started_at) VALUES ('" + call_id + "', '" + file +
                         "', now() - interval '" + age + "')");
    }

    Result<SweepCounts> sweep() const {
        // Starts as an error, so a sweep that never assigned its result fails the caller's ASSERT.
        Result<SweepCounts> swept = Error::sentence("not run");
        // The coroutine writes to a local variable through a reference, so run_task has to finish
        // it before this function returns.
        run_task([&]() -> Task<> { swept = co_await sweep_retention(*db, recordings().string(), voicemail().string()); });
        return swept;
    }

    // What one pass of the task writes on standard output and standard error.
    std::pair<std::string, std::string> pass() const {
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        // Goes through run_retention_pass, which prints its result, where sweep() calls
        // sweep_retention and hands the result back.
        run_task([&]() -> Task<> { co_await run_retention_pass(*db, recordings().string(), voicemail().string()); });
        std::string err = ::testing::internal::GetCapturedStderr();
        return {::testing::internal::GetCapturedStdout(), err};
    }

    // Joins one column in sorted order, so the result does not depend on how the table stores its
    // rows: two calls read "call-inside,call-old". string_agg gives NULL for an empty table, and
    // coalesce turns that into an empty string that can be compared.
    std::string rows(const std::string& table, const std::string& key) const {
        return database.first_text("SELECT coalesce(string_agg(" + key + ", ',' ORDER BY " + key + "), '') FROM " +
                                   table);
    }

    TestDatabase database{testing::Schema::migrated};
    TempDir folder;
    // Declared after the database, so the fixture lets go of its client before the database is
    // destroyed.
    std::shared_ptr<DbClient> db;
};

// Both phases sweep the same rows, which are written once, so the second starts from what the
// first left. The ages bracket ten days: "10 days 1 minute" is just past, "9 days 23 hours" is
// inside with an hour to spare, so the time the test takes cannot tip a row over.
TEST_F(RetentionTest, SweepsEachSubjectJustPastItsDaysAndNeverWithoutDays) {
    const std::int64_t now = unix_now();
    // A pairing is judged by last_seen_at, and by created_at if it was never seen:
    // 'made-old-seen-lately' stays although it is 40 days old, while 'made-old-never-seen' goes.
    // Plugins follow the same rule. The two trunks stand on either side of ten minutes, a limit
    // that the retention table does not set.
    database.execute(R"(
        INSERT INTO sessions (fingerprint, user_id, expires_at) VALUES
            ('expired', 1, now() - interval '1 second'), ('valid', 1, now() + interval '1 hour');
        INSERT INTO app_tokens (fingerprint, user_id, created_at, last_seen_at) VALUES
            ('made-old-never-seen', 1, now() - interval '10 days 1 minute', NULL),
            ('made-old-seen-lately', 1, now() - interval '40 days', now() - interval '9 days 23 hours'),
            ('made-old-seen-long-ago', 1, now() - interval '40 days', now() - interval '10 days 1 minute'),
            ('made-lately', 1, now() - interval '9 days 23 hours', NULL);
        INSERT INTO calls (id, pbx_domain, started_at) VALUES
            ('call-old', 'd', now() - interval '10 days 1 minute'),
            ('call-inside', 'd', now() - interval '9 days 23 hours');
        INSERT INTO plugins (name, fingerprint, created_at, last_seen_at) VALUES
            ('plugin-old', 'f1', now() - interval '10 days 1 minute', NULL),
            ('plugin-seen', 'f2', now() - interval '40 days', now() - interval '9 days 23 hours');
        INSERT INTO trunks_leaving (name, username, secret, left_at) VALUES
            ('trunk-unregistered', 'u', 's', now() - interval '11 minutes'),
            ('trunk-unregistering', 'u', 's', now() - interval '1 minute');
    )");
    // The recordings: present, missing, unremovable (a folder with something in it), young, and
    // three whose stored name points out of the directory or at the directory itself.
    folder.write("recordings/present.wav", "RIFF");
    // A real subfolder still belongs to the recordings directory, so this file has to go.
    folder.write("recordings/nested/deep.wav", "RIFF");
    // A folder that is not empty cannot be removed like a file. It stands for audio that resists
    // removal, and its row must stay so that the recording is not forgotten while its audio is on
    // disk.
    folder.write("recordings/busy.wav/inside", "x");
    folder.write("recordings/young.wav", "RIFF");
    // Lies beside the recordings directory. The absolute name and "../outside.wav" both lead here;
    // their rows go, the file stays.
    const fs::path outside = folder.write("outside.wav", "not a recording");
    add_recording("r-present", "present.wav", "10 days 1 minute");
    add_recording("r-nested", "nested/deep.wav", "10 days 1 minute");
    // No such file is ever written. Audio that is already gone does not hold its row back.
    add_recording("r-missing", "missing.wav", "10 days 1 minute");
    add_recording("r-busy", "busy.wav", "10 days 1 minute");
    add_recording("r-young", "young.wav", "9 days 23 hours");
    add_recording("r-absolute", outside.string(), "10 days 1 minute");
    add_recording("r-up", "../outside.wav", "10 days 1 minute");
    // Another spelling of the file that r-present names; both rows are expected to go.
    add_recording("r-dot", "./present.wav", "10 days 1 minute");
    // Joined to the directory, an empty name gives the directory itself, which must survive
    // although the row goes.
    add_recording("r-empty", "", "10 days 1 minute");
    write_message("msg0000", now - 25 * hour);
    write_message("msg0001", now - 23 * hour);
    write_message("msg0002", std::nullopt);

    // The SQL in days runs before the sweep. The counts in want cover that one sweep, while the
    // strings list the rows left in the tables afterwards.
    struct Phase {
        const char* name;
        const char* days;
        SweepCounts want;
        std::string tokens, calls, recordings, plugins;
        std::vector<const char*> messages;
    } phases[] = {
        {.name = "days 0, negative or no row: only the expired session goes",
         .days = "UPDATE retention SET days = 0 WHERE subject IN ('calls', 'voicemail');"
                 "UPDATE retention SET days = -1 WHERE subject = 'app_tokens';"
                 "DELETE FROM retention WHERE subject IN ('recordings', 'plugins');",
         .want = {.sessions = 1},
         .tokens = "made-lately,made-old-never-seen,made-old-seen-lately,made-old-seen-long-ago",
         .calls = "call-inside,call-old",
         .recordings = "r-absolute,r-busy,r-dot,r-empty,r-missing,r-nested,r-present,r-up,r-young",
         .plugins = "plugin-old,plugin-seen",
         .messages = {"msg0000", "msg0001", "msg0002"}},
        {.name = "ten days, and voicemail one day",
         .days = "DELETE FROM retention;"
                 "INSERT INTO retention (subject, days) VALUES ('calls', 10), ('app_tokens', 10),"
                 " ('recordings', 10), ('plugins', 10), ('voicemail', 1);",
         .want = {.pairings = 2, .calls = 1, .recordings = 7, .plugins = 1, .messages = 1},
         .tokens = "made-lately,made-old-seen-lately",
         .calls = "call-inside",
         .recordings = "r-busy,r-young",
         .plugins = "plugin-seen",
         .messages = {"msg0001", "msg0002"}},
    };
    // The order matters: if the first phase removed more than the expired session, the counts of
    // the second would come out too low. Of the eight old recordings the second phase removes
    // seven, all but r-busy. Its session count is 0, because the expired one went in the first
    // phase.
    for (const Phase& phase : phases) {
        database.execute(phase.days);
        ::testing::internal::CaptureStderr();
        Result<SweepCounts> swept = sweep();
        const std::string err = ::testing::internal::GetCapturedStderr();
        ASSERT_TRUE(swept) << phase.name << ": " << swept.error().text();
        // Compares the printed sentences, so a mismatch shows the counts by name. Trunks have no
        // place in that sentence and are checked by their rows below.
        EXPECT_EQ(describe_sweep(*swept), describe_sweep(phase.want)) << phase.name;
        // The same in both phases: a session carries its own expires_at and does not wait for a
        // number of days.
        EXPECT_EQ(rows("sessions", "fingerprint"), "valid") << phase.name;
        EXPECT_EQ(rows("trunks_leaving", "name"), "trunk-unregistering")
            << phase.name << ": a removed trunk's credentials go ten minutes after it";
        EXPECT_EQ(rows("app_tokens", "fingerprint"), phase.tokens) << phase.name;
        EXPECT_EQ(rows("calls", "id"), phase.calls) << phase.name;
        EXPECT_EQ(rows("recordings", "call_id"), phase.recordings) << phase.name;
        EXPECT_EQ(rows("plugins", "name"), phase.plugins) << phase.name;
        std::vector<const char*> messages;
        for (const char* stem : {"msg0000", "msg0001", "msg0002"}) {
            if (message_there(stem)) messages.push_back(stem);
        }
        EXPECT_EQ(messages, phase.messages) << phase.name;
        const bool recordings_swept = phase.want.recordings > 0;
        // Exactly one line, for r-busy. A phase that sweeps no recordings has nothing to report.
        EXPECT_EQ(err, recordings_swept ? "kept r-busy: its audio is still on disk\n" : "") << phase.name;
    }
    EXPECT_FALSE(fs::exists(recordings() / "present.wav"));
    EXPECT_FALSE(fs::exists(recordings() / "nested/deep.wav"));
    // The attempt on busy.wav must not empty the folder on its way to failing.
    EXPECT_TRUE(fs::exists(recordings() / "busy.wav/inside"));
    EXPECT_TRUE(fs::exists(recordings() / "young.wav"));
    EXPECT_TRUE(fs::is_directory(recordings())) << "an empty file name never names the directory";
    EXPECT_TRUE(fs::exists(outside)) << "neither an absolute name nor one with .. leaves the directory";
    EXPECT_FALSE(fs::exists(voicemail() / "quolix/101/INBOX/msg0000.wav")) << "a message goes with its audio";
}

// The expected leftovers pin the order of the sweep: sessions and pairings come before calls;
// recordings, plugins and voicemail come after. What went before the failure stays gone, so the
// pass is not one transaction that rolls back.
TEST_F(RetentionTest, AFailingStatementEndsThePassAndKeepsWhatWentBefore) {
    // A pass that removed nothing says nothing; one that removed something says what.
    EXPECT_EQ(pass(), (std::pair<std::string, std::string>{"", ""}));
    database.execute("INSERT INTO sessions (fingerprint, user_id, expires_at) VALUES ('gone', 1, now() - interval '1 day')");
    EXPECT_EQ(pass(), (std::pair<std::string, std::string>{
                          "swept     1 sessions, 0 pairings, 0 calls, 0 recordings, 0 plugins, 0 messages\n", ""}));

    // With calls renamed, the statement on that table fails, while old rows wait on both sides of
    // it. The test sets no days of its own, so the pairing can go only because the migrated schema
    // brings a limit shorter than two years.
    database.execute(R"(
        INSERT INTO sessions (fingerprint, user_id, expires_at) VALUES ('expired', 1, now() - interval '1 day');
        INSERT INTO app_tokens (fingerprint, user_id, created_at) VALUES ('old', 1, now() - interval '2 years');
        INSERT INTO plugins (name, fingerprint, created_at) VALUES ('old', 'f', now() - interval '2 years');
        INSERT INTO recordings (call_id, file, started_at) VALUES ('r-old', 'gone.wav', now() - interval '2 years');
        ALTER TABLE calls RENAME TO calls_away;
    )");
    write_message("msg0000", unix_now() - 400 * 24 * hour);
    auto [out, err] = pass();
    // The session and the pairing did go, yet a pass that ends in an error prints no counts.
    EXPECT_EQ(out, "");
    EXPECT_TRUE(err.starts_with("could not sweep: ")) << err;
    EXPECT_NE(err.find("calls"), std::string::npos) << err;
    // One newline means one line in the log, although a PostgreSQL error can run over several
    // lines.
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_EQ(rows("sessions", "fingerprint"), "") << "the sessions went before the failing statement";
    EXPECT_EQ(rows("app_tokens", "fingerprint"), "") << "and so did the pairings";
    EXPECT_EQ(rows("recordings", "call_id"), "r-old") << "nothing after it ran";
    EXPECT_EQ(rows("plugins", "name"), "old");
    EXPECT_TRUE(message_there("msg0000"));
}

// A link can be a folder on the way to the file or the last part of the name. The first keeps the
// row and the audio; the second is itself an entry of the recordings folder, so the link is
// removed and its target is left alone.
TEST_F(RetentionTest, OnlyFilesInTheRecordingsFolderItselfAreRemovedAndNoLinkIsFollowed) {
    // Somebody else's files, reached from the recordings folder through links.
    const fs::path elsewhere = folder.path() / "elsewhere";
    folder.write("elsewhere/a.wav", "not ours");
    folder.write("elsewhere/b.wav", "not ours either");
    fs::create_directory_symlink(elsewhere, recordings() / "linked");
    fs::create_symlink(elsewhere / "b.wav", recordings() / "link.wav");
    // The target is never created, so dangling/d.wav counts as audio that is not there and its row
    // goes.
    fs::create_directory_symlink(folder.path() / "unmounted", recordings() / "dangling");
    folder.write("recordings/plain/c.wav", "ours");
    add_recording("r-through-folder-link", "linked/a.wav", "2 years");
    add_recording("r-file-link", "link.wav", "2 years");
    add_recording("r-dangling", "dangling/d.wav", "2 years");
    add_recording("r-plain", "plain/c.wav", "2 years");

    ::testing::internal::CaptureStderr();
    Result<SweepCounts> swept = sweep();
    const std::string err = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(swept) << swept.error().text();
    // link.wav, dangling/d.wav and plain/c.wav; the fourth row is kept because a.wav can be
    // reached only through a link.
    EXPECT_EQ(swept->recordings, 3u);
    EXPECT_EQ(rows("recordings", "call_id"), "r-through-folder-link") << "its audio is still there, behind the link";
    EXPECT_EQ(err, "kept r-through-folder-link: its audio lies behind a link, and only what lies in " +
                       recordings().string() + " itself is removed\n");
    EXPECT_EQ(read_file(elsewhere / "a.wav"), "not ours");
    EXPECT_EQ(read_file(elsewhere / "b.wav"), "not ours either") << "the link went, not what it points at";
    // is_symlink looks at the link itself, where exists would follow it and answer for the target.
    EXPECT_FALSE(fs::is_symlink(recordings() / "link.wav"));
    EXPECT_TRUE(fs::is_symlink(recordings() / "linked"));
    EXPECT_FALSE(fs::exists(recordings() / "plain/c.wav"));
}

// The cases run in order on one folder: the second relies on the first having removed the file.
TEST(RemoveIfPresent, GoneMeansRemovedOrNeverThere) {
    TempDir folder;
    const fs::path file = folder.write("a.wav", "RIFF");
    folder.write("full/inside", "x");
    // want is true if nothing is left at the path afterwards, whether or not there was something
    // to remove.
    struct Case {
        const char* name;
        fs::path path;
        bool want;
    } cases[] = {
        {"a file", file, true},
        {"the same file again", file, true},
        {"never there", folder.path() / "none.wav", true},
        {"below a file", file / "x.wav", true},
        {"a folder with something in it", folder.path() / "full", false},
    };
    for (const Case& c : cases) EXPECT_EQ(remove_if_present(c.path), c.want) << c.name;
}

// Works with a fixed moment in place of the clock, so the ages are exact: 25 and 49 hours. A name
// in the result is the mailbox and the stem, with the folder put before the stem unless it is
// INBOX, as in "102/Old-msg0003".
TEST(ListOldVoicemail, DaysBelowOneReadNothingAndAMessageWithoutTimeIsNeverOld) {
    TempDir folder;
    const std::int64_t now = 1'789'632'309;
    folder.write("quolix/101/INBOX/msg0000.txt", "origtime=" + std::to_string(now - 25 * hour) + "\n");
    folder.write("quolix/101/INBOX/msg0000.wav", "RIFF");
    folder.write("quolix/102/Old/msg0003.txt", "origtime=" + std::to_string(now - 49 * hour) + "\n");
    folder.write("quolix/102/Old/msg0003.wav", "RIFF");
    // Read as a time, 0 would be 1970 and older than any limit. It counts as no time, like the
    // unreadable "soon" below, so neither message is ever listed.
    folder.write("quolix/102/INBOX/msg0001.txt", "origtime=0\n");
    folder.write("quolix/102/INBOX/msg0002.txt", "origtime=soon\n");
    // One day is 24 hours and takes both messages; two days are 48 and take only the one of 49
    // hours; three days are 72 and take none. The largest 32-bit number of days comes to about
    // 1.9e14 seconds, which needs 64-bit arithmetic to stay a limit far in the past.
    struct Case {
        std::int64_t days;
        std::vector<std::string> want;
    } cases[] = {
        {-1, {}}, {0, {}}, {1, {"101/msg0000", "102/Old-msg0003"}}, {2, {"102/Old-msg0003"}}, {3, {}},
        {2'147'483'647, {}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> old = list_old_voicemail(folder.path(), c.days, now);
        // Directory entries come in no fixed order, so the names are sorted before they are
        // compared.
        std::sort(old.begin(), old.end());
        EXPECT_EQ(old, c.want) << c.days;
    }
}

}  // namespace
}  // namespace quolix
