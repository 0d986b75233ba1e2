#pragma once
// Passwords are stored only as Argon2id hashes in PHC strings. Checking a password costs about
// 19 MiB and two Argon2 passes, so checks run on the blocking pool, at most four at a time.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/result.hpp"
#include "core/runtime.hpp"
#include "core/semaphore.hpp"

namespace quolix {

// A password shorter than this, in bytes or characters as each caller counts, is not stored.
inline constexpr std::size_t shortest_password = 12;

// The costs of every new hash. Older hashes with other costs still verify: verification
// reads the costs from the stored string.
struct Argon2Costs {
    std::uint32_t memory_kib;
    std::uint32_t passes;
    std::uint32_t lanes;
    std::uint32_t salt_bytes;
    std::uint32_t hash_bytes;
};
inline constexpr Argon2Costs password_costs{
    .memory_kib = 19456, .passes = 2, .lanes = 1, .salt_bytes = 16, .hash_bytes = 32};

// How many password checks may run at the same time across the process.
inline constexpr std::size_t hash_permit_count = 4;

// "$argon2id$v=19$m=19456,t=2,p=1$<salt>$<hash>" with a fresh salt from the operating system's
// random source, or the error when the salt or the hash could not be made. Blocking: callers
// on the runtime run it with run_blocking. Not bounded by the hash permits.
Result<std::string> hash_password(std::string_view password);

// True only when the password matches the stored PHC string, hashed with the algorithm,
// version, costs and salt written in that string. Anything unreadable or failing is false.
// Blocking.
bool verify_password(std::string_view phc, std::string_view password);

// HashPermits: the one process-wide semaphore that bounds password checks, made on first use.
Semaphore& hash_permits();

// verify_password on the blocking pool, after waiting (without a time limit) for one of the
// permits. The check runs as a task of its own, so it finishes and gives its permit back even
// when the caller is gone. False when the check could not be completed.
Task<bool> verify_password_limited(std::string phc, std::string password, Semaphore& permits = hash_permits());

// A hash of a random token, made on the first call and kept for the life of the process (never
// stored anywhere); the empty text when hashing failed. Checking a password against it costs
// the same as a real check, so a refused unknown name takes as long as a refused known one.
const std::string& dummy_hash();

}  // namespace quolix
