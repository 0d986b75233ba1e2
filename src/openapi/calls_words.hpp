#pragma once
// The words the call lists take for `since` and `only`: the API refuses any other, and its
// description lists them. They are the filter's own.

#include "snapshot/call_filter.hpp"

namespace quolix::openapi {

using quolix::calls_only_words;
using quolix::calls_since_words;

}  // namespace quolix::openapi
