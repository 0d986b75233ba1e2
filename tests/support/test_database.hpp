#pragma once
// A fresh, empty database of its own for a test binary or fixture, made in the throwaway cluster
// that scripts/test starts (its connection string is in QUOLIX_TEST_DB) and dropped at the end.

#include <string>

namespace quolix::testing {

enum class Schema { empty, migrated };

// Who the connection string logs in as: the cluster's own superuser, or the database's own role,
// which owns it and is no superuser, as a real installation's role is.
enum class Login { cluster, own_role };

// The name of that own role, shared by every database made with Login::own_role.
inline constexpr const char* own_role_name = "quolix_owner";

class TestDatabase {
public:
    // A fresh database: empty, or already carrying every migration (copied from a template
    // that is migrated once per test binary, which is much faster than migrating each time).
    explicit TestDatabase(Schema schema = Schema::empty, Login login = Login::cluster);
    ~TestDatabase();
    TestDatabase(const TestDatabase&) = delete;
    TestDatabase& operator=(const TestDatabase&) = delete;

    // A key=value connection string for the new database.
    const std::string& conninfo() const { return conninfo_; }
    const std::string& name() const { return name_; }

    // Runs SQL text (several statements allowed) on the database, for fixtures.
    void execute(const std::string& sql) const;
    // The first column of the first row that SQL gives, as text.
    std::string first_text(const std::string& sql) const;

private:
    std::string name_;
    std::string conninfo_;
};

// The cluster's own connection string; the test fails when scripts/test did not set it.
std::string test_cluster_conninfo();

// Makes the login role with no superuser and no other rights, unless it is there already; test
// binaries running side by side may make it at the same moment.
void make_plain_role(const std::string& name);

// Makes (or keeps) the login role as a member of quolix_password_login, the one group the test
// run's cluster asks for a password, and gives it this password: a wrong one is refused there as
// on an installation's server.
void make_password_role(const std::string& name, const std::string& password);

}  // namespace quolix::testing
