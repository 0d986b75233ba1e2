// Asterisk's way into its database, judged by Asterisk itself: a second Asterisk started from
// files `quolix config write` made with a wrong QUOLIX_DB_PASSWORD holds no ODBC connection, and
// the watch's check of the same files finds the login refused; with the right one both agree it
// works.

#include <fmt/format.h>

#include "real_asterisk/office.hpp"
#include "support/process.hpp"
#include "support/temp_dir.hpp"
#include "support/test_database.hpp"
#include "watch/asterisk_db_route.hpp"

namespace quolix::testing::real {
namespace {

constexpr const char* role = "quolix_asterisk_odbc";
constexpr const char* right_password = "asterisk odbc password";

// An Asterisk of its own, started from the files written with the password given, stopped at the end.
class SecondAsterisk {
public:
    SecondAsterisk(const Office& office, const std::string& password) : bundle_(office.bundle()) {
        const std::string& conninfo = office.database().conninfo();
        const EnvChanges env = {
            {"QUOLIX_ENV_FILE", (folder_.path() / "none.env").string()},
            {"QUOLIX_DB", conninfo},
            {"QUOLIX_DB_HOST", "127.0.0.1"},
            {"QUOLIX_DB_USER", role},
            {"QUOLIX_DB_PASSWORD", password},
            {"QUOLIX_AMI_SECRET", "second-asterisk"},
            {"QUOLIX_DIALPLAN_SECRET", "second-asterisk-dial-plan"},
            {"QUOLIX_LANGUAGE", "en"},
        };
        const auto wrote = run_process({quolix_binary(), "config", "write", written().string()}, env);
        EXPECT_EQ(wrote.status, 0) << wrote.err;
        const std::uint16_t sip = free_sip_port();
        std::uint16_t ami = free_sip_port();
        while (ami == sip) ami = free_sip_port();
        const auto started = run_process({(bundle_ / "start").string(), run().string(), "--config-from",
                                          written().string(), "--sip-port", std::to_string(sip), "--ami-port",
                                          std::to_string(ami), "--no-install"},
                                         {}, "", std::chrono::seconds(120));
        running_ = started.status == 0;
        EXPECT_TRUE(running_) << started.err;
    }
    ~SecondAsterisk() {
        if (running_) run_process({(bundle_ / "stop").string(), run().string()}, {}, "", std::chrono::seconds(30));
    }
    SecondAsterisk(const SecondAsterisk&) = delete;
    SecondAsterisk& operator=(const SecondAsterisk&) = delete;

    std::filesystem::path written() const { return folder_.path() / "written"; }
    std::filesystem::path run() const { return folder_.path() / "run"; }

    // Polls Asterisk's own account of the data source until it shows `needle`.
    bool odbc_shows(const std::string& needle) const {
        return poll_until(
            [&] {
                const auto shown = run_process({(bundle_ / "rx").string(), run().string(), "odbc show quolix"}, {}, "",
                                               std::chrono::seconds(30));
                return shown.out.find(needle) != std::string::npos;
            },
            std::chrono::seconds(30));
    }

private:
    std::filesystem::path bundle_;
    TempDir folder_;
    bool running_ = false;
};

TEST_F(RealAsterisk, AsteriskLockedOutOfItsDatabaseIsFoundWithTheFilesItRunsOn) {
    make_password_role(role, right_password);
    {
        SecondAsterisk refused(office, "not the password");
        EXPECT_TRUE(refused.odbc_shows("Number of active connections: 0"));
        const AsteriskDbRoute route = check_asterisk_db_route(refused.written().string());
        EXPECT_EQ(route.state, AsteriskDbRoute::State::login_refused);
        EXPECT_EQ(route.user, role);
    }
    SecondAsterisk working(office, right_password);
    EXPECT_TRUE(working.odbc_shows("Number of active connections: 1"));
    EXPECT_EQ(check_asterisk_db_route(working.written().string()).state, AsteriskDbRoute::State::works);
}

}  // namespace
}  // namespace quolix::testing::real
