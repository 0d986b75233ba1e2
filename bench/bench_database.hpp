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

// Runs `body` with the connection string of a fresh, migrated database named `name` in the cluster
// of `conninfo`, beside its database, and drops it again whatever happened.
inline void with_database_beside(const std::string& conninfo, const std::string& name,
                                 const std::function<void(const std::string& conninfo)>& body) {
    const std::string cluster = conninfo.substr(0, conninfo.rfind(" dbname="));
    {
        pqxx::connection admin(conninfo);
        pqxx::nontransaction work(admin);
        work.exec0("CREATE DATABASE " + work.quote_name(name));
    }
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
    {
        pqxx::connection admin(conninfo);
        pqxx::nontransaction work(admin);
        work.exec0("DROP DATABASE IF EXISTS " + work.quote_name(name) + " WITH (FORCE)");
    }
    if (failure) std::rethrow_exception(failure);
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
    const std::string name = fmt::format("quolix_{}_{}", program, ::getpid());
    int status = 0;
    try {
        {
            pqxx::connection admin(cluster);
            pqxx::nontransaction work(admin);
            work.exec0("CREATE DATABASE " + work.quote_name(name));
        }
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
        pqxx::connection admin(cluster);
        pqxx::nontransaction work(admin);
        work.exec0("DROP DATABASE IF EXISTS " + work.quote_name(name) + " WITH (FORCE)");
    } catch (const std::exception& e) {
        std::cerr << program << ": could not drop " << name << ": " << e.what() << "\n";
    }
    return status;
}

}  // namespace quolix::bench
