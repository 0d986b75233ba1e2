#include "support/test_database.hpp"

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <stdexcept>

#include <fmt/format.h>
#include <pqxx/pqxx>

namespace quolix::testing {
namespace {

std::atomic<int> made{0};

}  // namespace

std::string test_cluster_conninfo() {
    const char* conninfo = std::getenv("QUOLIX_TEST_DB");
    if (conninfo == nullptr || *conninfo == '\0') {
        throw std::runtime_error("QUOLIX_TEST_DB is not set: run the tests through scripts/test");
    }
    return conninfo;
}

TestDatabase::TestDatabase() {
    std::string cluster = test_cluster_conninfo();
    name_ = fmt::format("quolix_test_{}_{}", ::getpid(), made.fetch_add(1));
    pqxx::connection admin(cluster);
    pqxx::nontransaction work(admin);
    work.exec0("CREATE DATABASE " + work.quote_name(name_));
    conninfo_ = cluster + " dbname=" + name_;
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

}  // namespace quolix::testing
