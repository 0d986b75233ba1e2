// The sentence for a database that cannot be reached names the address libpq itself tried.

#include "core/config_hints.hpp"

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
        const std::string sentence = describe_db_failure("refused");
        EXPECT_EQ(sentence, std::string("could not reach the database that QUOLIX_DB names ") + c.where + ": refused")
            << c.conninfo;
        EXPECT_EQ(sentence.find("pw"), std::string::npos) << "never the password";
    }
}

}  // namespace
}  // namespace quolix
