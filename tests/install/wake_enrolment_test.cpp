// Enrolment with a loopback push service: the request as sent, the answers that give a token and
// those that do not, and the token file with its mode, group and directory.

#include "install/wake_enrolment.hpp"

#include <sys/stat.h>

#include <filesystem>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "install/service_files.hpp"
#include "support/fake_http_peer.hpp"
#include "support/run_task.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"

namespace quolix {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::FakeHttpPeer;
using testing::read_file;

TEST(EnrolmentUrl, TrailingWakesAndSlashesMakeWayForEnroll) {
    struct Case {
        const char* wake;
        const char* want;
    } cases[] = {
        {"https://push.example/wake", "https://push.example/enroll"},
        {"https://push.example/v1/wake", "https://push.example/v1/enroll"},
        {"https://push.example/wake/wake", "https://push.example/enroll"},
        {"https://push.example/wake/", "https://push.example/wake/enroll"},
        {"https://push.example", "https://push.example/enroll"},
        {"https://push.example/", "https://push.example/enroll"},
        {"https://push.example//", "https://push.example/enroll"},
        {"https://push.example/awake", "https://push.example/awake/enroll"},
    };
    for (const auto& c : cases) EXPECT_EQ(enrolment_url(c.wake), c.want) << c.wake;
}

// A push service on loopback, a stand-in chgrp that records its arguments (none should run), and a
// token file in a folder that does not exist yet.
class Enrolment : public ::testing::Test {
protected:
    Enrolment() {
        const auto chgrp = dir_.write("bin/chgrp", "#!/bin/sh\nprintf '%s|' \"$@\" >> '" + chgrp_log().string() + "'\n");
        fs::permissions(chgrp, fs::perms::owner_all);
        env_.set("PATH", (dir_.path() / "bin").string()).set("RUVATO_ENROLL_SECRET", "s3cret-of-the-push-service");
    }

    fs::path token_file() const { return dir_.path() / "etc/ruvato/wake-token"; }
    fs::path chgrp_log() const { return dir_.path() / "chgrp.log"; }

    // Enrols through a push service giving `answer`; what was said on standard error. A service
    // that answers is given seconds, as a busy machine may need; a silent one is waited out, so
    // its limit stays short.
    std::string enrol(const FakeHttpPeer::Answer& answer, const std::string& name = "pbx.example") {
        peer_ = std::make_unique<FakeHttpPeer>(FakeHttpPeer::answer(answer));
        return enrol_at(peer_->url("/v1/wake"), name, answer.silent ? 2s : 20s);
    }
    std::string enrol_at(const std::string& wake_url, const std::string& name = "pbx.example",
                         std::chrono::milliseconds limit = 2s) {
        ::testing::internal::CaptureStderr();
        testing::run_task([&]() -> Task<> { co_await enrol_for_wake_ups(wake_url, token_file().string(), name, limit); });
        return ::testing::internal::GetCapturedStderr();
    }

