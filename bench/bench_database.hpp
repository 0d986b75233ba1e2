#pragma once
// What every benchmark program shares: the cluster from its first argument or QUOLIX_TEST_DB, a
// migrated database of its own there, dropped again at the end whatever happened, and a failure
// printed after the program's name.

#include <unistd.h>

#include <cstdlib>
#include <exception>
#include <filesystem>
#include <functional>
#include <iostream>
#include <stdexcept>
#include <string>

#include <fmt/format.h>
#include <pqxx/pqxx>

#include "core/migrations.hpp"

namespace quolix::bench {

// A scratch folder, removed with what is in it at the end.
struct Scratch {
    std::filesystem::path path;
    ~Scratch() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

// Whether the databases are kept after the run and taken up again by the next one
// (QUOLIX_BENCH_KEEP set): a large office is then made once, for runs that measure it again and
// again. Its figures are the same; only the making is left out.
inline bool keeping_databases() { return std::getenv("QUOLIX_BENCH_KEEP") != nullptr; }

// Makes the database `name` in the cluster that `conninfo` reaches; one kept from before stands.
inline void make_database(const std::string& conninfo, const std::string& name) {
    pqxx::connection admin(conninfo);
    pqxx::nontransaction work(admin);
    if (keeping_databases() &&
        !work.exec_params("SELECT 1 FROM pg_database WHERE datname = $1", name).empty()) {
        return;
    }
    work.exec0("CREATE DATABASE " + work.quote_name(name));
}

// Drops the database `name`, unless the databases are kept.
inline void drop_database(const std::string& conninfo, const std::string& name) {
    if (keeping_databases()) return;
    pqxx::connection admin(conninfo);
    pqxx::nontransaction work(admin);
    work.exec0("DROP DATABASE IF EXISTS " + work.quote_name(name) + " WITH (FORCE)");
}

// Runs `body` with the connection string of a fresh, migrated database named `name` in the cluster
// of `conninfo`, beside its database, and drops it again whatever happened.
inline void with_database_beside(const std::string& conninfo, const std::string& name,
                                 const std::function<void(const std::string& conninfo)>& body) {
    const std::string cluster = conninfo.substr(0, conninfo.rfind(" dbname="));
    make_database(conninfo, name);
    std::exception_ptr failure;
    try {
        const std::string beside = cluster + " dbname=" + name;
        {
            pqxx::connection connection(beside);
            auto migrated = apply_migrations(connection);
            if (!migrated) throw std::runtime_error(migrated.error().text());
        }
        body(beside);
    } catch (...) {
        failure = std::current_exception();
    }
    drop_database(conninfo, name);
    if (failure) std::rethrow_exception(failure);
}

// An administrator `user`, signed in by the session whose token has the fingerprint given.
inline void sign_in_administrator(pqxx::transaction_base& work, const std::string& user,
                                  const std::string& session_fingerprint) {
    work.exec_params0("INSERT INTO users (username, password_hash, is_admin) VALUES ($1, 'h', true)", user);
    work.exec_params0("INSERT INTO sessions (fingerprint, user_id, expires_at) SELECT $1, id, now() + interval '1 day' "
                      "FROM users WHERE username = $2",
                      session_fingerprint, user);
}

// Runs `body` with the connection string and the name of a fresh, migrated database; gives the
// program's exit status.
inline int run_bench(int argc, char** argv, const char* program,
                     const std::function<void(const std::string& conninfo, const std::string& name)>& body) {
    const char* given = argc > 1 ? argv[1] : std::getenv("QUOLIX_TEST_DB");
    if (given == nullptr || *given == '\0') {
        std::cerr << "usage: " << program << " CONNINFO (or set QUOLIX_TEST_DB)\n";
        return 1;
    }
    const std::string cluster = given;
    const std::string name = keeping_databases() ? fmt::format("quolix_{}_kept", program)
                                                 : fmt::format("quolix_{}_{}", program, ::getpid());
    int status = 0;
    try {
        make_database(cluster, name);
        const std::string conninfo = cluster + " dbname=" + name;
        {
            pqxx::connection connection(conninfo);
            auto migrated = apply_migrations(connection);
            if (!migrated) throw std::runtime_error(migrated.error().text());
        }
        body(conninfo, name);
    } catch (const std::exception& e) {
        std::cerr << program << ": " << e.what() << "\n";
        status = 1;
    }
    try {
        drop_database(cluster, name);
    } catch (const std::exception& e) {
        std::cerr << program << ": could not drop " << name << ": " << e.what() << "\n";
    }
    return status;
}

// Writes in `work` the administrator "bench" with a session whose token has `fingerprint`.
inline void add_bench_admin(pqxx::work& work, const std::string& fingerprint) {
    work.exec0("INSERT INTO users (username, password_hash, is_admin) VALUES ('bench', 'h', true)");
    work.exec_params0(
        "INSERT INTO sessions (fingerprint, user_id, expires_at) SELECT $1, id, now() + interval '1 day' "
        "FROM users WHERE username = 'bench'",
        fingerprint);
}

}  // namespace quolix::bench
