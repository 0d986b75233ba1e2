#pragma once
// A migrated database behind a shared state, with the directories and environment variables the
// snapshot reads pointed at a folder of the test's own, and a way to load one snapshot.

#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "snapshot/load_snapshot.hpp"
#include "support/run_task.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"
#include "support/test_state.hpp"

namespace quolix::testing {

class SnapshotTest : public ::testing::Test {
protected:
    SnapshotTest() {
        env_.set("QUOLIX_ENV_FILE", (folder_.path() / "quolix.env").string())
            .set("QUOLIX_BACKUPS", (folder_.path() / "backups").string())
            .unset("QUOLIX_BACKUP_TO")
            .unset("QUOLIX_BACKUP_KEY")
            .unset("QUOLIX_BACKUP_COMMAND")
            .unset("QUOLIX_STANDBY_EVERY")
            .unset("QUOLIX_BACKUP_EVERY");
        t_.state->sounds = (folder_.path() / "sounds").string();
        t_.state->voicemail = (folder_.path() / "spool").string();
        t_.state->moves = (folder_.path() / "moves").string();
    }

    AppState& state() { return *t_.state; }
    void execute(const std::string& sql) { t_.database.execute(sql); }

    Snapshot load(SnapshotArea area = SnapshotArea::other, nlohmann::json arguments = nlohmann::json::object(),
                  std::optional<std::string> user_name = std::nullopt,
                  SnapshotSources sources = service_snapshot_sources()) {
        std::optional<Snapshot> loaded;
        run_task([&]() -> Task<> {
            loaded.emplace(co_await load_snapshot(*t_.state, area, std::move(arguments), std::move(user_name),
                                                  std::move(sources)));
        });
        return std::move(*loaded);
    }

    TempDir folder_;
    ScopedEnv env_;
    TestState t_;
};

}  // namespace quolix::testing
