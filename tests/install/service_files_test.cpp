// The environment file and the service unit the install verb leaves behind.

#include "install/service_files.hpp"

#include <sys/stat.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "core/text.hpp"
#include "support/temp_dir.hpp"

namespace quolix {
namespace {

namespace fs = std::filesystem;
using testing::read_file;

// Checks the environment file, which holds the service's secrets, and the systemd unit that points
// to it. For both, rendering the text is separate from writing it: the text is compared exactly or
// line by line, while the writers work in temporary folders where contents, permissions, links and
// failures can be examined. The remaining tests cover the warning about a program the unit's own
// protections would hide, and the path the running program reports for itself.
TEST(EnvironmentFile, EntriesFollowTheTwoCommentLinesAsTheyStand) {
    // A value is written without quotes even when it holds a blank and another equals sign, and an
    // empty value still gets its line.
    EXPECT_EQ(render_environment_file({{"QUOLIX_DB", "host=db port=5432"}, {"QUOLIX_SIP_DOMAIN", ""}}),
              "# Written by `quolix install`. Secrets in here were generated, not chosen.\n"
              "# Readable by the service and nobody else \xE2\x80\x94 chmod 600.\n"
              "QUOLIX_DB=host=db port=5432\n"
              "QUOLIX_SIP_DOMAIN=\n");
}

TEST(EnvironmentFile, IsNeverReadableByOthersAndReplacesWhatWasThere) {
    testing::TempDir dir;
    // The old text is longer than the new one, so writing over it without cutting it off would
    // leave a tail behind.
    const auto path = dir.write("etc/quolix/quolix.env", "HAND_WRITTEN=a line that must go\nand a longer tail\n");
    // Starting at 0644 makes the later check for 0600 fail if the old file's mode were kept.
    fs::permissions(path, fs::perms(0644));
    ASSERT_TRUE(write_environment_file(path, "A=1\n"));
    EXPECT_EQ(read_file(path), "A=1\n");
    EXPECT_EQ(fs::status(path).permissions(), fs::perms(0600));

    const auto fresh = dir.path() / "new/folders/quolix.env";
    // A umask of 0 takes no permission bits away, so 0600 must come from the writer itself. The
    // umask belongs to the whole process, so it is put back before the ASSERT, which could leave
    // the test early.
    const mode_t before = ::umask(0);
    Status written = write_environment_file(fresh, "B=2\n");
    ::umask(before);
    ASSERT_TRUE(written) << written.error().text();
    EXPECT_EQ(fs::status(fresh).permissions(), fs::perms(0600)) << "created narrow, whatever the umask";

    // A link at the name is replaced by the file itself; what it pointed at is left alone.
    const auto elsewhere = dir.write("elsewhere/shadow", "root:hash\n");
    fs::permissions(elsewhere, fs::perms(0640));
    const auto linked = dir.path() / "linked.env";
    fs::create_symlink(elsewhere, linked);
    ASSERT_TRUE(write_environment_file(linked, "D=4\n"));
    EXPECT_FALSE(fs::is_symlink(linked));
    EXPECT_EQ(read_file(linked), "D=4\n");
    EXPECT_EQ(read_file(elsewhere), "root:hash\n");
    // A chmod that followed the link would have narrowed this file to 0600.
    EXPECT_EQ(fs::status(elsewhere).permissions(), fs::perms(0640));

    // A regular file stands where a folder is needed, so the path cannot be made. The error has to
    // name that file, which is what the operator must move.
    const auto under_a_file = dir.path() / "etc/quolix/quolix.env/inside.env";
    Status refused = write_environment_file(under_a_file, "C=3\n");
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().text().find((dir.path() / "etc/quolix/quolix.env").string()), std::string::npos)
        << refused.error().text();
}

// The secrets never go through a link into a file somebody else chose: the link is replaced.
TEST(EnvironmentFile, ReplacesALinkInsteadOfWritingThroughIt) {
    testing::TempDir dir;
    const auto elsewhere = dir.write("elsewhere.txt", "not the service's\n");
    fs::permissions(elsewhere, fs::perms(0644));
    const auto path = dir.path() / "quolix.env";
    fs::create_symlink(elsewhere, path);
    ASSERT_TRUE(write_environment_file(path, "A=1\n"));
    // symlink_status looks at the name itself; status would follow a link and describe its target.
    EXPECT_FALSE(fs::is_symlink(fs::symlink_status(path)));
    EXPECT_EQ(read_file(path), "A=1\n");
    EXPECT_EQ(read_file(elsewhere), "not the service's\n");
    EXPECT_EQ(fs::status(elsewhere).permissions(), fs::perms(0644));
    // The two are elsewhere.txt and quolix.env; a leftover temporary file would make a third.
    EXPECT_EQ(testing::files_in(dir.path()).size(), 2u) << "no new file is left beside it";
}

TEST(ServiceUnit, HasItsThirtySevenLinesWithTheValuesPutIn) {
    const std::string unit =
        render_service_unit({.program = "/usr/bin/quolix", .env_file = "/etc/quolix/quolix.env", .user = "quolix"})
            .value();
    const auto lines = split(unit, '\n');
    // The text ends in a line feed, so splitting it yields one empty part after the 37 lines.
    ASSERT_EQ(lines.size(), 38u) << "37 lines, each ended by a line feed";
    EXPECT_EQ(lines.back(), "");
    EXPECT_EQ(lines[0], "[Unit]");
    EXPECT_EQ(lines[7], "User=quolix");
    EXPECT_EQ(lines[8], "EnvironmentFile=/etc/quolix/quolix.env");
    EXPECT_EQ(lines[9], "ExecStart=/usr/bin/quolix");
    // This capability lets a user other than root bind ports below 1024.
    EXPECT_EQ(lines[17], "AmbientCapabilities=CAP_NET_BIND_SERVICE");
    // A leading "-" tells systemd to pass over a path that does not exist. /etc/asterisk has none,
    // so the unit does not start without that folder.
    EXPECT_EQ(lines[33], "ReadWritePaths=/etc/asterisk -/var/spool/asterisk -/var/lib/asterisk -/var/lib/quolix");
    EXPECT_EQ(lines[36], "WantedBy=multi-user.target");

    // An environment file and an Asterisk folder of their own: the service is told the file it is
    // started with, and may write the folder it writes Asterisk's files into.
    const auto elsewhere = split(render_service_unit({.program = "/usr/bin/quolix",
                                                      .env_file = "/srv/pbx/quolix.env",
                                                      .user = "quolix",
                                                      .asterisk_config = "/srv/pbx/asterisk"})
                                      .value(),
                                 '\n');
    // The added Environment= line at index 9 moves what follows down by one: ExecStart= from 9 to
    // 10 and ReadWritePaths= from 33 to 34.
    ASSERT_EQ(elsewhere.size(), 39u);
    EXPECT_EQ(elsewhere[8], "EnvironmentFile=/srv/pbx/quolix.env");
    EXPECT_EQ(elsewhere[9], "Environment=QUOLIX_ENV_FILE=/srv/pbx/quolix.env");
    EXPECT_EQ(elsewhere[10], "ExecStart=/usr/bin/quolix");
    EXPECT_EQ(elsewhere[34], "ReadWritePaths=/srv/pbx/asterisk -/var/spool/asterisk -/var/lib/asterisk -/var/lib/quolix");
}

TEST(ServiceUnit, IsWrittenNotWrittenOrNotAskedFor) {
    testing::TempDir dir;
    const auto path = dir.path() / "etc/systemd/system/quolix.service";
    const ServiceUnit unit{.program = "/p", .env_file = "/e", .user = "u"};
    EXPECT_EQ(write_service_unit(path, unit).value(), ServiceUnitOutcome::written);
    EXPECT_EQ(read_file(path), render_service_unit(unit).value());

    // The parent is a regular file, so the unit cannot be written. That is reported as an outcome
    // and not as an error, which is why value() can be called on it.
    const auto blocked = dir.write("a-file", "") / "quolix.service";
    EXPECT_EQ(write_service_unit(blocked, unit).value(), ServiceUnitOutcome::not_written);

    // "none" is a relative name, so if it were wrongly taken as a path the file would land in the
    // working directory. Moving into the temporary folder keeps such a file there, where the next
    // check looks for it.
    const auto before = fs::current_path();
    fs::current_path(dir.path());
    EXPECT_EQ(write_service_unit("none", unit).value(), ServiceUnitOutcome::not_asked);
    EXPECT_FALSE(fs::exists(dir.path() / "none"));
    fs::current_path(before);
}

TEST(ServiceUnit, SaysWhenItsOwnProtectionsHideTheProgram) {
    // A null hidden_by means that no warning is expected. "/homework" shares its first letters
    // with "/home", so the comparison has to stop at a folder's end.
    struct Case {
        const char* program;
        const char* hidden_by;
    } cases[] = {
        {"/root/quolix/build/src/quolix", "ProtectHome=yes hides /root"},
        {"/home/anna/quolix", "ProtectHome=yes hides /home"},
        {"/run/user/1000/quolix", "ProtectHome=yes hides /run/user"},
        {"/tmp/quolix", "PrivateTmp=yes hides /tmp"},
        {"/var/tmp/build/quolix", "PrivateTmp=yes hides /var/tmp"},
        {"/usr/local/bin/quolix", nullptr},
        {"/opt/quolix/quolix", nullptr},
        {"/homework/quolix", nullptr},
    };
    for (const auto& c : cases) {
        const std::optional<std::string> warning = hidden_program_warning(c.program);
        if (c.hidden_by == nullptr) {
            // The message after << is evaluated only when the check fails, so an empty warning is
            // not dereferenced.
            EXPECT_FALSE(warning) << c.program << ": " << *warning;
            continue;
        }
        ASSERT_TRUE(warning) << c.program;
        EXPECT_TRUE(warning->starts_with(std::string("the service unit starts ") + c.program)) << *warning;
        EXPECT_NE(warning->find(c.hidden_by), std::string::npos) << *warning;
    }
}

TEST(ServiceUnit, NamesTheRunningProgram) {
    // The running program here is the test binary, so the path must name a file that exists now.
    const std::string program = own_program_path();
    EXPECT_TRUE(fs::path(program).is_absolute()) << program;
    EXPECT_TRUE(fs::exists(program)) << program;
}

}  // namespace
}  // namespace quolix
