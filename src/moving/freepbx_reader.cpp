#include "moving/freepbx_reader.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

#include <fmt/format.h>

#include "core/text.hpp"

#include "moving/dump_ledger.hpp"
#include "moving/freepbx_context.hpp"
#include "moving/freepbx_destinations.hpp"
#include "moving/freepbx_frame.hpp"
#include "moving/freepbx_outbound_routes.hpp"
#include "moving/freepbx_sections.hpp"
#include "moving/freepbx_time_conditions.hpp"
#include "moving/plan.hpp"
#include "moving/plan_names.hpp"
#include "moving/plan_whole.hpp"

namespace quolix::moving {
namespace {

// The code points of the bytes 0x80 to 0x9F in Windows-1252; every other byte is its own.
constexpr std::array<char32_t, 32> windows_1252_high = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// How many bytes from the start tell a wide form without a byte-order mark.
constexpr std::size_t wide_sample = 4096;

// Whether nearly every group of `width` bytes among the first ones has its one letter at
// `letter` and zero bytes elsewhere, as ASCII text written in UTF-16 or UTF-32 has.
bool groups_look_wide(std::string_view bytes, std::size_t width, std::size_t letter) {
    const std::size_t groups = std::min(bytes.size(), wide_sample) / width;
    if (groups < 4) return false;
    std::size_t wide = 0;
    for (std::size_t group = 0; group < groups; ++group) {
        bool fits = bytes[group * width + letter] != '\0';
        for (std::size_t at = 0; at < width && fits; ++at) {
            if (at != letter && bytes[group * width + at] != '\0') fits = false;
        }
        if (fits) ++wide;
    }
    return wide * 10 >= groups * 9;
}

// The name of the UTF-16 or UTF-32 form the bytes are written in, told by a byte-order mark or,
// without one, by the zero bytes ASCII letters have beside them in those forms; none for text
// in a form of one byte per letter (UTF-8, Latin-1), which has no zero bytes.
std::optional<std::string_view> wide_encoding(std::string_view bytes) {
    if (starts_with(bytes, std::string_view("\xff\xfe\0\0", 4))) return "UTF-32 (little-endian)";
    if (starts_with(bytes, std::string_view("\0\0\xfe\xff", 4))) return "UTF-32 (big-endian)";
    if (starts_with(bytes, "\xff\xfe")) return "UTF-16 (little-endian)";
    if (starts_with(bytes, "\xfe\xff")) return "UTF-16 (big-endian)";
    if (groups_look_wide(bytes, 4, 0)) return "UTF-32 (little-endian)";
    if (groups_look_wide(bytes, 4, 3)) return "UTF-32 (big-endian)";
    if (groups_look_wide(bytes, 2, 0)) return "UTF-16 (little-endian)";
    if (groups_look_wide(bytes, 2, 1)) return "UTF-16 (big-endian)";
    return std::nullopt;
}

// The bytes as text, with the note that a file which is not UTF-8 was read as Windows-1252. Text
// that is UTF-8 already is read where it lies (a dump may be hundreds of megabytes); a converted
// one is kept in `converted`.
std::string_view as_text(std::string_view bytes, std::string_view file, std::vector<std::string>& notes,
                         std::string& converted) {
    if (is_valid_utf8(bytes)) return bytes;
    notes.push_back(fmt::format(
        "{} is not UTF-8, so it was read as Windows-1252, the Latin-1 that older MySQL dumps are written in; check "
        "that names with letters such as ä, ö, ü and ß read right before carrying it over",
        file));
    converted = windows_1252_to_utf8(bytes);
    return converted;
}

}  // namespace

std::string windows_1252_to_utf8(std::string_view bytes) {
    std::string text;
    text.reserve(bytes.size() + bytes.size() / 8);
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            text.push_back(c);
        } else if (byte < 0xA0) {
            append_utf8(text, windows_1252_high[byte - 0x80]);
        } else {
            append_utf8(text, byte);
        }
    }
    return text;
}

Result<Plan> read_freepbx_dump(std::string_view dump_bytes, std::string_view custom_bytes,
                               const TakenNumbers& taken_here) {
    // Read as one byte per letter, a wide form holds no statement at all.
    if (const auto encoding = wide_encoding(dump_bytes)) {
        return Error::sentence(fmt::format(
            "the dump is written in {}, two or four bytes to a letter, where the database's dump tool writes UTF-8; a "
            "dump saved through PowerShell's > is written so. Write it with mysqldump's --result-file=asterisk.sql "
            "instead, or save it again as UTF-8, and upload that",
            *encoding));
    }
    if (const auto encoding = wide_encoding(custom_bytes)) {
        return Error::sentence(fmt::format(
            "extensions_custom.conf is written in {}, two or four bytes to a letter, where Asterisk reads its files as "
            "UTF-8; save it again as UTF-8 and upload that",
            *encoding));
    }
    std::vector<std::string> notes;
    std::string dump_converted;
    std::string custom_converted;
    const std::string_view dump_text = as_text(dump_bytes, "the dump", notes, dump_converted);
    const std::string_view custom_text = as_text(custom_bytes, "extensions_custom.conf", notes, custom_converted);
    // The rows of the tables no section reads (call records, logs) are only counted.
    const SqlDump dump = read_sql_dump(dump_text, {.keeps_rows = reader_reads_table});
    // A dump cut short would be planned as an office without whatever came after the cut, and
    // the row it stopped in as a thing of its own.
    if (dump.cut) {
        return Error::sentence(fmt::format(
            "the dump ends {}, so it was cut short on its way here and what came after is missing; export the "
            "database again and upload the whole file",
            *dump.cut));
    }
    Result<Plan> plan = read_freepbx_tables(dump, custom_text, taken_here);
    if (plan && !notes.empty()) plan->skipped.insert(plan->skipped.begin(), notes.begin(), notes.end());
    return plan;
}

Result<Plan> read_freepbx_tables(const SqlDump& tables, std::string_view custom_text, const TakenNumbers& taken_here) {
    DumpContext context(tables);
    prepare_dump_context(context, custom_text, taken_here);

    // The order matters where a section finds what an earlier one added: the outbound routes
    // look for the trunks' steps, and the inbound routes for the schedules of the time
    // conditions.
    Plan plan;
    read_extensions(context, plan);
    read_trunks(context, plan);
    read_outbound_routes(context, plan);
    read_ring_groups(context, plan);
    read_queues(context, plan);
    read_menus(context, plan);
    read_paging_and_follow_me(context, plan);
    read_features(context, plan);
    read_time_conditions(context, plan);
    read_inbound_routes(context, plan);
    read_languages(context, plan);
    note_untaken_rows(tables, context.ledger, plan);
    settle_whole_plan(plan);

    sort_steps(plan);
    fit_plan_names(plan);
    cut_notes(plan);
    return plan;
}

}  // namespace quolix::moving
