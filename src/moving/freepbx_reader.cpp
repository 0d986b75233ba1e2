#include "moving/freepbx_reader.hpp"

namespace quolix::moving {

// FIXME: the reader's frame and sections come next; until then a FreePBX dump is refused.
Result<Plan> read_freepbx_tables(const SqlDump&, std::string_view) {
    return Error::sentence("reading a FreePBX dump is not part of this build yet");
}

}  // namespace quolix::moving