    testing::TempDir dir_;
    testing::ScopedEnv env_;
    std::unique_ptr<FakeHttpPeer> peer_;
};

TEST_F(Enrolment, ATokenIsKeptInAFileOfTheGroup) {
    for (const int status : {200, 201}) {
        fs::remove_all(dir_.path() / "etc");
        fs::remove(chgrp_log());
        const std::string said = enrol({.status = status, .body = R"({"token":"t0k3n-for-this-machine","ttl":0})"});
        EXPECT_EQ(said, "enrolled for wake-ups as pbx.example; token in " + token_file().string() + "\n") << status;
        EXPECT_EQ(read_file(token_file()), "t0k3n-for-this-machine\n") << status;
        EXPECT_EQ(fs::status(token_file()).permissions(), fs::perms(0640)) << status;
        EXPECT_FALSE(fs::exists(chgrp_log())) << "the group is given on the open file, by no program";
        struct stat info {};
        ASSERT_EQ(::stat(token_file().c_str(), &info), 0);
        if (const auto group = find_group("asterisk")) EXPECT_EQ(info.st_gid, *group) << status;

        const auto asked = peer_->wait_for_request();
        EXPECT_EQ(asked.method, "POST");
        EXPECT_EQ(asked.target, "/v1/enroll");
        EXPECT_EQ(asked.header("authorization"), "Bearer s3cret-of-the-push-service");
        EXPECT_EQ(asked.header("content-type"), "application/json");
        EXPECT_EQ(nlohmann::json::parse(asked.body), (nlohmann::json{{"name", "pbx.example"}}));
    }
}

TEST_F(Enrolment, AnOlderTokenIsReplacedByANarrowFile) {
    dir_.write("etc/ruvato/wake-token", "an older token\n");
    fs::permissions(token_file(), fs::perms::all);
    const std::string said = enrol({.status = 200, .body = R"({"token":"new"})"}, "");
    EXPECT_EQ(said, "enrolled for wake-ups as ; token in " + token_file().string() + "\n");
    EXPECT_EQ(read_file(token_file()), "new\n");
    EXPECT_EQ(fs::status(token_file()).permissions(), fs::perms(0640));
    EXPECT_EQ(peer_->wait_for_request().body, R"({"name":""})") << "an empty domain is sent as it is";
}

// A link at the token's name is replaced by the token file, never written through.
TEST_F(Enrolment, ALinkAtTheNameIsReplacedNotFollowed) {
    const fs::path elsewhere = dir_.write("elsewhere", "somebody's file\n");
    fs::create_directories(token_file().parent_path());
    fs::create_symlink(elsewhere, token_file());
    enrol({.status = 200, .body = R"({"token":"t0k3n"})"});
    EXPECT_EQ(read_file(elsewhere), "somebody's file\n");
    EXPECT_FALSE(fs::is_symlink(token_file()));
    EXPECT_EQ(read_file(token_file()), "t0k3n\n");
}

// Somebody who may write the token's folder swaps the token for a link to a file of root's the
// moment it is in place: the stand-in chgrp makes the swap there, then does what chgrp does.
TEST_F(Enrolment, NothingIsDoneByNameOnceTheTokenIsInPlace) {
    const fs::path root_only = dir_.write("root-only", "root's\n");
    fs::permissions(root_only, fs::perms(0600));
    const auto chgrp = dir_.write("bin/chgrp", "#!/bin/sh\nrm -f \"$2\" && ln -s '" + root_only.string() +
                                                   "' \"$2\" && exec /bin/chgrp 65534 \"$2\"\n");
    fs::permissions(chgrp, fs::perms::owner_all);
    enrol({.status = 200, .body = R"({"token":"t0k3n"})"});
    struct stat info {};
    ASSERT_EQ(::stat(root_only.c_str(), &info), 0);
    EXPECT_EQ(info.st_gid, 0u) << "the group of root's file was changed through the link";
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    EXPECT_FALSE(fs::is_symlink(token_file())) << "a program was run on the token's name";
    EXPECT_EQ(fs::status(token_file()).permissions(), fs::perms(0640));
}

// Whoever may write the token's folder swaps the new file for a link to a file of root's before its
// mode is set: the mode and group go on the file made, so the file the link names keeps its own.
TEST_F(Enrolment, TheTokensModeGoesOnTheFileMadeNeverByName) {
    const fs::path root_only = dir_.write("root-only", "root's\n");
    fs::permissions(root_only, fs::perms(0600));
    struct stat before {};
    ASSERT_EQ(::stat(root_only.c_str(), &before), 0);
    const std::error_code failed = write_wake_token(token_file(), "t0k3n", [&](const fs::path& working) {
        fs::remove(working);
        fs::create_symlink(root_only, working);
    });
    EXPECT_FALSE(failed) << failed.message();
    struct stat info {};
    ASSERT_EQ(::stat(root_only.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u) << "the mode went through the link";
    EXPECT_EQ(info.st_gid, before.st_gid) << "the group went through the link";
    EXPECT_EQ(read_file(root_only), "root's\n");
}

TEST_F(Enrolment, AnswersWithoutATokenLeaveTheFileUntouched) {
    struct Case {
        const char* name;
        FakeHttpPeer::Answer answer;
        std::string said;  // after "not enrolled for wake-ups: {url} "
    } cases[] = {
        {"refused", {.status = 403, .body = R"({"token":"not-for-you"})"}, "answered 403 Forbidden"},
        {"a server error", {.status = 500, .body = "oops", .content_type = "text/plain"}, "answered 500 Internal Server Error"},
        {"an empty token", {.status = 200, .body = R"({"token":""})"}, "answered without a token"},
        {"a numeric token", {.status = 200, .body = R"({"token":12345})"}, "answered without a token"},
        {"no token member", {.status = 201, .body = R"({"name":"pbx.example"})"}, "answered without a token"},
        {"not an object", {.status = 200, .body = R"(["token","t"])"}, "answered without a token"},
        {"no JSON", {.status = 200, .body = "token=t", .content_type = "text/plain"}, "answered without a token"},
        {"nothing", {.status = 204, .body = ""}, "answered without a token"},
        {"deeply nested", {.status = 200, .body = std::string(10000, '[') + std::string(10000, ']')}, "answered without a token"},
        {"a token past the room", {.status = 200, .body = R"({"token":")" + std::string(70 * 1024, 't') + R"("})"},
         "answered without a token"},
    };
    dir_.write("etc/ruvato/wake-token", "the token before\n");
    for (const auto& c : cases) {
        const std::string said = enrol(c.answer);
        EXPECT_EQ(said, "not enrolled for wake-ups: " + peer_->url("/v1/enroll") + " " + c.said + "\n") << c.name;
        EXPECT_EQ(read_file(token_file()), "the token before\n") << c.name;
    }
    EXPECT_FALSE(fs::exists(chgrp_log()));
}

TEST_F(Enrolment, AServiceThatCannotBeReachedIsSaid) {
    const std::string nothing = enrol_at("http://127.0.0.1:1/wake");
    EXPECT_TRUE(nothing.starts_with("not enrolled for wake-ups: could not reach http://127.0.0.1:1/enroll: ")) << nothing;
    EXPECT_FALSE(fs::exists(token_file()));

    const std::string silent = enrol({.silent = true});
    EXPECT_TRUE(silent.starts_with("not enrolled for wake-ups: could not reach " + peer_->url("/v1/enroll") + ": "))
        << silent;
    EXPECT_FALSE(fs::exists(dir_.path() / "etc")) << "not even the folder is made";
}

TEST_F(Enrolment, AFileThatCannotBeWrittenIsSaidWithTheToken) {
    dir_.write("etc", "a file where the folder belongs");
    const std::string said = enrol({.status = 200, .body = R"({"token":"t"})"});
    EXPECT_TRUE(said.starts_with("enrolled for wake-ups, but " + token_file().string() + " could not be written: "))
        << said;
    EXPECT_EQ(said.find("\n"), said.size() - 1);
}

TEST_F(Enrolment, TheSecretComesFromTheProcessEnvironmentOnly) {
    const auto env_file = dir_.write("quolix.env", "RUVATO_ENROLL_SECRET=from-the-file\n");
    env_.set("QUOLIX_ENV_FILE", env_file.string());
    env_.unset("RUVATO_ENROLL_SECRET");
    EXPECT_EQ(enrol_secret(), built_in_enrol_secret);
    env_.set("RUVATO_ENROLL_SECRET", "");
    EXPECT_EQ(enrol_secret(), built_in_enrol_secret);
    env_.set("RUVATO_ENROLL_SECRET", "own");
    EXPECT_EQ(enrol_secret(), "own");

    env_.unset("RUVATO_ENROLL_SECRET");
    enrol({.status = 403});
    EXPECT_EQ(peer_->wait_for_request().header("authorization"), "Bearer " + std::string(built_in_enrol_secret));
}

}  // namespace
}  // namespace quolix
