// What reading a big FreePBX dump into a move's plan costs: a dump of many users, read as the move
// reads an upload, then written as the plan that is kept, then the plan read back as the move
// screen reads it. Prints the dump's size, the steps and notes of the plan, the size of the kept
// plan, the seconds each part took and the peak resident memory of the whole run.
//
//   build/bench/freepbx_plan_bench [users] [mixed]
//
// 722000 users by default, each with a mailbox; with "mixed" every second one has none, which adds
// a note for each of those.

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "moving/freepbx_reader.hpp"
#include "moving/plan_json.hpp"

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double peak_mib() {
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;  // kilobytes on Linux
}

// A dump as mysqldump writes it: the users table and its rows, a few thousand to an INSERT.
std::string users_dump(std::size_t users, bool mixed) {
    std::string dump =
        "CREATE TABLE `users` (\n  `extension` varchar(20) NOT NULL,\n  `name` varchar(50),\n  `voicemail` "
        "varchar(50),\n  `outboundcid` varchar(50)\n);\n";
    for (std::size_t first = 0; first < users; first += 4000) {
        dump += "INSERT INTO `users` VALUES ";
        for (std::size_t n = first; n < users && n < first + 4000; ++n) {
            if (n != first) dump += ',';
            dump += fmt::format("('{}','User {}','{}','')", 100000 + n, n, !mixed || n % 2 == 0 ? "default" : "novm");
        }
        dump += ";\n";
    }
    return dump;
}

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const std::size_t users = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 722000;
    const bool mixed = argc > 2 && std::string(argv[2]) == "mixed";
    const std::string dump = users_dump(users, mixed);
    std::printf("dump        %zu users, %.1f MiB, peak %.0f MiB before reading\n", users,
                static_cast<double>(dump.size()) / (1 << 20), peak_mib());

    const auto reading = Clock::now();
    auto plan = quolix::moving::read_freepbx_dump(dump, "");
    if (!plan) {
        std::printf("refused     %s\n", plan.error().text().c_str());
        return 1;
    }
    std::printf("read        %zu steps, %zu notes in %.1f s, peak %.0f MiB\n", plan->steps.size(),
                plan->skipped.size(), seconds_since(reading), peak_mib());

    const auto writing = Clock::now();
    const std::string kept = quolix::moving::plan_to_json(*plan).dump();
    std::printf("kept plan   %.1f MiB in %.1f s, peak %.0f MiB\n", static_cast<double>(kept.size()) / (1 << 20),
                seconds_since(writing), peak_mib());

    const auto loading = Clock::now();
    auto loaded = quolix::moving::plan_from_json(nlohmann::json::parse(kept));
    std::printf("read back   %zu steps in %.1f s, peak %.0f MiB\n", loaded ? loaded->steps.size() : 0,
                seconds_since(loading), peak_mib());
    return 0;
}
