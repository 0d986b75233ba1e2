#include "moving/freepbx_sections.hpp"

namespace quolix::moving {

// FIXME: reading the queues of a FreePBX dump comes later; until then they are noted as left behind.
void read_queues(const DumpContext& context, Plan& plan) { note_not_read_yet(context, plan, "queues_config", "the queues"); }

}  // namespace quolix::moving
