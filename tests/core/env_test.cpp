/*
 * Checks how QUOLIX_ variables are found, first in the text of an environment file, then by the
 * readers that work on the process environment and that file. The parsing tests hand strings
 * straight to parse_env_file and find_env_file_value. The reader tests set or unset process
 * variables through ScopedEnv and point QUOLIX_ENV_FILE at a file in a TempDir, as a variable left
 * set in the process would hide the file's line. For read_env, set but empty is an answer that
 * ends the search, while nullopt means nothing was found.
 */
#include "core/env.hpp"
#include "core/env_file.hpp"

#include <gtest/gtest.h>

#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"

namespace quolix {
namespace {

using testing::ScopedEnv;
using testing::TempDir;

// want keeps a variable set to nothing apart from one that no line sets: QUOLIX_DB= gives an empty
// string, QUOLIX_DB alone gives nullopt.
struct FileCase {
    const char* name;
    const char* text;
    const char* variable;
    std::optional<std::string> want;
};

// The first = ends the name, so host=x port=1 comes back whole, and names are compared whole and
// by case. A later assignment replaces an earlier one even when its value is empty, but a line
// that assigns nothing leaves the earlier value alone.
TEST(EnvFile, LineRules) {
    const FileCase cases[] = {
        {"plain line", "QUOLIX_DB=abc\n", "QUOLIX_DB", "abc"},
        {"blanks around the line and the value", "   QUOLIX_DB =x\n  QUOLIX_DB=  abc  \n", "QUOLIX_DB", "abc"},
        {"blank between name and = is dropped, as the service reads it", "QUOLIX_DB =abc\n", "QUOLIX_DB", "abc"},
        {"last line wins, as the service's unit reads it", "QUOLIX_DB=first\nQUOLIX_DB=second\n", "QUOLIX_DB", "second"},
        {"a later line that sets nothing leaves the last that does",
         "QUOLIX_DB=first\nQUOLIX_DB\n#QUOLIX_DB=y\n;QUOLIX_DB=z\n", "QUOLIX_DB", "first"},
        {"double quotes stripped, several", "QUOLIX_DB=\"\"abc\"\n", "QUOLIX_DB", "abc"},
        {"single quotes taken off, as the service's unit does", "QUOLIX_DB='abc'\n", "QUOLIX_DB", "abc"},
        {"inner quote kept", "QUOLIX_DB=a\"b\n", "QUOLIX_DB", "a\"b"},
        {"further = kept", "QUOLIX_DB=host=x port=1\n", "QUOLIX_DB", "host=x port=1"},
        {"longer name is not the shorter one", "QUOLIX_DB_HOST=h\n", "QUOLIX_DB", std::nullopt},
        {"comment sets nothing", "#QUOLIX_DB=abc\n", "QUOLIX_DB", std::nullopt},
        {"export sets nothing", "export QUOLIX_DB=abc\n", "QUOLIX_DB", std::nullopt},
        {"set but empty", "QUOLIX_DB=earlier\nQUOLIX_DB=\n", "QUOLIX_DB", ""},
        {"carriage returns", "A=1\r\nQUOLIX_DB=abc\r\nB=2\r\n", "QUOLIX_DB", "abc"},
        {"last line without line feed", "A=1\nQUOLIX_DB=abc", "QUOLIX_DB", "abc"},
        {"case matters", "quolix_db=abc\n", "QUOLIX_DB", std::nullopt},
        {"name alone", "QUOLIX_DB\n", "QUOLIX_DB", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(find_env_file_value(c.text, c.variable), c.want) << c.name;
    }
}

// The values systemd 252 (Debian 12) hands the service from these lines, so that a verb reads the
// file to the same values: quotes, backslashes, comments, continuation lines.
TEST(EnvFile, AsTheServicesUnitReadsIt) {
    // Quoting decides what a backslash does. Unquoted it goes and the next character stays, so a\b
    // gives ab; in double quotes it goes before $ but stays before q; in single quotes it stays.
    // At a line end it joins the next line even to a comment, which is how the assignment after
    // the note is lost.
    const FileCase cases[] = {
        {"single quotes", "QUOLIX_BACKUP_TO='/dev/shm/zweit'\n", "QUOLIX_BACKUP_TO", "/dev/shm/zweit"},
        {"single quotes keep blanks and backslashes", "QUOLIX_DB=' a\\b '\n", "QUOLIX_DB", "a\\b"},
        {"single quotes and what follows them", "QUOLIX_DB='a'b\n", "QUOLIX_DB", "ab"},
        {"a quote inside an unquoted value stays", "QUOLIX_DB=a'b'\n", "QUOLIX_DB", "a'b'"},
        {"double quotes take the backslash before $", "QUOLIX_DB=\"a\\$b\"\n", "QUOLIX_DB", "a$b"},
        {"double quotes keep the backslash before another character", "QUOLIX_DB=\"c\\qd\"\n", "QUOLIX_DB", "c\\qd"},
        {"unquoted, a backslash keeps the next character", "QUOLIX_DB=a\\\\b\n", "QUOLIX_DB", "a\\b"},
        {"unquoted, a backslash before a letter goes", "QUOLIX_DB=a\\b\n", "QUOLIX_DB", "ab"},
        {"a backslash at the line end joins the next line", "QUOLIX_DB=x\\\ny\n", "QUOLIX_DB", "xy"},
        {"a comment after a semicolon that opens a quote takes in nothing after it", ";QUOLIX_DB='old\nQUOLIX_DB=abc\n", "QUOLIX_DB", "abc"},
        {"joined over a carriage return and line feed", "QUOLIX_DB=x\\\r\nQUOLIX_X=1\r\n", "QUOLIX_DB", "x"},
        {"a line joined on is not a line of its own", "QUOLIX_A=x\\\nQUOLIX_DB=y\n", "QUOLIX_DB", std::nullopt},
        {"single quotes over two lines", "QUOLIX_DB='a\nb'\n", "QUOLIX_DB", "a\nb"},
        {"blanks inside an unquoted value stay", "  QUOLIX_DB = host=x  port=1  \n", "QUOLIX_DB", "host=x  port=1"},
        {"a # inside a value is no comment", "QUOLIX_DB=p#q\n", "QUOLIX_DB", "p#q"},
        {"a comment ending in a backslash takes the next line", "# note \\\nQUOLIX_DB=2\n", "QUOLIX_DB",
         std::nullopt},
        {"a comment after blanks", "   # QUOLIX_DB=x\n", "QUOLIX_DB", std::nullopt},
        {"a name with a blank inside sets nothing", "export QUOLIX_DB=1\n", "QUOLIX_DB", std::nullopt},
        {"an unclosed quote runs to the end", "QUOLIX_DB='abc\n", "QUOLIX_DB", "abc"},
    };
    // find_env_file_value trims even what quotes kept: ' a\b ' comes out as a\b without its
    // blanks. A carriage return between backslash and line feed keeps the next line apart, so that
    // case gives x alone.
    for (const auto& c : cases) {
        EXPECT_EQ(find_env_file_value(c.text, c.variable), c.want) << c.name;
    }
}

// A value written by env_file_value_text comes back byte for byte through the file's reader,
// whatever it holds: as it stands where that is safe, else quoted. Only what every reader trims (a
// blank or a double quote at either end) cannot come back, and says so.
TEST(EnvFile, AValueWrittenForTheFileReadsBackAsItIs) {
    // written is the text put after the = sign, in one of three forms: bare where the unquoted
    // rules leave the value alone, single quotes where a backslash, a line feed or a blank at the
    // end would be lost, and double quotes where a value that needs quoting holds a single quote
    // itself. In double quotes a backslash goes before each \, $ and backtick.
    struct Case {
        const char* name;
        std::string value;
        std::string written;
        bool reads_back;
    } cases[] = {
        {"plain", "host=db port=5432", "host=db port=5432", true},
        {"empty", "", "", true},
        {"a libpq password with \\ and '",
         "host=db password='Brandt\\\\Sicher\\'26' dbname=quolix",
         "\"host=db password='Brandt\\\\\\\\Sicher\\\\'26' dbname=quolix\"", true},
        {"a backslash alone", "pa\\ss", "'pa\\ss'", true},
        {"$, quotes and a blank inside stand as they are", "a$b\"c d'e", "a$b\"c d'e", true},
        {"$ and a backtick in double quotes", "'a$b`c", "\"'a\\$b\\`c\"", true},
        {"a line feed", "a\nb", "'a\nb'", true},
        {"a # and a ; inside", "p#q;r", "p#q;r", true},
        {"a quote at the start", "'quoted", "\"'quoted\"", true},
        {"a blank at the end", "secret ", "'secret '", false},
        {"a double quote at the end", "secret\"", "secret\"", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(env_file_value_text(c.value), c.written) << c.name;
        // The second assignment shows whether the written text closes itself: an open quote or a
        // backslash at the end would swallow QUOLIX_NEXT and leave one entry, not two.
        const std::string line = "QUOLIX_DB=" + env_file_value_text(c.value) + "\nQUOLIX_NEXT=1\n";
        const std::vector<EnvAssignment> read = parse_env_file(line);
        ASSERT_EQ(read.size(), 2u) << c.name;
        EXPECT_EQ(read[0].value, c.value) << c.name << ": the service's unit gets it";
        EXPECT_EQ(env_file_value_reads_back(c.value), c.reads_back) << c.name;
        // parse_env_file keeps a blank at the end of a quoted value, but this lookup trims it, so
        // only values marked as reading back are asked of it.
        if (c.reads_back) EXPECT_EQ(find_env_file_value(line, "QUOLIX_DB"), c.value) << c.name << ": and the verbs";
    }
}

// An assignment's bytes run from its name to the line end that closes it, continued and quoted
// lines included: what a rewrite of the file replaces whole.
TEST(EnvFile, AnAssignmentKnowsTheBytesItTakes) {
    // The # and ; lines give no entry, which leaves three. An entry's range starts after the
    // indent and stops before the line feed that closes it.
    const std::string text = "# c\n  QUOLIX_DB=host=db \\\n user=quolix\nQUOLIX_X='a\nb'\n;QUOLIX_LANGUAGE=de\nQUOLIX_Y=1";
    const std::vector<EnvAssignment> read = parse_env_file(text);
    ASSERT_EQ(read.size(), 3u);
    EXPECT_EQ(text.substr(read[0].begin, read[0].end - read[0].begin), "QUOLIX_DB=host=db \\\n user=quolix");
    // Two blanks, as the one before the backslash and the one opening the next line both stay;
    // only the backslash and the line feed go.
    EXPECT_EQ(read[0].value, "host=db  user=quolix");
    EXPECT_EQ(text.substr(read[1].begin, read[1].end - read[1].begin), "QUOLIX_X='a\nb'");
    EXPECT_EQ(read[2].name, "QUOLIX_Y");
    EXPECT_EQ(read[2].end, text.size());
    // Text appended to a file that ends open would run into its last line. A line feed closes A=1,
    // but not a line ending in a backslash, nor an unclosed quote.
    EXPECT_FALSE(env_file_ends_open("A=1\n"));
    EXPECT_TRUE(env_file_ends_open("A=1"));
    EXPECT_TRUE(env_file_ends_open("A=1\\\n"));
    EXPECT_TRUE(env_file_ends_open("A='1\n"));
    EXPECT_TRUE(env_file_ends_open("# note \\\n"));
}

// Every reader of the file, the verbs' and the start's list of what is set, takes it by the same
// rules.
TEST(EnvFile, EveryReaderTakesTheSameValues) {
    TempDir dir;
    auto file = dir.write("quolix.env", "QUOLIX_BACKUP_TO='/srv/backups'\n# QUOLIX_LANGUAGE=en\nQUOLIX_SIP_DOMAIN = pbx\n"
                                        "QUOLIX_DB=a\\\nQUOLIX_NOT=1\n");
    ScopedEnv env;
    // read_env asks the process first, so a name left set by the shell that runs the tests would
    // hide the file's line.
    env.set("QUOLIX_ENV_FILE", file.string())
        .unset("QUOLIX_BACKUP_TO")
        .unset("QUOLIX_SIP_DOMAIN")
        .unset("QUOLIX_DB")
        .unset("QUOLIX_NOT")
        .unset("QUOLIX_LANGUAGE");
    EXPECT_EQ(read_env("QUOLIX_BACKUP_TO"), "/srv/backups");
    EXPECT_EQ(read_env("QUOLIX_SIP_DOMAIN"), "pbx");
    EXPECT_EQ(read_env("QUOLIX_DB"), "aQUOLIX_NOT=1");
    EXPECT_EQ(read_env("QUOLIX_LANGUAGE"), std::nullopt);
    std::vector<std::string> in_file;
    // Filtering by in_file leaves out what only the process sets, such as QUOLIX_ENV_FILE; the
    // rest is expected in the order of the file's lines.
    for (const SetVariable& set : set_quolix_variables()) {
        if (set.in_file) in_file.push_back(set.name);
    }
    EXPECT_EQ(in_file, (std::vector<std::string>{"QUOLIX_BACKUP_TO", "QUOLIX_SIP_DOMAIN", "QUOLIX_DB"}));
}

TEST(ReadEnv, ProcessEnvironmentBeforeFileAndSetButEmpty) {
    TempDir dir;
    auto file = dir.write("quolix.env", "QUOLIX_DB=from-file\nQUOLIX_SIP_HOST=\"sip.example\"\n");
    ScopedEnv env;
    env.set("QUOLIX_ENV_FILE", file.string()).unset("QUOLIX_SIP_HOST");

    env.set("QUOLIX_DB", "  \"from-process\"  ");
    EXPECT_EQ(read_env("QUOLIX_DB"), "from-process");
    env.set("QUOLIX_DB", "");
    EXPECT_EQ(read_env("QUOLIX_DB"), "") << "set but empty is never looked up in the file";
    // Neither the default connection string nor the fallback replaces a value that is set but
    // empty.
    EXPECT_EQ(read_db_conninfo(), "");
    EXPECT_EQ(read_env_or("QUOLIX_DB", "fallback"), "");
    env.unset("QUOLIX_DB");
    EXPECT_EQ(read_env("QUOLIX_DB"), "from-file");
    EXPECT_EQ(read_env("QUOLIX_SIP_HOST"), "sip.example");
    EXPECT_EQ(read_env("QUOLIX_NOT_THERE"), std::nullopt);
    EXPECT_EQ(read_env_or("QUOLIX_NOT_THERE", "fallback"), "fallback");
}

TEST(ReadEnv, MissingOrNonUtf8FileCountsAsEmpty) {
    TempDir dir;
    ScopedEnv env;
    env.unset("QUOLIX_DB");
    env.set("QUOLIX_ENV_FILE", (dir.path() / "missing.env").string());
    EXPECT_EQ(read_env("QUOLIX_DB"), std::nullopt);
    EXPECT_EQ(read_db_conninfo(), default_db_conninfo);

    // Bytes that are not UTF-8 drop the whole file: the QUOLIX_DB line before them is plain ASCII,
    // yet it is not found.
    auto bad = dir.write("bad.env", "QUOLIX_DB=abc\nQUOLIX_X=\xff\xfe\n");
    env.set("QUOLIX_ENV_FILE", bad.string());
    EXPECT_EQ(read_env("QUOLIX_DB"), std::nullopt);

    // Empty differs from unset: an unset QUOLIX_ENV_FILE leads to the installed path, an empty one
    // to no file, so tests that want no file set it empty.
    env.set("QUOLIX_ENV_FILE", "");
    EXPECT_EQ(read_env("QUOLIX_DB"), std::nullopt) << "an empty path names no file";
}

// The byte 0xff never occurs in UTF-8. In a process value it alone becomes U+FFFD, and the rest of
// the value stays.
TEST(ReadEnv, ProcessValueThatIsNotUtf8GetsReplacementCharacter) {
    ScopedEnv env;
    env.set("QUOLIX_SIP_HOST", "a\xffz");
    EXPECT_EQ(read_env("QUOLIX_SIP_HOST"), "a\xEF\xBF\xBDz");
}

// Only a number above zero that fits 64 bits counts, with blanks around it and one leading plus
// allowed. The 23-digit value overflows and gives the default 60, not a cut-off number.
TEST(ReadEnv, ProcessNumbers) {
    struct Case {
        const char* value;
        std::uint64_t want;
    } cases[] = {{"0", 60}, {"letters", 60}, {"-5", 60}, {"", 60}, {"+30", 30}, {" 45 ", 45},
                 {"99999999999999999999999", 60}, {"++3", 60}};
    ScopedEnv env;
    for (const auto& c : cases) {
        env.set("QUOLIX_WATCH_EVERY", c.value);
        EXPECT_EQ(read_process_env_number("QUOLIX_WATCH_EVERY", 60), c.want) << c.value;
    }
    TempDir dir;
    env.unset("QUOLIX_WATCH_EVERY").set("QUOLIX_ENV_FILE", dir.write("q.env", "QUOLIX_WATCH_EVERY=5\n").string());
    EXPECT_EQ(read_process_env_number("QUOLIX_WATCH_EVERY", 60), 60u) << "the file is never read";
}

// The first port must lie below the last, and neither may pass 65535, so 12000-12000 and
// 12000-70000 are refused. A refused value gives the default range and a warning on stderr, a
// blank one the default without a warning.
TEST(ReadEnv, RtpPorts) {
    struct Case {
        const char* value;
        RtpPorts want;
        const char* warning;
    } cases[] = {
        {"", {}, nullptr},
        {"   ", {}, nullptr},
        {"12000-13000", {12000, 13000}, nullptr},
        {" +12000 - +13000 ", {12000, 13000}, nullptr},
        {"12000", {}, "WARNING   QUOLIX_RTP_PORTS is written first-last, and this is not: 12000. Asterisk keeps 10000 to 20000"},
        {"13000-12000", {}, "is not a range of ports: 13000-12000"},
        {"12000-12000", {}, "is not a range of ports"},
        {"12000-70000", {}, "is not a range of ports"},
        {"a-b", {}, "is not a range of ports"},
        {"+-20000", {}, "is not a range of ports"},
    };
    ScopedEnv env;
    for (const auto& c : cases) {
        env.set("QUOLIX_RTP_PORTS", c.value);
        ::testing::internal::CaptureStderr();
        RtpPorts got = read_rtp_ports();
        std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(got, c.want) << c.value;
        if (c.warning) {
            EXPECT_NE(err.find(c.warning), std::string::npos) << c.value << ": " << err;
        } else {
            EXPECT_EQ(err, "") << c.value;
        }
    }
    env.unset("QUOLIX_RTP_PORTS").set("QUOLIX_ENV_FILE", "");
    EXPECT_EQ(read_rtp_ports(), RtpPorts{});
}

TEST(ReadEnv, TypedReaders) {
    TempDir dir;
    ScopedEnv env;
    env.set("QUOLIX_ENV_FILE", "");

    // Blanks are trimmed and empty items dropped, so three commas leave two networks, not four.
    env.set("QUOLIX_LOCAL_NETS", " 10.0.0.0/8 ,, 192.168.0.0/16 ,");
    EXPECT_EQ(read_local_nets(), (std::vector<std::string>{"10.0.0.0/8", "192.168.0.0/16"}));
    env.unset("QUOLIX_LOCAL_NETS");
    EXPECT_TRUE(read_local_nets().empty());

    // A blank QUOLIX_DIALPLAN_URL passes the question on to QUOLIX_PUBLIC_URL. That one is taken
    // even when empty, so the built-in address comes only once it is unset.
    env.set("QUOLIX_DIALPLAN_URL", "   ").set("QUOLIX_PUBLIC_URL", "https://pbx.example");
    EXPECT_EQ(read_dialplan_url(), "https://pbx.example");
    env.set("QUOLIX_PUBLIC_URL", "");
    EXPECT_EQ(read_dialplan_url(), "");
    env.unset("QUOLIX_PUBLIC_URL");
    EXPECT_EQ(read_dialplan_url(), "http://127.0.0.1:8080");
    env.set("QUOLIX_DIALPLAN_URL", "http://10.0.0.2:8080");
    EXPECT_EQ(read_dialplan_url(), "http://10.0.0.2:8080");

    // Unlike in read_env, an empty QUOLIX_WAKE_TOKEN does lead on to another source, the token
    // file, whose text is trimmed. A direct value wins over the file, and a missing file gives an
    // empty token.
    auto token_file = dir.write("wake-token", "  from-file\n");
    env.set("QUOLIX_WAKE_TOKEN", "").set("QUOLIX_WAKE_TOKEN_FILE", token_file.string());
    EXPECT_EQ(read_wake_token(), "from-file");
    env.set("QUOLIX_WAKE_TOKEN", "direct");
    EXPECT_EQ(read_wake_token(), "direct");
    env.set("QUOLIX_WAKE_TOKEN", "").set("QUOLIX_WAKE_TOKEN_FILE", (dir.path() / "none").string());
    EXPECT_EQ(read_wake_token(), "");

    // The sources of a backup: the process first, then the environment file, then the defaults.
    // The file is the test's own; the machine's file is never read.
    env.unset("QUOLIX_DB").unset("QUOLIX_RECORDINGS").unset("QUOLIX_VOICEMAIL").unset("QUOLIX_SOUNDS");
    const auto env_file = dir.write("backup.env", "QUOLIX_VOICEMAIL=/srv/voicemail\n");
    env.set("QUOLIX_ENV_FILE", env_file.string()).set("QUOLIX_SOUNDS", "/srv/sounds");
    // The sources are looked up apart, so one result mixes all three origins: sounds from the
    // process, voicemail from the file, db and recordings from the defaults.
    BackupSources sources = read_backup_sources();
    EXPECT_EQ(sources.db, std::string(default_db_conninfo));
    EXPECT_EQ(sources.recordings, "/var/spool/asterisk/monitor");
    EXPECT_EQ(sources.voicemail, "/srv/voicemail");
    EXPECT_EQ(sources.sounds, "/srv/sounds");
    EXPECT_EQ(sources.env_file, env_file.string());

    // Without QUOLIX_ENV_FILE the file is the one the system installs; only its name is asked.
    env.unset("QUOLIX_ENV_FILE");
    EXPECT_EQ(env_file_path(), "/etc/quolix/quolix.env");
}

}  // namespace
}  // namespace quolix
