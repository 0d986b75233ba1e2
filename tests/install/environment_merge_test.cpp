// A later run of install over the environment file an earlier one left: its own lines put in
// place, every other line kept, and what changed named without a value.

#include "install/environment_merge.hpp"

#include <gtest/gtest.h>

#include "core/env.hpp"
#include "install/service_files.hpp"

namespace quolix {
namespace {

TEST(EnvironmentMerge, KeepsEveryLineItDoesNotWriteAndNamesWhatChanged) {
    const EnvironmentEntries entries = {{"QUOLIX_DB", "host=db"}, {"QUOLIX_HTTP_ADDR", "127.0.0.1:8081"},
                                        {"QUOLIX_AMI_SECRET", "s2"}, {"QUOLIX_PUBLIC_URL", "https://pbx.example"}};
    struct Case {
        const char* name;
        std::string earlier;
        std::string text;
        std::vector<std::string> changed;
        std::vector<std::string> added;
        std::vector<std::string> kept;
    } cases[] = {
        {"a first run writes the file whole", "", render_environment_file(entries), {},
         {"QUOLIX_DB", "QUOLIX_HTTP_ADDR", "QUOLIX_AMI_SECRET", "QUOLIX_PUBLIC_URL"}, {}},
        {"lines by hand and comments stay where they stood",
         "# mine\nQUOLIX_DB=host=db\nQUOLIX_LANGUAGE=en\n\nQUOLIX_HTTP_ADDR=127.0.0.1:8080\nQUOLIX_TLS_CERT=/etc/c.pem\n"
         "QUOLIX_AMI_SECRET=s1\nQUOLIX_PUBLIC_URL=https://pbx.example",
         "# mine\nQUOLIX_DB=host=db\nQUOLIX_LANGUAGE=en\n\nQUOLIX_HTTP_ADDR=127.0.0.1:8081\nQUOLIX_TLS_CERT=/etc/c.pem\n"
         "QUOLIX_AMI_SECRET=s2\nQUOLIX_PUBLIC_URL=https://pbx.example\n",
         {"QUOLIX_HTTP_ADDR", "QUOLIX_AMI_SECRET"}, {}, {"QUOLIX_LANGUAGE", "QUOLIX_TLS_CERT"}},
        {"a quoted or padded value the service reads the same is no change; a second line of a key goes",
         "QUOLIX_DB=\"host=db\"\n  QUOLIX_HTTP_ADDR=127.0.0.1:8081  \nQUOLIX_DB=host=other\n",
         "QUOLIX_DB=host=db\nQUOLIX_HTTP_ADDR=127.0.0.1:8081\nQUOLIX_AMI_SECRET=s2\nQUOLIX_PUBLIC_URL=https://pbx.example\n",
         {}, {"QUOLIX_AMI_SECRET", "QUOLIX_PUBLIC_URL"}, {}},
        {"a commented-out line is no line of install's",
         "#QUOLIX_HTTP_ADDR=0.0.0.0:80\nQUOLIX_BACKUP_TO=backup@store.example:/srv\nQUOLIX_BACKUP_TO=again\n",
         "#QUOLIX_HTTP_ADDR=0.0.0.0:80\nQUOLIX_BACKUP_TO=backup@store.example:/srv\nQUOLIX_BACKUP_TO=again\n"
         "QUOLIX_DB=host=db\nQUOLIX_HTTP_ADDR=127.0.0.1:8081\nQUOLIX_AMI_SECRET=s2\nQUOLIX_PUBLIC_URL=https://pbx.example\n",
         {}, {"QUOLIX_DB", "QUOLIX_HTTP_ADDR", "QUOLIX_AMI_SECRET", "QUOLIX_PUBLIC_URL"}, {"QUOLIX_BACKUP_TO"}},
    };
    for (const auto& c : cases) {
        const Result<MergedEnvironment> result = merge_environment(c.earlier, entries);
        ASSERT_TRUE(result) << c.name << ": " << result.error().text();
        const MergedEnvironment& merged = *result;
        EXPECT_EQ(merged.text, c.text) << c.name;
        EXPECT_EQ(merged.changed, c.changed) << c.name;
        EXPECT_EQ(merged.added, c.added) << c.name;
        EXPECT_EQ(merged.kept, c.kept) << c.name;
    }
}

// The earlier file is taken as its reader takes it, assignment by assignment: a value continued
// over two lines is one assignment and is replaced whole, a comment is no variable, and what install
// adds never lands inside a value the file leaves open. The new text, read back, gives every value
// as install meant it.
TEST(EnvironmentMerge, TakesTheEarlierFileAsWholeAssignments) {
    const std::string password_db = "host=db user=quolix password='Brandt\\\\Sicher\\'26' dbname=quolix";
    const EnvironmentEntries entries = {{"QUOLIX_DB", password_db}, {"QUOLIX_HTTP_ADDR", "127.0.0.1:8080"}};
    const std::string db_line = "QUOLIX_DB=\"host=db user=quolix password='Brandt\\\\\\\\Sicher\\\\'26' dbname=quolix\"\n";
    struct Case {
        const char* name;
        std::string earlier;
        std::string text;
        std::vector<std::string> kept;
    } cases[] = {
        {"a QUOLIX_DB continued over two lines is replaced whole, leaving no stray variable",
         "QUOLIX_DB=host=db \\\n  user=quolix password=old\nQUOLIX_LANGUAGE=en\n",
         db_line + "QUOLIX_LANGUAGE=en\nQUOLIX_HTTP_ADDR=127.0.0.1:8080\n", {"QUOLIX_LANGUAGE"}},
        {"a line systemd reads as a comment is kept and named nowhere",
         ";QUOLIX_LANGUAGE=de\n# QUOLIX_BACKUP_TO=/mnt\nQUOLIX_HTTP_ADDR=127.0.0.1:8081\n",
         ";QUOLIX_LANGUAGE=de\n# QUOLIX_BACKUP_TO=/mnt\nQUOLIX_HTTP_ADDR=127.0.0.1:8080\n" + db_line, {}},
        {"a commented-out line that opens a quote takes in nothing after it",
         ";QUOLIX_BACKUP_TO='/mnt/alt\nQUOLIX_HTTP_ADDR=127.0.0.1:8081\n",
         ";QUOLIX_BACKUP_TO='/mnt/alt\nQUOLIX_HTTP_ADDR=127.0.0.1:8080\n" + db_line, {}},
        {"a last line ending in a backslash does not take in what install adds",
         "QUOLIX_LANGUAGE=de\\", "QUOLIX_LANGUAGE=de\\\n\n" + db_line + "QUOLIX_HTTP_ADDR=127.0.0.1:8080\n",
         {"QUOLIX_LANGUAGE"}},
        {"a quote left open at the end is closed where the file ends",
         "QUOLIX_BACKUP_TO='/mnt/zweit", "QUOLIX_BACKUP_TO='/mnt/zweit'\n" + db_line + "QUOLIX_HTTP_ADDR=127.0.0.1:8080\n",
         {"QUOLIX_BACKUP_TO"}},
        {"a comment ending in a backslash is ended before what install adds",
         "QUOLIX_HTTP_ADDR=x\n# a note \\", "QUOLIX_HTTP_ADDR=127.0.0.1:8080\n# a note \\\n\n" + db_line, {}},
    };
    for (const auto& c : cases) {
        const Result<MergedEnvironment> merged = merge_environment(c.earlier, entries);
        ASSERT_TRUE(merged) << c.name << ": " << merged.error().text();
        EXPECT_EQ(merged->text, c.text) << c.name;
        EXPECT_EQ(merged->kept, c.kept) << c.name;
        EXPECT_EQ(find_env_file_value(merged->text, "QUOLIX_DB"), password_db) << c.name;
        EXPECT_EQ(find_env_file_value(merged->text, "QUOLIX_HTTP_ADDR"), "127.0.0.1:8080") << c.name;
    }
}

// A value the service would read otherwise (its blanks or double quotes at an end taken off) is
// refused before anything is written, naming the variable and never the value.
TEST(EnvironmentMerge, RefusesAValueThatWouldNotReadBack) {
    for (const std::string earlier : {"", "QUOLIX_LANGUAGE=en\n"}) {
        const Result<MergedEnvironment> merged =
            merge_environment(earlier, {{"QUOLIX_DB", "host=db"}, {"QUOLIX_DB_PASSWORD", " secret-with-a-blank"}});
        ASSERT_FALSE(merged);
        EXPECT_NE(merged.error().text().find("QUOLIX_DB_PASSWORD"), std::string::npos) << merged.error().text();
        EXPECT_EQ(merged.error().text().find("secret-with-a-blank"), std::string::npos) << merged.error().text();
    }
}

// The new text is read back before it is taken. Were a file's open end left open, what install adds
// would be read into its last value or comment: the merge refuses that text, changing nothing. Closed
// as the merge closes it, the same file merges.
TEST(EnvironmentMerge, RefusesATextThatWouldNotReadBackAsWritten) {
    const EnvironmentEntries entries = {{"QUOLIX_DB", "host=db"}, {"QUOLIX_HTTP_ADDR", "127.0.0.1:8080"}};
    const EnvironmentClosing left_open = [](std::string_view text) { return std::string(text); };
    for (const std::string earlier :
         {"QUOLIX_BACKUP_TO='/mnt/zweit", "QUOLIX_LANGUAGE=de\\", "QUOLIX_LANGUAGE=de", "# a note \\"}) {
        const Result<MergedEnvironment> refused = merge_environment(earlier, entries, left_open);
        ASSERT_FALSE(refused) << earlier << " merged into:\n" << refused->text;
        EXPECT_EQ(refused.error().text(),
                  "the environment file with install's lines in it would not read back as they were written: what the "
                  "file leaves open at its end (a quote, a backslash) could not be closed. Close it in the file, then "
                  "run install again. Nothing was changed")
            << earlier;
        const Result<MergedEnvironment> merged = merge_environment(earlier, entries);
        ASSERT_TRUE(merged) << earlier << ": " << merged.error().text();
        EXPECT_EQ(find_env_file_value(merged->text, "QUOLIX_DB"), "host=db") << earlier;
    }
}

TEST(EnvironmentMerge, ItsAccountNamesVariablesAndNeverAValue) {
    const MergedEnvironment merged = *merge_environment("QUOLIX_DB=host=db password=old-secret\nQUOLIX_LANGUAGE=en\n",
                                                        {{"QUOLIX_DB", "host=db password=new-secret"}, {"QUOLIX_X", "1"}});
    const auto lines = describe_environment_change("/etc/quolix/quolix.env", merged, "/etc/quolix/quolix-replaced/quolix.env");
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "  /etc/quolix/quolix.env keeps what install does not write: QUOLIX_LANGUAGE",
                         "  changed in /etc/quolix/quolix.env: QUOLIX_DB",
                         "  added to /etc/quolix/quolix.env: QUOLIX_X",
                         "  the file as it was is kept as /etc/quolix/quolix-replaced/quolix.env",
                     }));
    EXPECT_TRUE(describe_environment_change("/e", *merge_environment("", {{"QUOLIX_X", "1"}}), "").empty())
        << "a first run has nothing to account for";
}

}  // namespace
}  // namespace quolix
