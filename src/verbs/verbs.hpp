#pragma once
// The command line's administration verbs for the person at the machine's console. Each runs
// once and gives back nothing or the error that ends the process with status 1. What the verb
// was asked to produce (a new token) goes to standard output; the sentences that report what
// it did go to standard error.

#include "core/command_line.hpp"
#include "core/language.hpp"
#include "core/result.hpp"
#include "core/runtime.hpp"

namespace quolix {

// The language of the verbs' sentences: QUOLIX_LANGUAGE (process environment, then the
// environment file), German when it is unset. The install verb alone speaks English.
Language verb_language();

// "user add <name> [--admin]": sets the password read from standard input (one line, at least
// twelve characters), keeps an administrator one, and signs the user out everywhere.
Task<Status> run_user_add(const Command& command);

// "user unlock <name>" and "user unlock --address <address>": forgets the refused sign-ins
// counted against the name, or against the address's counting key.
Task<Status> run_user_unlock(const Command& command);

// "pair <name>": pairs one more phone with the user and prints its token once.
Task<Status> run_pair(const Command& command);

// "plugin <name> [scope...]": registers the plugin (or renews it) with a new token, printed once.
Task<Status> run_plugin(const Command& command);

// "config write <directory>": writes Asterisk's files, rendered from the database, into the
// directory, one "wrote" line each; standing by when QUOLIX_STANDBY_FOR is set. Reloads nothing.
Task<Status> run_config_write(const Command& command);

// "backup [--send] [--check] <archive>": writes the archive (progress on standard output), notes
// backup_written_at and with "--send" sends it away; "--check" proves the destination; nothing is
// written on a standby machine.
Task<Status> run_backup(const std::vector<std::string>& arguments);

// "sweep": one retention sweep with QUOLIX_RECORDINGS and QUOLIX_VOICEMAIL; prints "swept " and
// the six counts on standard output.
Task<Status> run_sweep();

// "restore <archive>|--away [--yes]": says what the archive replaces and, with "--yes", loads it
// and brings its schema up to this build's; "--away" fetches the newest one at the destination.
Task<Status> run_restore(const Command& command);

// "install [options]": makes a fresh machine ready in one run, from its options (the password on
// standard input) or by asking its questions; English lines on standard error.
Task<Status> run_install(const std::vector<std::string>& arguments);

// "openapi": writes the YAML text of the API description to standard output, byte for byte what
// GET /api/v1/openapi.yaml answers. Needs no database.
Status run_openapi();

}  // namespace quolix
