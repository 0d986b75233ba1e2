// The standby's pull, pass by pass, with the built quolix as the child that loads a copy: the
// probe of the live machine, the passes that find nothing new, a new archive loaded, noted and
// then held, and an archive that does not load, which leaves what this machine holds in place.

#include "backup/standby_pull.hpp"

#include <filesystem>
#include <regex>

#include <gtest/gtest.h>

#include <boost/asio/this_coro.hpp>

#include "backup/archive_writer.hpp"
#include "backup_fixture.hpp"
#include "core/command_line.hpp"
#include "snapshot/backup_facts.hpp"
#include "support/fake_http_peer.hpp"
#include "support/planted_fifo.hpp"
#include "support/process.hpp"
#include "support/run_task.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"
#include "support/test_state.hpp"

namespace quolix {
namespace {

namespace fs = std::filesystem;
using testing::FakeHttpPeer;
using testing::files_in;
using testing::read_file;
using testing::run_task;
using testing::ScopedEnv;
using testing::TempDir;

const std::regex stamp("[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}Z");

TEST(LiveProbe, ASuccessStatusWithinTheLimitIsAnAnswer) {
    struct Case {
        const char* name;
        FakeHttpPeer::Answer answer;
        std::optional<bool> want;
    } cases[] = {
        {"204", {.status = 204, .body = ""}, true},
        {"200 with a body that is not read", {.status = 200, .body = std::string(200'000, 'x')}, true},
        {"503", {.status = 503, .body = "down"}, false},
        {"silence past the limit", {.silent = true}, false},
    };
    for (const Case& c : cases) {
        FakeHttpPeer peer(FakeHttpPeer::answer(c.answer));
        ScopedEnv env;
        env.set("QUOLIX_STANDBY_LIVE", peer.url("/api/v1/health"));
        AppState state;
        state.live_machine = "pbx-main.example";
        std::optional<bool> answered;
        // A machine that answers is given seconds, as a busy machine may need; a silent one is
        // waited out, so its limit stays short.
        const auto limit = c.answer.silent ? std::chrono::milliseconds(500) : std::chrono::milliseconds(20'000);
        run_task([&]() -> Task<> { answered = co_await probe_live_machine(state, limit); });
        EXPECT_EQ(answered, c.want) << c.name;
        EXPECT_EQ(peer.wait_for_request().target, "/api/v1/health") << c.name;
    }
    ScopedEnv env;
    env.set("QUOLIX_STANDBY_LIVE", "http://127.0.0.1:1/api/v1/health");
    AppState state;
    std::optional<bool> answered = true;
    run_task([&]() -> Task<> { answered = co_await probe_live_machine(state, std::chrono::milliseconds(500)); });
    EXPECT_EQ(answered, std::nullopt) << "a machine that stands by for nobody probes nobody";
    state.live_machine = "pbx-main.example";
    run_task([&]() -> Task<> { answered = co_await probe_live_machine(state, std::chrono::milliseconds(500)); });
    EXPECT_EQ(answered, false) << "nobody listening";
}

class StandbyPullTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* made : {"there", "tmp", "backups", "recordings", "voicemail", "sounds"}) {
            fs::create_directories(folder.path() / made);
        }
        for (const char* made : {"recordings", "voicemail", "sounds"}) {
            fs::create_directories(live.folder.path() / made);
        }
        live.folder.write("recordings/call.wav", "audio");
        live.database.execute("INSERT INTO settings (key, value) VALUES ('mail_host', 'mail.live.example')");
        env.set("QUOLIX_DB", t.database.conninfo())
            .set("QUOLIX_RECORDINGS", (folder.path() / "recordings").string())
            .set("QUOLIX_VOICEMAIL", (folder.path() / "voicemail").string())
            .set("QUOLIX_SOUNDS", (folder.path() / "sounds").string())
            .set("QUOLIX_ENV_FILE", (folder.path() / "quolix.env").string())
            .set("QUOLIX_BACKUPS", backups().string())
            .set("QUOLIX_BACKUP_KEEP", "1")
            .set("QUOLIX_BACKUP_TO", there().string())
            .set("QUOLIX_LANGUAGE", "en")
            .set("TMPDIR", (folder.path() / "tmp").string())
            .set("QUOLIX_STANDBY_LIVE", peer.url("/api/v1/health"))
            .unset("QUOLIX_BACKUP_COMMAND")
            .unset("QUOLIX_BACKUP_KEY")
            .unset("QUOLIX_STANDBY_FOR");
        t.state->live_machine = "pbx-main.example";
    }

    fs::path there() const { return folder.path() / "there"; }
    fs::path backups() const { return folder.path() / "backups"; }

    // An archive of the live machine at the destination under `name`.
    void archive_there(const std::string& name) {
        ::testing::internal::CaptureStdout();
        Status written = write_archive((there() / name).string(), std::string(version_text), live.sources());
        ::testing::internal::GetCapturedStdout();
        ASSERT_TRUE(written) << written.error().text();
    }

    struct Said {
        std::string out;
        std::string err;
        bool pulsed = false;
    };

    Said pass() {
        Said said;
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        run_task([&]() -> Task<> {
            auto listener = t.state->pulse->listen(co_await boost::asio::this_coro::executor);
            co_await pull_standby_copy(*t.state, {.probe_limit = std::chrono::seconds(5),
                                                  .executable = testing::quolix_binary()});
            said.pulsed = listener->try_take();
        });
        said.err = ::testing::internal::GetCapturedStderr();
        said.out = ::testing::internal::GetCapturedStdout();
        EXPECT_FALSE(t.state->copy_loading.load()) << "the flag is down again after every pass";
        return said;
    }

    std::string setting(const std::string& key) const {
        return t.database.first_text("SELECT coalesce((SELECT value FROM settings WHERE key = '" + key + "'), '(none)')");
    }

    FakeHttpPeer peer;  // the live machine's health address, answering 204
    testing::TestState t{testing::Login::own_role};
    testing::Machine live{testing::Schema::migrated};
    TempDir folder;
    ScopedEnv env;
};

TEST_F(StandbyPullTest, PassesThatFindNothingToLoadSayWhyAndProbeAllTheSame) {
    struct Case {
        const char* name;
        std::optional<std::string> to;
        std::string err;
    };
    env.set("QUOLIX_ENV_FILE", (folder.path() / "quolix.env").string());
    const Case cases[] = {
        {"no destination", std::nullopt,
         "standby   no destination is set: QUOLIX_BACKUP_TO in " + (folder.path() / "quolix.env").string() +
             ", or QUOLIX_BACKUP_COMMAND for one of your own\n"},
        {"an address that cannot be read", "nowhere that reads",
         "standby   QUOLIX_BACKUP_TO is set to an address this cannot read. A directory begins with /; a host is "
         "backup@store.example:/srv/quolix or ssh://backup@store.example:2222/srv/quolix\n"},
        {"an empty destination", there().string(), "standby   there is no backup at " + there().string() + " yet\n"},
        {"a destination that is not there", (folder.path() / "gone").string(),
         "standby   could not read " + (folder.path() / "gone").string() + ": "},
    };
    for (const Case& c : cases) {
        if (c.to) env.set("QUOLIX_BACKUP_TO", *c.to);
        else env.unset("QUOLIX_BACKUP_TO");
        t.state->live_probe.set(std::nullopt);
        const Said said = pass();
        EXPECT_TRUE(said.err.starts_with(c.err)) << c.name << ": " << said.err;
        EXPECT_EQ(std::count(said.err.begin(), said.err.end(), '\n'), 1) << c.name << ": " << said.err;
        EXPECT_EQ(said.out, "") << c.name;
        EXPECT_FALSE(said.pulsed) << c.name;
        EXPECT_EQ(t.state->live_probe.copy(), true) << c.name;
        EXPECT_EQ(setting("standby_caught_up_at"), "(none)") << c.name;
    }
}

TEST_F(StandbyPullTest, ANewArchiveIsLoadedNotedAndThenHeld) {
    const std::string name = "quolix-20260917-080509.tar.gz";
    archive_there("quolix-20260916-080509.tar.gz");
    archive_there(name);
    folder.write("backups/quolix-20200101-000000.tar.gz", "an old copy");
    // A link planted where a fixed note file would have gone, pointing at a file of somebody's.
    const fs::path victim = folder.write("victim.txt", "keep me");
    fs::create_symlink(victim, folder.path() / "tmp" / "standby-pull.txt");

    const Said first = pass();
    EXPECT_EQ(first.err, "");
    EXPECT_EQ(first.out, "standby   pulled " + name + " from " + there().string() + " and loaded it\n");
    EXPECT_TRUE(first.pulsed);
    EXPECT_EQ(t.database.first_text("SELECT value FROM settings WHERE key = 'mail_host'"), "mail.live.example");
    EXPECT_EQ(testing::read_file(folder.path() / "recordings/call.wav"), "audio");
    EXPECT_EQ(setting("standby_archive"), name);
    const std::string pulled_at = setting("standby_pulled_at");
    EXPECT_TRUE(std::regex_match(pulled_at, stamp)) << pulled_at;
    EXPECT_TRUE(std::regex_match(setting("standby_caught_up_at"), stamp));
    EXPECT_EQ(read_file(there() / "standby-pull.txt"), "pulled " + pulled_at + "\narchive " + name + "\n");
    EXPECT_EQ(files_in(backups()), std::vector<std::string>{name}) << "kept to one once the new one loaded";
    EXPECT_EQ(read_file(victim), "keep me");
    EXPECT_EQ(files_in(folder.path() / "tmp"), std::vector<std::string>{"standby-pull.txt"})
        << "the note's own directory is gone again, and the planted link untouched";
    EXPECT_TRUE(fs::is_symlink(folder.path() / "tmp" / "standby-pull.txt"));

    // Held: nothing is fetched or loaded, only the time of catching up moves.
    fs::remove(backups() / name);
    t.database.execute("UPDATE settings SET value = '2000-01-01T00:00:00Z' WHERE key = 'standby_caught_up_at'");
    const Said second = pass();
    EXPECT_EQ(second.out, "");
    EXPECT_EQ(second.err, "");
    EXPECT_FALSE(second.pulsed);
    EXPECT_TRUE(files_in(backups()).empty()) << "nothing was fetched";
    EXPECT_EQ(setting("standby_pulled_at"), pulled_at);
    EXPECT_NE(setting("standby_caught_up_at"), "2000-01-01T00:00:00Z");
    EXPECT_TRUE(std::regex_match(setting("standby_caught_up_at"), stamp));
}

TEST_F(StandbyPullTest, AnArchiveThatDoesNotLoadIsTriedEveryPassAndTheHeldCopyStays) {
    const std::string held = "quolix-20260916-080509.tar.gz";
    const std::string broken = "quolix-20260917-080509.tar.gz";
    folder.write("backups/" + held, "the copy this machine holds");
    t.database.execute("INSERT INTO settings (key, value) VALUES ('standby_archive', '" + held + "')");
    folder.write("there/" + broken, "not an archive at all");
    for (int attempt = 1; attempt <= 2; ++attempt) {
        fs::remove(backups() / broken);
        const Said said = pass();
        EXPECT_TRUE(said.err.starts_with("standby   " + broken + " did not load: ")) << attempt << said.err;
        EXPECT_EQ(std::count(said.err.begin(), said.err.end(), '\n'), 1) << said.err;
        EXPECT_EQ(said.out, "");
        EXPECT_FALSE(said.pulsed);
        EXPECT_EQ(files_in(backups()), (std::vector<std::string>{held, broken}))
            << "fetched again, and with a keep of one the held copy is still there";
        EXPECT_EQ(setting("standby_archive"), held);
        EXPECT_EQ(setting("standby_caught_up_at"), "(none)");
        EXPECT_FALSE(fs::exists(there() / "standby-pull.txt"));
    }
}

TEST_F(StandbyPullTest, ADamagedArchiveIsNeverLoaded) {
    const std::string name = "quolix-20260917-080509.tar.gz";
    archive_there(name);
    std::string bytes = read_file(there() / name);
    bytes[bytes.size() / 2] = static_cast<char>(bytes[bytes.size() / 2] ^ 0x5a);
    folder.write("there/" + name, bytes);
    folder.write("recordings/mine.wav", "this machine's");

    const Said said = pass();
    EXPECT_TRUE(said.err.starts_with("standby   " + name + " did not load: ")) << said.err;
    EXPECT_NE(said.err.find((backups() / name).string() + " cannot be read to its end: "), std::string::npos)
        << said.err;
    EXPECT_EQ(said.out, "");
    EXPECT_FALSE(said.pulsed);
    EXPECT_EQ(setting("standby_archive"), "(none)");
    EXPECT_EQ(setting("mail_host"), "(none)") << "the database is this machine's still";
    EXPECT_EQ(files_in(folder.path() / "recordings"), std::vector<std::string>{"mine.wav"});
}

// A pipe under the newest archive's name at the destination: the pass says so and ends, and the
// next one is not held up either.
TEST_F(StandbyPullTest, APipeUnderAnArchivesNameIsRefusedWithoutWaiting) {
    const std::string name = "quolix-20260917-080509.tar.gz";
    archive_there("quolix-20260916-080509.tar.gz");
    testing::PlantedFifo pipe(there() / name);
    for (int attempt = 1; attempt <= 2; ++attempt) {
        const Said said = pass();
        EXPECT_EQ(said.err, "standby   could not fetch " + name + " from " + there().string() + ": " +
                                (there() / name).string() + ": not a regular file\n")
            << attempt;
        EXPECT_EQ(said.out, "");
        EXPECT_EQ(setting("standby_archive"), "(none)");
        EXPECT_TRUE(files_in(backups()).empty()) << "no working file is left";
    }
}

}  // namespace
}  // namespace quolix
