#include "moving/freepbx_sections.hpp"

namespace quolix::moving {

// FIXME: reading the extensions of a FreePBX dump comes later; until then they are noted as left behind.
void read_extensions(const DumpContext& context, Plan& plan) { note_not_read_yet(context, plan, "users", "the extensions"); }

}  // namespace quolix::moving
