#pragma once
// Pairing a phone with a person: a new token whose fingerprint is stored in app_tokens. Both
// the command line and the screens pair phones this way; each words its own refusals.

#include <optional>
#include <string>

#include "core/db.hpp"
#include "core/result.hpp"
#include "core/runtime.hpp"

namespace quolix {

struct PairedPhone {
    std::string token;        // shown once to whoever pairs the phone; never stored
    std::string fingerprint;  // what app_tokens keeps
};

// Looks the person up by user name (exactly as given), makes a token and stores its
// fingerprint with `label`, in one transaction. Nothing when there is nobody of that name (and
// nothing is stored); the database error when a statement fails.
Task<Result<std::optional<PairedPhone>>> pair_phone(DbClient& db, std::string username, std::string label);

}  // namespace quolix
