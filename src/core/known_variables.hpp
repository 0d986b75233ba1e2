#pragma once
// The QUOLIX_ variables that this program and the project's scripts read, so that a name nobody
// reads (a typo such as QUOLIX_HTTP_ADRR) can be told at start together with the name meant.

#include <optional>
#include <span>
#include <string_view>

namespace quolix {

// Every variable the service and its verbs read; docs/configuration.md lists the same names.
std::span<const std::string_view> service_variables();

// True for a variable the service reads, and for the scripts' own (QUOLIX_TEST_*, QUOLIX_JOBS, …)
// that may stand in the environment the service is started from.
bool is_known_variable(std::string_view name);

// The service's variable nearest to `name` when `name` is near enough to be a mistyping of it:
// at most two letters added, left out, changed or swapped, or the same name in other case.
std::optional<std::string_view> nearest_known_variable(std::string_view name);

}  // namespace quolix
