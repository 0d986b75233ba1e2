// "pair": one more phone for a user, from the machine's console.

#include <fmt/format.h>

#include "core/language.hpp"
#include "core/log.hpp"
#include "credentials/pairing.hpp"
#include "verbs/verb_database.hpp"
#include "verbs/verbs.hpp"

namespace quolix {
namespace {

constexpr const char* command_line_label = "paired from the command line";

}  // namespace

Task<Status> run_pair(const Command& command) {
    auto db = co_await open_verb_database();
    if (!db) co_return db.error();

    auto paired = co_await pair_phone(**db, command.target, command_line_label);
    if (!paired) co_return paired.error();
    if (!*paired) co_return Error::sentence(say(verb_language(), "no such user"));

    // The one place the token is shown; the database keeps only its fingerprint.
    print_out((*paired)->token);
    print_err(
        say(verb_language(), "paired a phone with {name}; this token is shown only now", {{"name", command.target}}));
    co_return Ok{};
}

}  // namespace quolix
