// The sentence for a database that cannot be reached names the address libpq itself tried.

#include "core/config_hints.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "support/scoped_env.hpp"

namespace quolix {
namespace {

using testing::ScopedEnv;

TEST(DbFailure, NamesTheHostPortAndDatabaseAsLibpqReadsThem) {
    struct Case {
        const char* conninfo;
        const char* where;
    } cases[] = {
        {"host=127.0.0.1 port=55432 user=quolix dbname=quolix", "(host 127.0.0.1, port 55432, database quolix)"},
        {"postgresql://quolix:pw@127.0.0.1:55432/quolix", "(host 127.0.0.1, port 55432, database quolix)"},
        {"postgres://db.example/phones", "(host db.example, port 5432, database phones)"},
        {"host=127.0.0.1 user=anna", "(host 127.0.0.1, port 5432, database anna)"},
    };
    for (const Case& c : cases) {
        ScopedEnv env;
        env.set("QUOLIX_DB", c.conninfo).unset("PGPORT").unset("PGHOST").unset("PGDATABASE").unset("PGUSER");
        const std::string sentence = describe_db_failure(c.conninfo, "refused");
        EXPECT_EQ(sentence, std::string("could not reach the database that QUOLIX_DB names ") + c.where + ": refused")
            << c.conninfo;
        EXPECT_EQ(sentence.find("pw"), std::string::npos) << "never the password";
    }
}

// A string libpq cannot read is said as that, with what it holds up to where reading stopped: not
// the defaults libpq would fill in for what it never read, and never the password or a word that
// may be a piece of it. The first row is a password whose \\ and \' lost their backslashes.
TEST(DbFailure, AStringLibpqCannotReadIsSaidAsWhatItHolds) {
    struct Case {
        const char* conninfo;
        const char* why;
    } cases[] = {
        {"host=db.example port=5433 user=quolix password='Brandt\\Sicher'26' dbname=quolix",
         "a word stands where a key=value pair should (read up to there: host db.example, port 5433, user quolix, "
         "password)"},
        {"host=db.example password='Brandt", "the quote of its password is not closed (read up to there: host "
                                             "db.example)"},
        {"host=db.example Sicher26=x", "it holds a key libpq does not know (read up to there: host db.example)"},
    };
    for (const Case& c : cases) {
        ScopedEnv env;
        env.set("QUOLIX_DB", c.conninfo);
        const std::string sentence = describe_db_failure(c.conninfo, "libpq: missing \"=\" after \"26'\"");
        EXPECT_EQ(sentence, fmt::format("QUOLIX_DB as the process's environment gives it is no connection string "
                                        "libpq can read: {}. Write it as key=value pairs, a value with blanks, ' or "
                                        "\\ in single quotes with \\' and \\\\ inside them",
                                        c.why))
            << c.conninfo;
        for (const char* secret : {"Brandt", "Sicher", "26", "localhost"}) {
            EXPECT_EQ(sentence.find(secret), std::string::npos) << secret << " in " << sentence;
        }
    }
    EXPECT_EQ(unreadable_conninfo("host=db password='Brandt\\\\Sicher\\'26' dbname=quolix"), std::nullopt)
        << "the same password written as libpq reads it";
}

}  // namespace
}  // namespace quolix
