// Reads any bytes as a 3CX configuration with the whole reader, every section included, once as
// a document uploaded on its own and once as the configuration of a backup with a few members.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "moving/3cx_reader.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    static const std::vector<std::string> none;
    static const std::vector<std::string> members = {"12Db.xml", "httpprompts/welcome.wav", "Recordings/main.wav",
                                                     "Certificates/welcome.wav"};
    static const std::chrono::year_month_day today{std::chrono::year{2026}, std::chrono::month{6}, std::chrono::day{15}};
    for (const auto* names : {&none, &members}) {
        auto plan = quolix::moving::read_3cx_configuration(text, *names, today);
        if (plan) {
            volatile std::size_t seen = plan->steps.size() + plan->sounds.size() + plan->skipped.size();
            static_cast<void>(seen);
        }
    }
    return 0;
}
