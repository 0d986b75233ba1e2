#include "core/env.hpp"
#include "verbs/verbs.hpp"

namespace quolix {

Language verb_language() { return configured_language(); }

}  // namespace quolix
