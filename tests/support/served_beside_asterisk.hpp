#pragma once
// The environment of the quolix program and its verbs beside a real Asterisk of their own, as the
// suite of tests/real_asterisk and the benchmarks that press changes into one run them: every
// variable they read points into the Asterisk's run folder or at that Asterisk, and nothing of
// the machine's own installation is read.

#include <cstdint>
#include <filesystem>
#include <string>

#include "support/process.hpp"

namespace quolix::testing {

struct ServedBesideAsterisk {
    std::filesystem::path run;  // the Asterisk's run folder; its configuration is etc/asterisk in it
    std::string database;       // QUOLIX_DB
    std::uint16_t http_port = 0;
    std::uint16_t ami_port = 0;
    std::string dialplan_secret;
    std::string ami_secret;
};

EnvChanges served_environment(const ServedBesideAsterisk& served);

}  // namespace quolix::testing
