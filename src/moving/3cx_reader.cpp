#include "moving/3cx_reader.hpp"

namespace quolix::moving {

// FIXME: the reader's frame and sections come next; until then a 3CX upload is refused.
Result<Plan> read_3cx_configuration(std::string, const std::vector<std::string>&, std::int32_t) {
    return Error::sentence("reading a 3CX configuration is not part of this build yet");
}

std::int32_t current_year() { return 1970; }

}  // namespace quolix::moving
