#include "moving/freepbx_reader.hpp"

#include <fmt/format.h>

#include "moving/dump_rows.hpp"
#include "moving/freepbx_context.hpp"
#include "moving/freepbx_frame.hpp"
#include "moving/freepbx_outbound_routes.hpp"
#include "moving/freepbx_sections.hpp"
#include "moving/freepbx_time_conditions.hpp"
#include "moving/plan.hpp"

namespace quolix::moving {

Result<Plan> read_freepbx_tables(const SqlDump& tables, std::string_view custom_text) {
    DumpContext context(tables);
    prepare_dump_context(context, custom_text);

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
    read_time_conditions(context, plan);
    read_inbound_routes(context, plan);

    sort_steps(plan);
    slug_trunk_names(plan);
    return plan;
}

void note_not_read_yet(const DumpContext& context, Plan& plan, std::string_view table, std::string_view what) {
    if (table_rows(context.tables, table).empty()) return;
    plan.skipped.push_back(
        fmt::format("{} of this dump did not come over: reading them is not part of this build yet", what));
}

}  // namespace quolix::moving
