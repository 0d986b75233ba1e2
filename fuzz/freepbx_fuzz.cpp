// Reads any bytes as a dump and runs the FreePBX reader's destination, recording and settings
// pieces over everything in it: the redirects and branching contexts come from the first two
// tables (by name), every value is mapped as a destination and as an announcement, every
// inbound route takes its announcements, and every id asks for every keyword. Then every trunk
// row becomes a trunk step, and the time conditions, days off and outbound routes are read.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "moving/freepbx_context.hpp"
#include "moving/freepbx_destinations.hpp"
#include "moving/freepbx_outbound_routes.hpp"
#include "moving/freepbx_recordings.hpp"
#include "moving/freepbx_settings_rows.hpp"
#include "moving/freepbx_time_conditions.hpp"
#include "moving/plan.hpp"
#include "moving/sql_dump.hpp"

namespace {

using namespace quolix::moving;
using quolix::Plan;

std::vector<std::string_view> values_of(const DumpTable& table) {
    std::vector<std::string_view> values;
    for (std::size_t r = 0; r < table.row_count(); ++r) {
        for (std::size_t v = 0; v < table.value_count(r); ++v) values.push_back(table.value(r, v).value_or(""));
    }
    return values;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const SqlDump dump = read_sql_dump(std::string_view(reinterpret_cast<const char*>(data), size));
    std::vector<std::string_view> names;
    for (const auto& [name, table] : dump.tables) names.push_back(name);
    std::sort(names.begin(), names.end());

    DumpContext context(dump);
    if (names.size() > 0) {
        const std::vector<std::string_view> values = values_of(*dump.find(names[0]));
        for (std::size_t i = 0; i + 1 < values.size(); i += 2) {
            context.custom_gotos.try_emplace(std::string(values[i]), values[i + 1]);
        }
    }
    if (names.size() > 1) {
        for (std::string_view value : values_of(*dump.find(names[1]))) context.branching_contexts.emplace(value);
    }
    read_recording_row(table_rows(dump, "recordings"), context.recording_lookup);

    Plan plan;
    std::size_t seen = 0;
    std::vector<std::string_view> ids;
    std::vector<std::string_view> keywords;
    for (const auto& [name, table] : dump.tables) {
        for (std::string_view value : values_of(table)) {
            seen += map_destination(context, value).note.size();
            seen += announcement_sound(context, value, plan).value_or("").size();
        }
        for (const RowMap row : rows_of(table)) {
            if (auto id = row.find("id")) ids.push_back(*id);
            if (auto keyword = row.find("keyword")) keywords.push_back(*keyword);
        }
    }
    for (const RowMap route : table_rows(dump, "incoming")) {
        std::string destination(route.text("destination"));
        std::string announcement;
        follow_announcement(context, destination, announcement, route, plan);
        follow_announcement(context, destination, announcement, route, plan);
        seen += target_or_skip(context, destination, "route", plan).size();
    }
    // Every id with every keyword, bounded so that one input stays quick.
    ids.resize(std::min<std::size_t>(ids.size(), 256));
    keywords.resize(std::min<std::size_t>(keywords.size(), 256));
    for (std::string_view id : ids) {
        for (std::string_view keyword : keywords) {
            for (std::string_view table : {"sip", "pjsip", "queues_details"}) {
                seen += keyword_value(context, table, id, keyword).size();
            }
        }
    }
    seen += menus_with_recordings(table_rows(dump, "ivr_details"), context.recording_lookup).size();

    for (const RowMap trunk : table_rows(dump, "trunks")) {
        add_step(plan, "trunk", "trunk.add", {{"trunk_name", std::string(trunk.text("name"))}});
    }
    read_time_conditions(context, plan);
    read_outbound_routes(context, plan);
    seen += plan.steps.size() + plan.skipped.size();
    return seen == static_cast<std::size_t>(-1) ? 1 : 0;
}
