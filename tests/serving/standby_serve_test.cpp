// A served standby: its first pull probes the live machine, loads the newest archive at the
// destination through the built quolix and leaves its note there.

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>

#include <gtest/gtest.h>

#include "support/fake_http_peer.hpp"
#include "support/http_client.hpp"
#include "support/process.hpp"
#include "support/temp_dir.hpp"
#include "support/test_database.hpp"

#include "served_service.hpp"

namespace quolix {
namespace {

namespace fs = std::filesystem;
using testing::Child;
using testing::EnvChanges;
using testing::FakeHttpPeer;
using testing::quolix_binary;
using testing::TempDir;
using testing::TestDatabase;

// Waits until the directory holds a file of that name, woken by the directory's own changes;
// false when it did not come within `limit`.
bool wait_for_file(const fs::path& directory, const std::string& name, std::chrono::milliseconds limit) {
    const int fd = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (fd < 0) return false;
    ::inotify_add_watch(fd, directory.c_str(), IN_CREATE | IN_MOVED_TO | IN_CLOSE_WRITE);
    const auto deadline = std::chrono::steady_clock::now() + limit;
    bool found = false;
    while (!(found = fs::exists(directory / name))) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd watched{.fd = fd, .events = POLLIN, .revents = 0};
        if (::poll(&watched, 1, static_cast<int>(left.count())) > 0) {
            char events[4096];
            while (::read(fd, events, sizeof events) > 0) {
            }
        }
    }
    ::close(fd);
    return found;
}

TEST(ServedStandby, PullsTheNewestArchiveLoadsItAndLeavesItsNote) {
    TempDir dir;
    for (const char* made : {"there", "live/recordings", "live/voicemail", "live/sounds"}) {
        fs::create_directories(dir.path() / made);
    }
    const fs::path there = dir.path() / "there";
    const std::string name = "quolix-20260917-080509.tar.gz";
    TestDatabase live(testing::Schema::migrated);
    live.execute("INSERT INTO settings (key, value) VALUES ('mail_host', 'mail.live.example')");
    const testing::ProcessResult backed = testing::run_process(
        {quolix_binary(), "backup", (there / name).string()},
        {{"QUOLIX_DB", live.conninfo()},
         {"QUOLIX_RECORDINGS", (dir.path() / "live/recordings").string()},
         {"QUOLIX_VOICEMAIL", (dir.path() / "live/voicemail").string()},
         {"QUOLIX_SOUNDS", (dir.path() / "live/sounds").string()},
         {"QUOLIX_ENV_FILE", (dir.path() / "live/quolix.env").string()},
         {"QUOLIX_STANDBY_FOR", std::nullopt},
         {"QUOLIX_BACKUP_TO", std::nullopt}});
    ASSERT_EQ(backed.status, 0) << backed.err;

    FakeHttpPeer health;
    // A database its own role owns, as the guide makes it: a load never runs as a superuser.
    TestDatabase standby(testing::Schema::migrated, testing::Login::own_role);
    // A served instance as every serving test starts one, made a standby that backs up nothing of its own.
    EnvChanges env = testing::service_env(standby, dir, testing::free_port());
    for (auto& [variable, value] : EnvChanges{
        {"QUOLIX_BACKUPS", (dir.path() / "backups").string()},
        {"QUOLIX_BACKUP_TO", there.string()},
        {"QUOLIX_BACKUP_COMMAND", std::nullopt},
        {"QUOLIX_STANDBY_FOR", "pbx-main.example"},
        {"QUOLIX_STANDBY_LIVE", health.url("/api/v1/health")},
        {"QUOLIX_LANGUAGE", "en"},
        {"TMPDIR", dir.path().string()},
    }) {
        env[variable] = std::move(value);
    }
    Child served({quolix_binary()}, env);
    ASSERT_TRUE(served.wait_for_out("standby   pulled " + name + " from " + there.string() + " and loaded it"))
        << served.out() << served.err();
    EXPECT_EQ(health.wait_for_request().target, "/api/v1/health");
    ASSERT_TRUE(wait_for_file(there, "standby-pull.txt", std::chrono::seconds(30)));
    EXPECT_TRUE(testing::read_file(there / "standby-pull.txt").ends_with("\narchive " + name + "\n"));
    EXPECT_EQ(standby.first_text("SELECT value FROM settings WHERE key = 'mail_host'"), "mail.live.example");
    EXPECT_EQ(standby.first_text("SELECT value FROM settings WHERE key = 'standby_archive'"), name);
    EXPECT_EQ(served.err().find("not part of this build yet"), std::string::npos) << served.err();
}

}  // namespace
}  // namespace quolix
