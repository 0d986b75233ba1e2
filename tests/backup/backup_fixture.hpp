#pragma once
// A machine to back up and a machine to restore onto: each a database of its own in the test
// cluster and recordings, voicemail and sounds directories and an environment file in a folder
// of its own.

#include <sys/stat.h>

#include <csignal>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "backup/psql.hpp"
#include "core/child_process.hpp"
#include "core/env.hpp"
#include "support/temp_dir.hpp"
#include "support/test_database.hpp"

namespace quolix::testing {

struct Machine {
    explicit Machine(Schema schema, Login login = Login::cluster) : database(schema, login) {
        // A load feeds psql as the program does, which ignores SIGPIPE: a psql that stops at an
        // error leaves the rest of its input unread, and the write fails instead of ending the test.
        ::signal(SIGPIPE, SIG_IGN);
    }

    BackupSources sources() const {
        return {.db = database.conninfo(),
                .recordings = (folder.path() / "recordings").string(),
                .voicemail = (folder.path() / "voicemail").string(),
                .sounds = (folder.path() / "sounds").string(),
                .env_file = (folder.path() / "quolix.env").string()};
    }

    TestDatabase database;
    TempDir folder;
};

inline unsigned mode_of(const std::filesystem::path& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) return 0;
    return info.st_mode & 07777;
}

// Every path below the directory, relative to it, sorted, with "/" behind directories.
inline std::vector<std::string> tree_of(const std::filesystem::path& directory) {
    std::vector<std::string> paths;
    std::error_code error;
    for (std::filesystem::recursive_directory_iterator it(directory, error), end; !error && it != end;
         it.increment(error)) {
        std::string relative = std::filesystem::relative(it->path(), directory).string();
        paths.push_back(it->is_directory() ? relative + "/" : relative);
    }
    std::sort(paths.begin(), paths.end());
    return paths;
}

// What pg_dump writes for a database that carries every migration and nothing else, as the SQL of
// an archive holds it: made once per test binary.
inline const std::string& migrated_dump() {
    static const std::string dump = [] {
        TestDatabase database(Schema::migrated);
        Result<ToolLogin> login = split_login(database.conninfo());
        if (!login) throw std::runtime_error(login.error().text());
        Result<ChildOutcome> dumped = run_child(tool_run("pg_dump", {"--no-owner", "--no-privileges"}, *login));
        if (!dumped || !dumped->succeeded) throw std::runtime_error("pg_dump failed");
        return dumped->out;
    }();
    return dump;
}

// Standard output while `work` runs: the progress lines go there.
template <class F>
std::string printed_by(F work) {
    ::testing::internal::CaptureStdout();
    work();
    return ::testing::internal::GetCapturedStdout();
}

}  // namespace quolix::testing
