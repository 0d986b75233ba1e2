#pragma once
// The pending move of another telephone system's installation as the screens show it: the plan
// read from it, the recordings given by hand, and the report once it was carried over. Reading it
// from the moves directory sits behind MoveSource.

#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

namespace quolix {

// One step of a plan: an action of decide with its arguments and the text shown for it.
struct Step {
    std::string what;
    std::string action;
    nlohmann::json arguments;
    bool operator==(const Step&) const = default;
};

// A recording that a plan needs, and where it lies in the old system.
struct PlanSound {
    std::string name;
    std::string path;
    bool operator==(const PlanSound&) const = default;
};

// What adding recordings to a plan knows of its sounds so far: for each sound name, the name of
// the recording stored under it. It only saves looking through every sound again, so it takes
// no part in comparing plans.
struct PlanSoundIndex {
    std::unordered_map<std::string, std::string> by_sound_name;
    std::size_t indexed = 0;  // how many of the plan's sounds, from the first, are in the map
    bool operator==(const PlanSoundIndex&) const { return true; }
};

// The plan of a move: actions of decide in the order they are to be pressed, the recordings they
// need, and notes on what did not come over as it was.
struct Plan {
    std::vector<Step> steps;
    std::vector<PlanSound> sounds;
    std::vector<std::string> skipped;  // notes on what was left behind or changed, and why
    std::optional<std::string> any_hour_schedule;  // the all-day schedule once a step made it
    PlanSoundIndex sound_index;
    // The export held more than an office has, and the plan stops where that was reached.
    bool cut = false;
    // The old system had routes out, so the plan is judged for the emergency numbers once it is
    // fitted. Not kept with the plan.
    bool dials_out = false;
    bool operator==(const Plan&) const = default;
};

struct ReportEntry {
    std::string what;
    std::string said;
    bool operator==(const ReportEntry&) const = default;
};

struct MoveReport {
    std::vector<ReportEntry> done;
    std::vector<ReportEntry> refused;
    bool operator==(const MoveReport&) const = default;
};

struct Move {
    std::string system;  // "3cx" or "freepbx"
    std::string source;  // the kept upload's file name
    Plan plan;
    std::vector<std::string> sounds;  // the sound names of the recordings given by hand
    std::optional<MoveReport> report;
    bool operator==(const Move&) const = default;
};

// Reads the pending move from the moves directory; none when there is none or it cannot be read.
// Makes blocking file calls. The moving-over subsystem has the one that reads the directory.
class MoveSource {
public:
    virtual ~MoveSource() = default;
    virtual std::optional<Move> load_move(const std::string& moves_directory) = 0;
};

}  // namespace quolix
