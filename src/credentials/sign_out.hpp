#pragma once
// Signing a person out everywhere: every web session ended and every paired phone unpaired, as
// the console verbs do when they set a password.

#include <cstdint>

#include "core/db.hpp"
#include "core/result.hpp"
#include "core/runtime.hpp"

namespace quolix {

// Deletes the person's sessions, then their app tokens, each statement on its own: the first
// failure is returned and what ran before it stays done.
Task<Status> sign_out_everywhere(DbClient& db, std::int64_t user_id);

}  // namespace quolix
