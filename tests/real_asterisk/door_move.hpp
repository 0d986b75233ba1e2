#pragma once
// A move pressed through the plugin door of the office: planned from an upload, carried over,
// and discarded when the case ends, so that the next case finds no move pending. The outbound
// routes it carried over go then too and its trunks are switched off (a later case's calls would
// take the routes, routes being tried in their order); the rest stays in the office, so each case's fixture brings numbers, names and
// patterns of its own.

#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "real_asterisk/office.hpp"

namespace quolix::testing::real {

class DoorMove {
public:
    // `field` is "freepbx_file" or "threecx_file"; `upload` the dump or configuration as text.
    DoorMove(Office& office, const std::string& field, const std::string& upload);
    ~DoorMove();
    DoorMove(const DoorMove&) = delete;
    DoorMove& operator=(const DoorMove&) = delete;

    // The door's answer to move.plan.
    const Pressed& planned() const { return planned_; }
    // The plan's notes, in their order.
    std::vector<std::string> notes() const;
    // Presses move.sound with one recording given by hand: its sound name and the WAV's bytes.
    Pressed give_sound(const std::string& sound_name, const std::string& wav);
    // Presses move.apply; the door's answer.
    Pressed carry_over();
    // The report's entries that were refused, each as "what: said".
    std::vector<std::string> refused() const;
    // The report's entries that were done, each as "what: said".
    std::vector<std::string> done() const;

private:
    nlohmann::json read(const std::string& file) const;
    std::set<std::string> lines_of(const std::string& sql) const;
    Office& office_;
    Pressed planned_;
    bool carried_ = false;
    std::set<std::string> routes_before_;
    std::set<std::string> trunks_before_;
};

}  // namespace quolix::testing::real
