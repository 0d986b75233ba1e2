#include "core/env.hpp"
#include "verbs/verbs.hpp"

namespace quolix {

Language verb_language() { return parse_language(read_env_or("QUOLIX_LANGUAGE", "de")); }

}  // namespace quolix
