#include "moving/freepbx_sections.hpp"

namespace quolix::moving {

// FIXME: reading the trunks of a FreePBX dump comes later; until then they are noted as left behind.
void read_trunks(const DumpContext& context, Plan& plan) { note_not_read_yet(context, plan, "trunks", "the trunks"); }

}  // namespace quolix::moving
