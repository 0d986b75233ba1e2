#include "support/test_database.hpp"

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <stdexcept>

#include <mutex>

#include <fmt/format.h>
#include <pqxx/pqxx>

#include "core/migrations.hpp"

namespace quolix::testing {
namespace {

std::atomic<int> made{0};

// The migrated template of this test binary for one login, made on first use: the tables of a
// database of the own role belong to that role, as they do after a real installation's migration.
const std::string& migrated_template(Login login) {
    static std::once_flag once[2];
    static std::string names[2];
    const auto which = static_cast<std::size_t>(login);
    std::call_once(once[which], [&] {
        std::string cluster = test_cluster_conninfo();
        std::string& name = names[which];
        name = fmt::format("quolix_template_{}_{}", ::getpid(), which);
        std::string user;
        {
            pqxx::connection admin(cluster);
            pqxx::nontransaction work(admin);
            work.exec0("DROP DATABASE IF EXISTS " + work.quote_name(name));
            std::string create = "CREATE DATABASE " + work.quote_name(name);
            if (login == Login::own_role) {
                make_plain_role(own_role_name);
                create += std::string(" OWNER ") + own_role_name;
                user = std::string(" user=") + own_role_name;
            }
            work.exec0(create);
        }
        pqxx::connection connection(cluster + user + " dbname=" + name);
        auto migrated = quolix::apply_migrations(connection);
        if (!migrated) throw std::runtime_error("migrating the template failed: " + migrated.error().text());
    });
    return names[which];
}

}  // namespace

std::string test_cluster_conninfo() {
    const char* conninfo = std::getenv("QUOLIX_TEST_DB");
    if (conninfo == nullptr || *conninfo == '\0') {
        throw std::runtime_error("QUOLIX_TEST_DB is not set: run the tests through scripts/test");
    }
    return conninfo;
}

void make_plain_role(const std::string& name) {
    pqxx::connection admin(test_cluster_conninfo());
    pqxx::nontransaction work(admin);
    work.exec0(fmt::format(
        "DO $$ BEGIN CREATE ROLE {} LOGIN NOSUPERUSER NOCREATEDB NOCREATEROLE; "
        "EXCEPTION WHEN duplicate_object OR unique_violation THEN NULL; END $$",
        work.quote_name(name)));
}

void make_password_role(const std::string& name, const std::string& password) {
    pqxx::connection admin(test_cluster_conninfo());
    pqxx::nontransaction work(admin);
    for (const std::string& make : {std::string("CREATE ROLE quolix_password_login NOLOGIN"),
                                    fmt::format("CREATE ROLE {} LOGIN IN ROLE quolix_password_login",
                                                work.quote_name(name))}) {
        work.exec0("DO $$ BEGIN " + make + "; EXCEPTION WHEN duplicate_object OR unique_violation THEN NULL; END $$");
    }
    work.exec0(fmt::format("ALTER ROLE {} PASSWORD {}", work.quote_name(name), work.quote(password)));
}

TestDatabase::TestDatabase(Schema schema, Login login) {
    std::string cluster = test_cluster_conninfo();
    name_ = fmt::format("quolix_test_{}_{}", ::getpid(), made.fetch_add(1));
    std::string from_template;
    if (schema == Schema::migrated) from_template = migrated_template(login);
    pqxx::connection admin(cluster);
    pqxx::nontransaction work(admin);
    std::string create = "CREATE DATABASE " + work.quote_name(name_);
    if (!from_template.empty()) create += " TEMPLATE " + work.quote_name(from_template);
    std::string user;
    if (login == Login::own_role) {
        make_plain_role(own_role_name);
        create += std::string(" OWNER ") + own_role_name;
        user = std::string(" user=") + own_role_name;
    }
    work.exec0(create);
    conninfo_ = cluster + user + " dbname=" + name_;
}

TestDatabase::~TestDatabase() {
    try {
        pqxx::connection admin(test_cluster_conninfo());
        pqxx::nontransaction work(admin);
        work.exec0("DROP DATABASE IF EXISTS " + work.quote_name(name_) + " WITH (FORCE)");
    } catch (...) {
        // The cluster goes away with the test run; a database left behind harms nothing.
    }
}

void TestDatabase::execute(const std::string& sql) const {
    pqxx::connection connection(conninfo_);
    pqxx::nontransaction work(connection);
    work.exec(sql);
}

std::string TestDatabase::first_text(const std::string& sql) const {
    pqxx::connection connection(conninfo_);
    pqxx::nontransaction work(connection);
    return work.exec(sql).at(0).at(0).as<std::string>();
}

}  // namespace quolix::testing
