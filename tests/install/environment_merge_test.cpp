// A later run of install over the environment file an earlier one left: its own lines put in
// place, every other line kept, and what changed named without a value.

#include "install/environment_merge.hpp"

#include <gtest/gtest.h>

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
        const MergedEnvironment merged = merge_environment(c.earlier, entries);
        EXPECT_EQ(merged.text, c.text) << c.name;
        EXPECT_EQ(merged.changed, c.changed) << c.name;
        EXPECT_EQ(merged.added, c.added) << c.name;
        EXPECT_EQ(merged.kept, c.kept) << c.name;
    }
}

TEST(EnvironmentMerge, ItsAccountNamesVariablesAndNeverAValue) {
    const MergedEnvironment merged = merge_environment("QUOLIX_DB=host=db password=old-secret\nQUOLIX_LANGUAGE=en\n",
                                                       {{"QUOLIX_DB", "host=db password=new-secret"}, {"QUOLIX_X", "1"}});
    const auto lines = describe_environment_change("/etc/quolix/quolix.env", merged, "/etc/quolix/quolix-replaced/quolix.env");
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "  /etc/quolix/quolix.env keeps what install does not write: QUOLIX_LANGUAGE",
                         "  changed in /etc/quolix/quolix.env: QUOLIX_DB",
                         "  added to /etc/quolix/quolix.env: QUOLIX_X",
                         "  the file as it was is kept as /etc/quolix/quolix-replaced/quolix.env",
                     }));
    EXPECT_TRUE(describe_environment_change("/e", merge_environment("", {{"QUOLIX_X", "1"}}), "").empty())
        << "a first run has nothing to account for";
}

}  // namespace
}  // namespace quolix
