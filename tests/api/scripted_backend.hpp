#pragma once
// A backend for the write handlers that answers from a script and records every action it is
// asked to run, so a test can pin the exact arguments. Its reads give the snapshots in order (the
// last one again once the list is used up); its actions give the outcomes in order (done, live and
// without a sentence once the list is used up).

#include <deque>
#include <string>
#include <vector>

#include "api/api_backend.hpp"

namespace quolix::api::testing {

struct RunAction {
    std::string caller;
    std::string action;
    ActionArguments arguments;
    bool operator==(const RunAction&) const = default;
};

class ScriptedBackend final : public ApiBackend {
public:
    Task<Snapshot> read_snapshot(SnapshotReach) override {
        ++reads;
        if (snapshots.empty()) co_return Snapshot{};
        Snapshot next = snapshots.front();
        if (snapshots.size() > 1) snapshots.pop_front();
        co_return next;
    }

    Task<PressResult> apply_action(std::string_view caller, std::string_view action,
                                   const ActionArguments& arguments) override {
        runs.push_back({.caller = std::string(caller), .action = std::string(action), .arguments = arguments});
        if (outcomes.empty()) co_return PressResult{};
        PressResult next = outcomes.front();
        outcomes.pop_front();
        co_return next;
    }

    std::deque<Snapshot> snapshots;
    std::deque<PressResult> outcomes;
    std::vector<RunAction> runs;
    int reads = 0;
};

inline PressResult done_saying(std::string sentence) { return {.sentence = std::move(sentence)}; }
inline PressResult refused_saying(std::string sentence) { return {.sentence = std::move(sentence), .refused = true}; }
inline PressResult stored_not_live(std::string sentence) { return {.sentence = std::move(sentence), .live = false}; }

}  // namespace quolix::api::testing
