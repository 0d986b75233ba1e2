#include "moving/freepbx_sections.hpp"

namespace quolix::moving {

// FIXME: reading the ring groups of a FreePBX dump comes later; until then they are noted as left behind.
void read_ring_groups(const DumpContext& context, Plan& plan) { note_not_read_yet(context, plan, "ringgroups", "the ring groups"); }

}  // namespace quolix::moving
