// What the service's unit lets it write: the folders install names in ReadWritePaths=, and the
// judgement the verbs make from an installed unit and its drop-ins.

#include "install/unit_writing.hpp"

#include <filesystem>

#include <gtest/gtest.h>

#include "core/text.hpp"
#include "install/service_files.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"

namespace quolix {
namespace {

namespace fs = std::filesystem;

// A folder the environment file names outside the unit's own places is named in the unit, written
// so that systemd reads it as one path; folders inside those places add nothing.
TEST(UnitWriting, InstallNamesTheFoldersOfTheEnvironmentFileInTheUnit) {
    const std::string env =
        "QUOLIX_BACKUP_TO='/mnt/zweit platte/quolix'\n"
        "QUOLIX_BACKUPS=/srv/backups/\n"
        "QUOLIX_MOVES=/var/lib/quolix/moves\n"
        "QUOLIX_RECORDINGS=/var/spool/asterisk/monitor\n"
        "QUOLIX_SOUNDS=/srv/backups/sounds\n"
        "QUOLIX_TLS_CACHE=relative/acme\n";
    const std::vector<std::string> folders = folders_outside_the_unit(env, "/etc/asterisk");
    EXPECT_EQ(folders, (std::vector<std::string>{"/mnt/zweit platte/quolix", "/srv/backups"}));
    EXPECT_TRUE(folders_outside_the_unit("QUOLIX_BACKUP_TO=backup@store.example:/srv\n", "/etc/asterisk").empty())
        << "a host is reached over ssh, not written here";

    const auto lines = split(render_service_unit({.program = "/usr/local/bin/quolix",
                                                  .env_file = "/etc/quolix/quolix.env",
                                                  .user = "quolix",
                                                  .more_folders = folders})
                                  .value(),
                             '\n');
    ASSERT_EQ(lines.size(), 38u) << "still 37 lines";
    EXPECT_EQ(lines[33], "ReadWritePaths=/etc/asterisk -/var/spool/asterisk -/var/lib/asterisk -/var/lib/quolix "
                         "\"-/mnt/zweit platte/quolix\" -/srv/backups");
    // The unit install writes reads back, through the reader the verbs judge with, as letting the
    // service write those folders.
    const UnitWriting unit = read_unit_writing({render_service_unit({.program = "/p",
                                                                     .env_file = "/e",
                                                                     .user = "quolix",
                                                                     .more_folders = folders})
                                                    .value()});
    EXPECT_EQ(unit.writable, (std::vector<std::string>{"/etc/asterisk", "/var/spool/asterisk", "/var/lib/asterisk",
                                                       "/var/lib/quolix", "/mnt/zweit platte/quolix", "/srv/backups"}));
    EXPECT_TRUE(unit.strict);
    EXPECT_EQ(unit_path_word("/mnt/100%", IfMissing::pass_over), "-/mnt/100%%");
    EXPECT_EQ(unit_path_word("/mnt/a\nb", IfMissing::pass_over), std::nullopt);
}

// The verbs, run outside the unit, judge a folder as the unit will let the service see it: a
// folder the unit does not name is read only, a drop-in that names it (systemctl edit) lets it
// write, ProtectHome= hides the home folders and PrivateTmp= gives the service a /tmp of its own.
TEST(UnitWriting, TheVerbsJudgeAFolderAsTheUnitLetsTheServiceSeeIt) {
    testing::TempDir dir;
    const std::string unit = render_service_unit({.program = "/p", .env_file = "/e", .user = "quolix"}).value();
    const fs::path unit_file = dir.write("quolix.service", unit);
    testing::ScopedEnv env;
    env.set("QUOLIX_SERVICE_FILE", unit_file.string()).set("QUOLIX_ENV_FILE", (dir.path() / "no.env").string());

    const std::optional<UnitWriting> installed = read_installed_unit_writing();
    ASSERT_TRUE(installed);
    const std::optional<std::string> refused = unit_write_refusal(*installed, "/mnt/zweit", Language::english);
    ASSERT_TRUE(refused);
    EXPECT_EQ(*refused,
              "/mnt/zweit is read only for the service, whatever it is for root: its unit (ProtectSystem=strict) lets "
              "it write only the folders its ReadWritePaths= names. Run quolix install again, which names the folders "
              "of the environment file there, or put ReadWritePaths=-/mnt/zweit under [Service] with systemctl edit "
              "quolix; then systemctl daemon-reload and systemctl restart quolix.");
    for (const char* writable : {"/var/lib/quolix/backups", "/etc/asterisk", "/var/spool/asterisk/monitor/2026"}) {
        EXPECT_EQ(unit_write_refusal(*installed, writable, Language::english), std::nullopt) << writable;
    }
    EXPECT_NE(unit_write_refusal(*installed, "/home/anna/backups", Language::english)->find("ProtectHome="),
              std::string::npos);
    EXPECT_NE(unit_write_refusal(*installed, "/tmp/backups", Language::english)->find("PrivateTmp=yes"),
              std::string::npos);
    EXPECT_NE(unit_write_refusal(*installed, "/var/lib/quolixx", Language::english), std::nullopt)
        << "a name that only begins like a writable folder is another folder";

    dir.write("quolix.service.d/override.conf", "[Service]\nReadWritePaths=-/mnt/zweit\n");
    EXPECT_EQ(unit_write_refusal(*read_installed_unit_writing(), "/mnt/zweit", Language::english), std::nullopt);
    dir.write("quolix.service.d/zz-reset.conf", "[Service]\nReadWritePaths=\n");
    EXPECT_NE(unit_write_refusal(*read_installed_unit_writing(), "/var/lib/quolix", Language::english), std::nullopt)
        << "an empty ReadWritePaths= forgets the earlier ones";

    env.set("QUOLIX_SERVICE_FILE", (dir.path() / "no-such.service").string());
    EXPECT_EQ(read_installed_unit_writing(), std::nullopt) << "without a unit there is nothing to judge by";
}

}  // namespace
}  // namespace quolix
