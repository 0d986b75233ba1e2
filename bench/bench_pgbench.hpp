#pragma once
// The floor of the benchmarks that press a served door: a script of statements run by pgbench
// (on the PATH or beside pg_config's programs) with as many clients for as long, its sessions
// compiling no statement (JIT), as the service's do not.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <regex>
#include <stdexcept>
#include <string>

#include <fmt/format.h>

namespace quolix::bench {

inline std::string pgbench_program() {
    std::string program = "pgbench";
    if (FILE* config = ::popen("pg_config --bindir 2>/dev/null", "r")) {
        char line[4096] = {};
        if (std::fgets(line, sizeof line, config)) {
            std::string bindir(line);
            while (!bindir.empty() && (bindir.back() == '\n' || bindir.back() == '\r')) bindir.pop_back();
            if (std::filesystem::exists(bindir + "/pgbench")) program = bindir + "/pgbench";
        }
        ::pclose(config);
    }
    return program;
}

// The script's transactions a second, its statements sent as pgbench's `protocol` ("simple":
// parsed and planned every time; "prepared": once on each connection) sends them.
inline double pgbench_rate(const std::string& conninfo, const std::filesystem::path& script, int clients,
                           std::chrono::seconds how_long, const char* protocol = "simple") {
    const std::string command =
        fmt::format("PGOPTIONS='-c jit=off' {} -n -M {} -c {} -j {} -T {} -f '{}' '{}' 2>&1", pgbench_program(),
                    protocol, clients, std::min(clients, 8), how_long.count(), script.string(), conninfo);
    FILE* run = ::popen(command.c_str(), "r");
    if (run == nullptr) throw std::runtime_error("pgbench could not be started");
    std::string output;
    char chunk[4096];
    while (std::size_t got = std::fread(chunk, 1, sizeof chunk, run)) output.append(chunk, got);
    ::pclose(run);
    std::smatch found;
    if (!std::regex_search(output, found, std::regex(R"(tps = ([0-9.]+))"))) {
        throw std::runtime_error("pgbench said: " + output);
    }
    return std::stod(found[1]);
}

}  // namespace quolix::bench
