#include "core/command_line.hpp"

#include <gtest/gtest.h>

namespace quolix {
namespace {

struct Case {
    const char* name;
    std::vector<std::string> args;  // without argument 0
    Verb want;
    std::string target = "";
    std::vector<std::string> arguments = {};
    bool admin = false;
};

TEST(CommandLine, DispatchTable) {
    const Case cases[] = {
        {"nothing serves", {}, Verb::serve},
        {"version", {"version"}, Verb::version},
        {"--version with more words", {"--version", "extra"}, Verb::version},
        {"Version with a capital is no verb", {"Version"}, Verb::usage_error},
        {"unlock address without address", {"user", "unlock", "--address"}, Verb::unlock_address_usage},
        {"unlock address ignores extra words", {"user", "unlock", "--address", "10.0.0.1", "more"}, Verb::unlock_address, "10.0.0.1"},
        {"unlock a name", {"user", "unlock", "anna"}, Verb::unlock_name, "anna"},
        {"user add", {"user", "add", "anna"}, Verb::user_add, "anna"},
        {"user add --admin is the name", {"user", "add", "--admin"}, Verb::user_add, "--admin", {}, true},
        {"user add with --admin", {"user", "add", "anna", "--admin"}, Verb::user_add, "anna", {}, true},
        {"--admin first is no verb", {"--admin", "user", "add", "anna"}, Verb::usage_error},
        {"user add without a name", {"user", "add"}, Verb::missing_word, std::string(missing_user_add)},
        {"user list is no verb", {"user", "list", "x"}, Verb::usage_error},
        {"openapi", {"openapi"}, Verb::openapi},
        {"install hands on its words", {"install", "--yes"}, Verb::install, "", {"--yes"}},
        {"sweep", {"sweep"}, Verb::sweep},
        {"pair without a name", {"pair"}, Verb::missing_word, std::string(missing_pair_name)},
        {"pair with two names takes the first", {"pair", "anna", "bert"}, Verb::pair, "anna"},
        {"plugin with scopes", {"plugin", "crm", "read", "act"}, Verb::plugin, "crm", {"read", "act"}},
        {"plugin without a name", {"plugin"}, Verb::missing_word, std::string(missing_plugin_name)},
        {"config write", {"config", "write", "/tmp/x"}, Verb::config_write, "/tmp/x"},
        {"config without write", {"config", "read", "/tmp/x"}, Verb::missing_word, std::string(missing_config_write)},
        {"config write without directory", {"config", "write"}, Verb::missing_word, std::string(missing_config_directory)},
        {"backup without an archive", {"backup"}, Verb::backup},
        {"backup with a word", {"backup", "now"}, Verb::backup, "", {"now"}},
        {"restore without an archive", {"restore"}, Verb::restore},
        {"restore --yes", {"restore", "--yes"}, Verb::restore, "", {"--yes"}},
        {"takeover alone", {"takeover"}, Verb::takeover},
        {"serve", {"serve"}, Verb::serve},
        {"serve with more words", {"serve", "now"}, Verb::usage_error},
        {"help", {"help"}, Verb::help},
        {"--help", {"--help"}, Verb::help},
        {"-h", {"-h"}, Verb::help},
        {"an unknown verb", {"frobnicate"}, Verb::usage_error},
        {"an empty word", {""}, Verb::usage_error},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"/usr/bin/quolix"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        Command got = choose_command(args);
        EXPECT_EQ(got.verb, c.want) << c.name;
        EXPECT_EQ(got.target, c.target) << c.name;
        EXPECT_EQ(got.arguments, c.arguments) << c.name;
        EXPECT_EQ(got.admin, c.admin) << c.name;
    }
}

TEST(CommandLine, AdminFlagLooksAtEveryArgumentIncludingTheProgram) {
    EXPECT_TRUE(has_admin_flag({"--admin"}));
    EXPECT_TRUE(has_admin_flag({"quolix", "x", "--admin", "y"}));
    EXPECT_FALSE(has_admin_flag({"quolix", "--admin=yes", "--ADMIN", "-admin"}));
}

TEST(CommandLine, TheArchiveIsTheFirstArgumentThatIsNoFlag) {
    using Args = std::vector<std::string>;
    EXPECT_EQ(first_plain_argument(Args{"--yes", "a.tar.gz", "b.tar.gz"}), "a.tar.gz");
    EXPECT_EQ(first_plain_argument(Args{"--send", "-", "a.tar.gz"}), "-");
    EXPECT_EQ(first_plain_argument(Args{"--yes", "--away"}), std::nullopt);
    EXPECT_EQ(first_plain_argument(Args{"-x"}), "-x");
    EXPECT_EQ(first_plain_argument(Args{""}), "");
}

}  // namespace
}  // namespace quolix
