// Every value install writes into the service's unit reads back, as systemd reads it, as the value
// that was meant: a path with a blank stays one path, and systemd's own check of the unit finds
// nothing to say. A path without anything special is written as it stands.

#include "install/unit_syntax.hpp"

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/child_process.hpp"
#include "core/text.hpp"
#include "install/service_files.hpp"
#include "install/unit_writing.hpp"
#include "support/temp_dir.hpp"

namespace quolix {
namespace {

namespace fs = std::filesystem;

// The line of the unit's text that begins with `key`, or the empty text.
std::string line_of(const std::string& text, std::string_view key) {
    for (const std::string& line : split(text, '\n')) {
        if (line.starts_with(key)) return line;
    }
    return {};
}

TEST(UnitSyntax, APathWithABlankIsWrittenSoThatSystemdReadsItBackWhole) {
    const ServiceUnit unit{.program = "/opt/my tools/quolix",
                           .env_file = "/srv/my pbx/quolix.env",
                           .user = "quolix",
                           .asterisk_config = "/srv/my pbx/asterisk"};
    const Result<std::string> text = render_service_unit(unit);
    ASSERT_TRUE(text) << text.error().text();
    EXPECT_EQ(line_of(*text, "EnvironmentFile="), "EnvironmentFile=/srv/my pbx/quolix.env")
        << "EnvironmentFile= takes the whole value, quotes and all";
    EXPECT_EQ(line_of(*text, "Environment="), "Environment=\"QUOLIX_ENV_FILE=/srv/my pbx/quolix.env\"");
    EXPECT_EQ(line_of(*text, "ExecStart="), "ExecStart=\"/opt/my tools/quolix\"");
    EXPECT_TRUE(line_of(*text, "ReadWritePaths=").starts_with("ReadWritePaths=\"/srv/my pbx/asterisk\" "));
    EXPECT_EQ(unit_reads_back(*text, unit), std::nullopt);

    // The drop-in for Asterisk's unit names the odbc.ini beside that folder the same way.
    const Result<std::string> dropin = render_asterisk_odbc_dropin("/srv/my pbx/asterisk/odbc.ini");
    ASSERT_TRUE(dropin) << dropin.error().text();
    EXPECT_EQ(line_of(*dropin, "Environment="), "Environment=\"ODBCINI=/srv/my pbx/asterisk/odbc.ini\"");
}

// What systemd reads otherwise is written so that it reads back as it is: blanks, quotes, a
// backslash, a "%" (a specifier), a "$". The reader is systemd's grammar. The program may hold no
// quote or backslash: systemd refuses to start one whose path does.
TEST(UnitSyntax, EveryValueReadsBackAsItWasMeant) {
    const char* const paths[] = {
        "/srv/pbx/quolix.env",     "/srv/my pbx/quolix.env", "/srv/it's/quolix.env", "/srv/\"quoted\"/quolix.env",
        "/srv/back\\slash/q.env",  "/srv/100%/quolix.env",   "/srv/$HOME/quolix.env", "/srv/zweite Platte äöü/q.env",
        "/srv/tab\there/q.env",  // a tab is a control character: refused below
    };
    for (const char* path : paths) {
        SCOPED_TRACE(path);
        const std::string value(path);
        const std::string program = "/opt/my tools/100%/$HOME/quolix";
        const std::string asterisk = value + ".d";
        // The unit's values are views: the texts they name live beside it.
        const ServiceUnit unit{.program = program, .env_file = value, .user = "quolix", .asterisk_config = asterisk,
                               .more_folders = {value + ".more"}};
        const Result<std::string> text = render_service_unit(unit);
        if (value.find('\t') != std::string::npos) {
            ASSERT_FALSE(text);
            EXPECT_TRUE(text.error().text().starts_with("the service unit cannot give ")) << text.error().text();
            continue;
        }
        ASSERT_TRUE(text) << text.error().text();
        EXPECT_EQ(unit_reads_back(*text, unit), std::nullopt) << *text;
        // The verbs' reader of what the unit lets the service write reads it the same.
        const UnitWriting writing = read_unit_writing({*text});
        EXPECT_EQ(writing.writable.front(), value + ".d");
        EXPECT_EQ(writing.writable.back(), value + ".more");
    }
}

// A value systemd cannot be given back is refused by the setting and the value, before anything
// is written; the plain unit of every day is written as it always was.
TEST(UnitSyntax, AValueSystemdWouldReadOtherwiseIsRefusedByName) {
    struct Case {
        const char* name;
        ServiceUnit unit;
        const char* error;
    } cases[] = {
        {"a line end in the environment file", {.program = "/p", .env_file = "/e\nX=1", .user = "quolix"},
         "the service unit cannot give EnvironmentFile= \"/e\\nX=1\""},
        {"a blank at the end of the environment file", {.program = "/p", .env_file = "/e ", .user = "quolix"},
         "the service unit cannot give EnvironmentFile= \"/e \""},
        {"a backslash at the end, which joins the next line", {.program = "/p", .env_file = "/e\\", .user = "quolix"},
         "the service unit cannot give EnvironmentFile= /e\\"},
        {"a user with a blank", {.program = "/p", .env_file = "/e", .user = "quo lix"},
         "the service unit cannot give User= quo lix"},
        {"an escape in the program", {.program = "/p\x1b[2J", .env_file = "/e", .user = "quolix"},
         "the service unit cannot give ExecStart= \"/p\\x1b[2J\""},
        {"a quote in the program", {.program = "/opt/it's/quolix", .env_file = "/e", .user = "quolix"},
         "the service unit cannot give ExecStart= /opt/it's/quolix"},
        {"a line end in a folder", {.program = "/p", .env_file = "/e", .user = "quolix", .more_folders = {"/m\nn"}},
         "the service unit cannot give ReadWritePaths= \"/m\\nn\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Result<std::string> text = render_service_unit(c.unit);
        ASSERT_FALSE(text);
        EXPECT_TRUE(text.error().text().starts_with(c.error)) << text.error().text();
    }
    EXPECT_FALSE(render_asterisk_odbc_dropin("/etc/asterisk\n/odbc.ini"));

    const Result<std::string> plain =
        render_service_unit({.program = "/usr/local/bin/quolix", .env_file = "/srv/pbx/quolix.env", .user = "quolix"});
    ASSERT_TRUE(plain);
    EXPECT_EQ(line_of(*plain, "Environment="), "Environment=QUOLIX_ENV_FILE=/srv/pbx/quolix.env");
    EXPECT_EQ(line_of(*plain, "ExecStart="), "ExecStart=/usr/local/bin/quolix");
}

// The unit on the disk is read back as install checks the environment file: one another program
// changed meanwhile is said, naming what systemd would read.
TEST(UnitSyntax, AUnitThatDoesNotReadBackAsMeantIsSaid) {
    const ServiceUnit unit{.program = "/opt/q/quolix", .env_file = "/srv/my pbx/quolix.env", .user = "quolix"};
    std::string text = render_service_unit(unit).value();
    EXPECT_EQ(unit_reads_back(text, unit), std::nullopt);
    text = replace_all(text, "Environment=\"QUOLIX_ENV_FILE=/srv/my pbx/quolix.env\"",
                       "Environment=QUOLIX_ENV_FILE=/srv/my pbx/quolix.env");
    EXPECT_EQ(unit_reads_back(text, unit),
              "Environment= as \"QUOLIX_ENV_FILE=/srv/my\" \"pbx/quolix.env\", not \"QUOLIX_ENV_FILE=/srv/my pbx/quolix.env\"");
}

// systemd's own check of a unit written for an environment file and a program whose paths hold a
// blank: nothing to say, where the unquoted assignment made it say "Invalid environment assignment,
// ignoring". A unit of plain paths is checked alike.
TEST(UnitSyntax, SystemdAnalyzeVerifiesAUnitWrittenForAPathWithABlank) {
    if (!run_child({.program = "systemd-analyze", .arguments = {"--version"}, .errors = ChildErrors::discard})) {
        GTEST_SKIP() << "systemd-analyze is not on this machine (scripts/setup installs it with systemd)";
    }
    testing::TempDir dir;
    const fs::path program = dir.write("my tools/quolix", "#!/bin/sh\nexit 0\n");
    fs::permissions(program, fs::perms(0755));
    for (const char* folder : {"my pbx", "pbx", "it's \"100%\" $HOME"}) {
        SCOPED_TRACE(folder);
        const fs::path home = dir.path() / folder;
        const fs::path env_file = dir.write((fs::path(folder) / "quolix.env").string(), "QUOLIX_LANGUAGE=en\n");
        fs::create_directories(home / "asterisk");
        const fs::path unit_file = home / "quolix.service";
        const std::string program_text = program.string(), env_text = env_file.string();
        const std::string asterisk_text = (home / "asterisk").string();
        const Result<ServiceUnitOutcome> written = write_service_unit(
            unit_file,
            {.program = program_text, .env_file = env_text, .user = "root", .asterisk_config = asterisk_text});
        ASSERT_TRUE(written) << written.error().text();
        ASSERT_EQ(*written, ServiceUnitOutcome::written);

        const Result<ChildOutcome> checked =
            run_child({.program = "systemd-analyze", .arguments = {"verify", "--man=no", unit_file.string()}});
        ASSERT_TRUE(checked) << checked.error().text();
        EXPECT_TRUE(checked->succeeded) << checked->err;
        EXPECT_EQ(checked->err.find("Invalid environment assignment"), std::string::npos) << checked->err;
        EXPECT_EQ(checked->err.find(unit_file.string()), std::string::npos)
            << "systemd says nothing about a line of the unit: " << checked->err;
    }
}

}  // namespace
}  // namespace quolix
