#include "moving/freepbx_reader.hpp"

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

}  // namespace quolix::moving
