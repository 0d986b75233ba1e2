// Reads any bytes as a FreePBX dump with the whole reader, every section included. A NUL byte
// splits the input: what follows it is the hand-written extensions_custom.conf.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "moving/freepbx_reader.hpp"
#include "moving/sql_dump.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t split = input.find('\0');
    const std::string_view dump_text = input.substr(0, split);
    const std::string_view custom = split == std::string_view::npos ? std::string_view() : input.substr(split + 1);

    const quolix::moving::SqlDump dump = quolix::moving::read_sql_dump(dump_text);
    auto plan = quolix::moving::read_freepbx_tables(dump, custom);
    if (plan) {
        volatile std::size_t seen = plan->steps.size() + plan->sounds.size() + plan->skipped.size();
        static_cast<void>(seen);
    }
    return 0;
}
