#include "moving/freepbx_sections.hpp"

namespace quolix::moving {

// FIXME: reading the inbound routes of a FreePBX dump comes later; until then they are noted as left behind.
void read_inbound_routes(const DumpContext& context, Plan& plan) { note_not_read_yet(context, plan, "incoming", "the inbound routes"); }

}  // namespace quolix::moving
