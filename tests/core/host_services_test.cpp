// The packaged services stopped and started through stand-ins for systemctl, rc-service and chgrp
// that record their arguments, and a file given to a group.

#include "core/host_services.hpp"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"

namespace quolix {
namespace {

namespace fs = std::filesystem;
using testing::read_file;

constexpr std::string_view packaged = "/etc/quolix/quolix.env";

// A folder of stand-in programs that is the whole PATH: each writes its name and its arguments,
// each followed by "|", as one line into calls.log.
class HostPrograms : public ::testing::Test {
protected:
    HostPrograms() { env_.set("PATH", bin().string()); }

    fs::path bin() const { return dir_.path() / "bin"; }
    fs::path log() const { return dir_.path() / "calls.log"; }
    std::string calls() const { return fs::exists(log()) ? read_file(log()) : ""; }

    // A stand-in that records its call and ends with `status`.
    void stand_in(const std::string& program, int status = 0) {
        const auto path = dir_.write("bin/" + program, "#!/bin/sh\nprintf '%s|' " + program + " \"$@\" >> '" +
                                                          log().string() + "'\necho >> '" + log().string() +
                                                          "'\nexit " + std::to_string(status) + "\n");
        fs::permissions(path, fs::perms::owner_all);
    }
    // A stand-in rc-service that refuses for one service only.
    void rc_service_refusing(const std::string& service) {
        const auto path = dir_.write("bin/rc-service", "#!/bin/sh\nprintf '%s|' rc-service \"$@\" >> '" +
                                                           log().string() + "'\necho >> '" + log().string() +
                                                           "'\n[ \"$1\" = " + service + " ] && exit 3\nexit 0\n");
        fs::permissions(path, fs::perms::owner_all);
    }

    ServiceControl systemd() const {
        fs::create_directories(dir_.path() / "run/systemd/system");
        return {.systemd_marker = dir_.path() / "run/systemd/system"};
    }
    ServiceControl openrc() const { return {.systemd_marker = dir_.path() / "no/systemd/here"}; }

    testing::TempDir dir_;
    testing::ScopedEnv env_;
};

TEST_F(HostPrograms, AnotherEnvironmentFileTouchesNothing) {
    stand_in("systemctl");
    stand_in("rc-service");
    for (const char* path : {"/tmp/quolix.env", "/etc/quolix/quolix.env ", "", "/etc/quolix/../quolix/quolix.env"}) {
        auto refused = control_services(path, "stop", systemd());
        ASSERT_FALSE(refused) << path;
        EXPECT_EQ(refused.error().text(),
                  std::string(path) + " is not /etc/quolix/quolix.env, so this is not a packaged installation and "
                                      "no service was touched");
    }
    EXPECT_EQ(calls(), "");
}

TEST_F(HostPrograms, SystemdRunsOneCommandForBothServices) {
    stand_in("systemctl");
    stand_in("rc-service");
    auto ran = control_services(packaged, "restart", systemd());
    ASSERT_TRUE(ran) << ran.error().text();
    EXPECT_EQ(*ran, "systemctl restart asterisk quolix");
    EXPECT_EQ(calls(), "systemctl|restart|asterisk|quolix|\n");
}

TEST_F(HostPrograms, OpenRcRunsAsteriskFirstAndARefusalStopsTheSecond) {
    stand_in("systemctl");
    stand_in("rc-service");
    auto ran = control_services(packaged, "start", openrc());
    ASSERT_TRUE(ran) << ran.error().text();
    EXPECT_EQ(*ran, "rc-service asterisk start, rc-service quolix start");
    EXPECT_EQ(calls(), "rc-service|asterisk|start|\nrc-service|quolix|start|\n");

    fs::remove(log());
    rc_service_refusing("asterisk");
    auto refused = control_services(packaged, "stop", openrc());
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().text(), "rc-service asterisk stop refused");
    EXPECT_EQ(calls(), "rc-service|asterisk|stop|\n") << "the server's service was not touched";

    fs::remove(log());
    rc_service_refusing("quolix");
    refused = control_services(packaged, "stop", openrc());
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().text(), "rc-service quolix stop refused");
    EXPECT_EQ(calls(), "rc-service|asterisk|stop|\nrc-service|quolix|stop|\n");
}

TEST_F(HostPrograms, TheVerbIsOneArgumentAndNeverShellText) {
    stand_in("systemctl");
    const std::string verb = "re start; touch " + (dir_.path() / "owned").string();
    auto ran = control_services(packaged, verb, systemd());
    ASSERT_TRUE(ran) << ran.error().text();
    EXPECT_EQ(calls(), "systemctl|" + verb + "|asterisk|quolix|\n");
    EXPECT_FALSE(fs::exists(dir_.path() / "owned"));
}

TEST_F(HostPrograms, AMissingProgramIsNamedWithTheSystemsReason) {
    auto systemctl = control_services(packaged, "stop", systemd());
    ASSERT_FALSE(systemctl);
    EXPECT_EQ(systemctl.error().text(), "systemctl: No such file or directory");
    auto rc_service = control_services(packaged, "stop", openrc());
    ASSERT_FALSE(rc_service);
    EXPECT_EQ(rc_service.error().text(), "rc-service: No such file or directory");
}

}  // namespace
}  // namespace quolix
