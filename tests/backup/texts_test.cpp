// The small readers of the archive side: manifest fields, version order, database names,
// member paths, directories refused for a restore, SQL and CSV texts, and the login split.

#include <algorithm>

#include <gtest/gtest.h>

#include "backup/manifest.hpp"
#include "backup/member_paths.hpp"
#include "backup/psql.hpp"
#include "backup/restricted_dump.hpp"

namespace quolix {
namespace {

TEST(ManifestTexts, FieldsAreFoundByTheirFirstWord) {
    struct Case {
        const char* manifest;
        const char* key;
        std::optional<std::string> want;
    };
    const Case cases[] = {
        {"quolix 1.2.3\ndate 2026-09-17T08:05:09Z\n", "quolix", "1.2.3"},
        {"quolix 1.2.3\ndate 2026-09-17T08:05:09Z\n", "date", "2026-09-17T08:05:09Z"},
        {"quolix 1.2.3\r\ndate x\r\n", "quolix", "1.2.3"},
        {"quolix   padded  \n", "quolix", "padded"},
        {"quolix    \ndate x\n", "quolix", std::nullopt},
        {"quolix\n", "quolix", std::nullopt},
        {"quolixx 9\nquolix 1\n", "quolix", "1"},
        {"quolix \nquolix 2\n", "quolix", std::nullopt},  // the first match decides, even when blank
        {"date x\n", "quolix", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(manifest_field(c.manifest, c.key), c.want) << c.manifest << " / " << c.key;
}

TEST(ManifestTexts, VersionsCompareNumberByNumber) {
    struct Case {
        const char* a;
        const char* b;
        bool newer;
    };
    const Case cases[] = {
        {"0.0.20260917.309", "0.0.20260917.308", true},
        {"0.0.20260917.308", "0.0.20260917.309", false},
        {"0.0.20260917.308", "0.0.20260917.308", false},
        {"1.2.0", "1.2", true},
        {"1.2", "1.2.0", false},
        {"0.0.20260917.308.1", "0.0.20260917.308", true},
        {"1.x", "1.0", false},
        {"1.0", "1.x", false},
        {"+2.0", "1.9", true},
        {" 2 .0", "1.9", true},
        {"10.0", "9.0", true},
        {"", "0", false},
    };
    for (const Case& c : cases) EXPECT_EQ(is_newer_archive_version(c.a, c.b), c.newer) << c.a << " vs " << c.b;
}

TEST(ManifestTexts, DatabaseNamesOfConnectionTexts) {
    struct Case {
        const char* conninfo;
        const char* want;
    };
    const Case cases[] = {
        {"host=127.0.0.1 dbname=telephony user=q", "telephony"},
        {"host=x\tdbname=tabbed", "tabbed"},
        {"dbname=postgres host=x dbname=telephony", "telephony"},
        {"postgres://q:pw@db.example:5432/telephony?sslmode=require", "telephony"},
        {"postgresql://db/telephony", "telephony"},
        {"postgres://db", ""},
        {"host=127.0.0.1 user=q", "QUOLIX_DB points at"},
    };
    for (const Case& c : cases) EXPECT_EQ(database_name(c.conninfo), c.want) << c.conninfo;
}

TEST(MemberPaths, OnlyPlainPathsBelowATreeHaveAPlace) {
    struct Case {
        const char* path;
        std::optional<std::pair<std::string, std::string>> want;
    };
    const Case cases[] = {
        {"recordings/2026/a.wav", std::pair<std::string, std::string>{"recordings", "2026/a.wav"}},
        {"voicemail/default/", std::pair<std::string, std::string>{"voicemail", "default"}},
        {"sounds/x.wav", std::pair<std::string, std::string>{"sounds", "x.wav"}},
        {"recordings", std::nullopt},
        {"recordings/", std::nullopt},
        {"recordings/../etc/passwd", std::nullopt},
        {"recordings/./a.wav", std::nullopt},
        {"recordings//a.wav", std::nullopt},
        {"/recordings/a.wav", std::nullopt},
        {"./recordings/a.wav", std::nullopt},
        {"../recordings/a.wav", std::nullopt},
        {"manifest.txt", std::nullopt},
        {"quolix.env", std::nullopt},
        {"elsewhere/a.wav", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        auto place = tree_place(c.path);
        ASSERT_EQ(place.has_value(), c.want.has_value()) << c.path;
        if (place) {
            EXPECT_EQ(place->tree, c.want->first) << c.path;
            EXPECT_EQ(place->rest, c.want->second) << c.path;
        }
    }
}

TEST(MemberPaths, DirectoriesThatCannotBeRestoredInto) {
    struct Case {
        std::vector<std::string> directories;
        std::optional<std::string> refusal;
    };
    const Case cases[] = {
        {{"/srv/rec", "/srv/vm", "/srv/snd"}, std::nullopt},
        {{"/srv/rec", "/srv/recordings", "/srv/snd"}, std::nullopt},
        {{"rec", "/srv/vm", "/srv/snd"}, "rec cannot be restored into: it must be an absolute path other than /"},
        {{"/srv/rec", "/", "/srv/snd"}, "/ cannot be restored into: it must be an absolute path other than /"},
        {{"/srv/rec", "/srv/vm", "/srv/rec/sounds"}, "/srv/rec/sounds lies inside /srv/rec, so restoring one would empty the other"},
        {{"/srv/rec/", "/srv/vm", "/srv/rec/x/../sounds"},
         "/srv/rec/x/../sounds lies inside /srv/rec/, so restoring one would empty the other"},
        {{"/srv/same", "/srv/same", "/srv/snd"}, "/srv/same lies inside /srv/same, so restoring one would empty the other"},
    };
    for (const Case& c : cases) EXPECT_EQ(refuse_restore_directories(c.directories), c.refusal) << c.directories[0];
}

TEST(PsqlTexts, SqlQuoteDoublesQuotesOnly) {
    EXPECT_EQ(sql_quote("it's"), "'it''s'");
    EXPECT_EQ(sql_quote("a\nb\\c"), "'a\nb\\c'");
    EXPECT_EQ(sql_quote(""), "''");
}

TEST(PsqlTexts, CsvRowsAsPsqlWritesThem) {
    using Rows = std::vector<std::vector<std::string>>;
    EXPECT_EQ(parse_csv("a,b\n"), (Rows{{"a", "b"}}));
    EXPECT_EQ(parse_csv("k, lead\n"), (Rows{{"k", " lead"}}));
    EXPECT_EQ(parse_csv("k,\"x\nmail_host=y\"\nz,\"q\"\"r,s\"\n"), (Rows{{"k", "x\nmail_host=y"}, {"z", "q\"r,s"}}));
    EXPECT_EQ(parse_csv("k,\n"), (Rows{{"k", ""}}));
    EXPECT_EQ(parse_csv("a,b\r\nc,d"), (Rows{{"a", "b"}, {"c", "d"}}));
    EXPECT_EQ(parse_csv(""), Rows{});
}

TEST(PsqlTexts, ThePasswordLeavesTheConnectionText) {
    auto keyed = split_login("host=127.0.0.1 port=5 user=q password='pa ss\\'w' dbname=d");
    ASSERT_TRUE(keyed) << keyed.error().text();
    EXPECT_EQ(keyed->password, "pa ss'w");
    EXPECT_EQ(keyed->conninfo.find("pa ss"), std::string::npos);
    EXPECT_NE(keyed->conninfo.find("dbname='d'"), std::string::npos);
    EXPECT_NE(keyed->conninfo.find("port='5'"), std::string::npos);

    auto url = split_login("postgresql://q:secret@db.example:5432/telephony?sslmode=disable");
    ASSERT_TRUE(url) << url.error().text();
    EXPECT_EQ(url->password, "secret");
    EXPECT_EQ(url->conninfo.find("secret"), std::string::npos);
    EXPECT_NE(url->conninfo.find("dbname='telephony'"), std::string::npos);

    ChildRun run = tool_run("psql", {"-c", "SELECT 1"}, *keyed);
    for (const std::string& argument : run.arguments) EXPECT_EQ(argument.find("pa ss"), std::string::npos);
    EXPECT_EQ(run.environment, (std::vector<std::pair<std::string, std::string>>{{"PGPASSWORD", "pa ss'w"}}));

    auto none = split_login("host=x dbname=d");
    ASSERT_TRUE(none);
    EXPECT_TRUE(tool_run("pg_dump", {}, *none).environment.empty());

    EXPECT_FALSE(split_login("host=x password"));
}

TEST(RestrictedDumpTexts, TheDumpsOwnRestrictLinesGoOutsideCopyData) {
    const std::string dump =
        "--\n\\restrict ABC\nSET x = 1;\nCOPY public.t (a) FROM stdin;\n\\restrict data\n\\unrestrict data\n\\.\n"
        "SELECT 1;\n\\unrestrict ABC\n\\restricted\nlast";
    const std::string want =
        "--\n\nSET x = 1;\nCOPY public.t (a) FROM stdin;\n\\restrict data\n\\unrestrict data\n\\.\nSELECT 1;\n"
        "\n\\restricted\nlast\n\\unrestrict K3y\n";
    // However the dump arrives in pieces, psql reads the same lines.
    for (std::size_t piece : {std::size_t(1), std::size_t(3), std::size_t(7), dump.size()}) {
        RestrictedDump restricted("K3y");
        std::string fed;
        for (std::size_t at = 0; at < dump.size(); at += piece) fed += restricted.feed(dump.substr(at, piece));
        fed += restricted.finish();
        EXPECT_EQ(fed, want) << "pieces of " << piece;
    }
    EXPECT_EQ(RestrictedDump("K3y").opening("DROP x;"), "\\restrict K3y\nDROP x;\n");
}

// A line longer than the filter holds goes on as it comes, in COPY data and outside it, and a
// restrict line that long is still left blank; the lines around it are filtered as ever.
TEST(RestrictedDumpTexts, ALongLineGoesOnAsItComes) {
    const std::string long_value(3 * RestrictedDump::held_line_room, 'v');
    struct Case {
        const char* name;
        std::string dump;
        std::string want;
        bool passes = true;  // the long line goes on; a restrict line is dropped instead
    };
    const Case cases[] = {
        {"a row of COPY data", "COPY public.t (a) FROM stdin;\n" + long_value + "\n\\.\n\\restrict X\n",
         "COPY public.t (a) FROM stdin;\n" + long_value + "\n\\.\n\n\\unrestrict K3y\n"},
        {"a line of SQL", "SELECT '" + long_value + "';\n\\restrict X\n", "SELECT '" + long_value + "';\n\n\\unrestrict K3y\n"},
        {"a restrict line", "\\restrict " + long_value + "\nSELECT 1;\n", "\nSELECT 1;\n\\unrestrict K3y\n", false},
        {"the last line, without its end", "SELECT 1;\n" + long_value, "SELECT 1;\n" + long_value + "\n\\unrestrict K3y\n"},
    };
    constexpr std::size_t piece = 64 * 1024;
    for (const Case& c : cases) {
        RestrictedDump restricted("K3y");
        std::string fed;
        std::size_t most_behind = 0;  // the most of the dump fed and not given out yet
        for (std::size_t at = 0; at < c.dump.size(); at += piece) {
            fed += restricted.feed(c.dump.substr(at, piece));
            most_behind = std::max(most_behind, std::min(at + piece, c.dump.size()) - std::min(fed.size(), at + piece));
        }
        fed += restricted.finish();
        EXPECT_TRUE(fed == c.want) << c.name << ": " << fed.size() << " bytes against " << c.want.size();
        if (c.passes) EXPECT_LE(most_behind, RestrictedDump::held_line_room + piece) << c.name;
    }
}

}  // namespace
}  // namespace quolix
