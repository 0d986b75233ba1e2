// Asterisk's own route into the database, as its odbc.ini gives it, tried against the test run's
// real PostgreSQL: a role of quolix_password_login must give its password there, as on a machine.

#include "watch/asterisk_db_route.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "core/db_route.hpp"
#include "support/run_task.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"
#include "support/test_database.hpp"
#include "support/test_state.hpp"
#include "watch/findings.hpp"
#include "watch/status_summary.hpp"

namespace quolix {
namespace {

// The role is made on the real server by the fixture's constructor and written into odbc.ini as
// Username.
constexpr const char* role = "quolix_asterisk_login";
constexpr const char* right_password = "right horse battery";

// Writes an odbc.ini into a folder of its own and looks at the result in two ways: check() asks
// the route directly, findings() goes through the whole summary the watch builds. Call
// write_odbc_ini() before either, since the folder starts empty.
class AsteriskDbRouteTest : public ::testing::Test {
protected:
    AsteriskDbRouteTest() {
        testing::make_password_role(role, right_password);
        // No file needs to exist at this path; it is the one the finding's sentence must name. The
        // state member is built before this line runs, so the path has to be looked up later, when
        // the finding is worded.
        env_.set("QUOLIX_ENV_FILE", "/srv/office/quolix.env");
    }

    // Asterisk's odbc.ini as quolix writes it, pointing at this test's database.
    void write_odbc_ini(const std::string& password, std::string port = "", std::string dbname = "") const {
        // An empty port or dbname means the one of this test's database. 5432, PostgreSQL's usual
        // port, stands in when the connection string names none.
        const std::string& conninfo = t_.database.conninfo();
        if (port.empty()) port = conninfo_value(conninfo, "port").value_or("5432");
        if (dbname.empty()) dbname = conninfo_value(conninfo, "dbname").value_or("");
        // The [other] section comes first and holds the right password. A reader that took the
        // first Password in the file instead of the one under [quolix] would log in, and the
        // wrong-password case would come out as works.
        folder_.write("odbc.ini", fmt::format("; Written by quolix. Changes here are overwritten.\n"
                                              "[other]\nPassword = {}\n\n"
                                              "[quolix]\n"
                                              "Description = quolix\n"
                                              "Driver      = PostgreSQL Unicode\n"
                                              "Servername  = 127.0.0.1\n"
                                              "Port        = {}\n"
                                              "Database    = {}\n"
                                              "Username    = {}\n"
                                              "Password    = {}\n",
                                              right_password, port, dbname, role, password));
    }

    AsteriskDbRoute check() const { return check_asterisk_db_route(folder_.path().string()); }

    // The findings of one summary the watch builds with Asterisk's folder pointed here.
    std::vector<Finding> findings() {
        // The summary finds Asterisk's folder through the state, so this has to be set before the
        // summary is built.
        t_.state->asterisk_config = folder_.path().string();
        StatusSummary summary;
        ::testing::internal::CaptureStderr();
        // The coroutine writes into the local summary by reference, so run_task has to see it
        // through to its end before the findings are listed. What the pass prints on standard
        // error is captured and dropped to keep the test's output readable.
        testing::run_task([&]() -> Task<> { summary = co_await build_status_summary(*t_.state); });
        ::testing::internal::GetCapturedStderr();
        return list_findings(summary, Language::english);
    }

    testing::TestState t_;
    testing::TempDir folder_;
    testing::ScopedEnv env_;
};

// Each case spoils one part of a working odbc.ini, so a state can be traced to a single cause. An
// empty password is still a login that gets refused, not an unknown route: the data source is
// there and is tried.
TEST_F(AsteriskDbRouteTest, EachWayTheRouteFailsIsToldApart) {
    struct Case {
        const char* name;
        std::string password;
        std::string port;
        std::string dbname;
        AsteriskDbRoute::State want;
    } cases[] = {
        {"the right password", right_password, "", "", AsteriskDbRoute::State::works},
        {"a wrong password", "wrong horse battery", "", "", AsteriskDbRoute::State::login_refused},
        {"no password at all", "", "", "", AsteriskDbRoute::State::login_refused},
        {"a database that is not there", right_password, "", "quolix_nowhere", AsteriskDbRoute::State::no_database},
        {"a port nothing listens on", right_password, "1", "", AsteriskDbRoute::State::unreachable},
    };
    for (const Case& c : cases) {
        write_odbc_ini(c.password, c.port, c.dbname);
        const AsteriskDbRoute route = check();
        EXPECT_EQ(route.state, c.want) << c.name;
        // User and folder are filled in on failure as well, because the finding's sentence names
        // both.
        EXPECT_EQ(route.user, role) << c.name;
        EXPECT_EQ(route.folder, folder_.path().string()) << c.name;
    }

    // Without the file, or without its data source, nothing is tried and nothing is said.
    folder_.write("odbc.ini", "[other]\nServername = 127.0.0.1\n");
    // The file is there but has no [quolix] section. The two checks after the removal cover a
    // folder without the file and an empty folder name.
    EXPECT_EQ(check().state, AsteriskDbRoute::State::unknown);
    std::filesystem::remove(folder_.path() / "odbc.ini");
    EXPECT_EQ(check().state, AsteriskDbRoute::State::unknown);
    EXPECT_EQ(check_asterisk_db_route("").state, AsteriskDbRoute::State::unknown);
}

TEST_F(AsteriskDbRouteTest, TheWatchNamesARefusedLoginWithTheVariableToFix) {
    write_odbc_ini("wrong horse battery");
    const std::vector<Finding> refused = findings();
    const auto found = std::find_if(refused.begin(), refused.end(),
                                    [](const Finding& f) { return f.key == "asterisk:database"; });
    // This has to be an ASSERT: the lines below read through found, which must not be done at the
    // end of the list.
    ASSERT_NE(found, refused.end());
    EXPECT_EQ(found->title, "Asterisk's database");
    EXPECT_EQ(found->state, "login refused");
    EXPECT_EQ(found->tone, "live");
    EXPECT_EQ(found->sentence,
              fmt::format("Asterisk cannot log in to its database: PostgreSQL at 127.0.0.1:{} refuses the role {} with "
                          "the password Asterisk's odbc.ini gives it, so no phone can register and no call gets "
                          "through. Set QUOLIX_DB_PASSWORD in /srv/office/quolix.env to that role's password, then run "
                          "quolix config write {} and restart Asterisk.",
                          conninfo_value(t_.database.conninfo(), "port").value_or(""), role,
                          folder_.path().string()));
    // "horse" is in both the right and the wrong password, so one search per sentence catches
    // either of them leaking into what a user reads.
    for (const Finding& finding : refused) {
        EXPECT_EQ(finding.sentence.find("horse"), std::string::npos) << "no password in " << finding.key;
    }

    // The same file with the right password clears the finding. The rest of the summary may still
    // give others, so only this key is ruled out.
    write_odbc_ini(right_password);
    for (const Finding& finding : findings()) EXPECT_NE(finding.key, "asterisk:database") << finding.sentence;
}

}  // namespace
}  // namespace quolix
