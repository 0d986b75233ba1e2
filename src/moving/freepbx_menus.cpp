#include "moving/freepbx_sections.hpp"

namespace quolix::moving {

// FIXME: reading the menus of a FreePBX dump comes later; until then they are noted as left behind.
void read_menus(const DumpContext& context, Plan& plan) { note_not_read_yet(context, plan, "ivr_details", "the menus"); }

}  // namespace quolix::moving
