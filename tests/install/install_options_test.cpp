// The install verb's options: how the command line is read, the required ones, the trunk they
// describe and the port Asterisk is given.

#include "install/install_options.hpp"

#include <gtest/gtest.h>

#include "support/scoped_env.hpp"

namespace quolix {
namespace {

TEST(InstallOptions, ArgumentsBecomeNamesAndValues) {
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        InstallOptions want;
    } cases[] = {
        {"name and value", {"--sip-domain", "pbx.example", "--admin", "boss"},
         {{"sip-domain", "pbx.example"}, {"admin", "boss"}}},
        {"--admin last is yes", {"--sip-domain", "pbx.example", "--admin"}, {{"sip-domain", "pbx.example"}, {"admin", "yes"}}},
        {"--admin followed by an option is yes", {"--admin", "--sip-domain", "x"}, {{"admin", "yes"}, {"sip-domain", "x"}}},
        {"a value with one dash is taken", {"--trunk-user", "-x"}, {{"trunk-user", "-x"}}},
        {"a lone dash is taken", {"--trunk-user", "-"}, {{"trunk-user", "-"}}},
        {"a lone -- names the empty option", {"--", "value"}, {{"", "value"}}},
        {"two dashes alone at the end", {"--"}, {{"", "yes"}}},
        {"the later of two wins", {"--admin", "anna", "--admin", "bert"}, {{"admin", "bert"}}},
        {"loose words are passed over", {"stray", "--admin", "boss", "words"}, {{"admin", "boss"}}},
        {"a single dash names nothing", {"-admin", "boss"}, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_install_options(c.arguments), c.want) << c.name;
}

TEST(InstallOptions, MissingRequiredOptionsAreNamedInOrder) {
    const std::string sip =
        "--sip-domain: the name this PBX answers to. A phone with accounts on two systems cannot tell them apart "
        "without it.";
    const std::string admin = "--admin: who administers this system. Their password is read from stdin.";
    EXPECT_EQ(missing_install_options({}), (std::vector<std::string>{sip, admin}));
    EXPECT_EQ(missing_install_options({{"admin", "boss"}}), (std::vector<std::string>{sip}));
    EXPECT_EQ(missing_install_options({{"sip-domain", ""}}), (std::vector<std::string>{admin}));
    EXPECT_TRUE(missing_install_options({{"sip-domain", "a"}, {"admin", "b"}}).empty());
}

TEST(InstallOptions, NoneIsNoHttpsDomain) {
    EXPECT_EQ(https_domain_option({}), std::nullopt);
    EXPECT_EQ(https_domain_option({{"https-domain", "none"}}), std::nullopt);
    EXPECT_EQ(https_domain_option({{"https-domain", "None"}}), "None");
    EXPECT_EQ(https_domain_option({{"https-domain", "pbx.example"}}), "pbx.example");
}

TEST(InstallOptions, ATrunkNeedsHostUserAndASecret) {
    testing::ScopedEnv env;
    env.unset("QUOLIX_TRUNK_SECRET");
    const InstallOptions host_and_user = {{"trunk-host", "sip.example"}, {"trunk-user", "u1"}};
    EXPECT_EQ(trunk_options(host_and_user), std::nullopt) << "no secret anywhere";

    InstallOptions given = host_and_user;
    given["trunk-secret"] = "";
    EXPECT_EQ(trunk_options(given), (TrunkOptions{"trunk", "sip.example", "u1", "", "", ""}))
        << "a given secret counts even when empty";

    env.set("QUOLIX_TRUNK_SECRET", "from-the-environment");
    EXPECT_EQ(trunk_options(host_and_user), (TrunkOptions{"trunk", "sip.example", "u1", "from-the-environment", "", ""}));
    given = {{"trunk-host", "h"}, {"trunk-user", "u"}, {"trunk-secret", "s"}, {"trunk-name", "carrier"},
             {"trunk-from-user", "f"}, {"outbound-caller", "+4930123"}};
    EXPECT_EQ(trunk_options(given), (TrunkOptions{"carrier", "h", "u", "s", "f", "+4930123"}))
        << "the option wins over the environment";
    EXPECT_EQ(trunk_options({{"trunk-host", "h"}}), std::nullopt) << "no user";
    EXPECT_EQ(trunk_options({{"trunk-user", "u"}}), std::nullopt) << "no host";

    env.set("QUOLIX_TRUNK_SECRET", "");
    EXPECT_EQ(trunk_options(host_and_user), std::nullopt) << "an empty variable is no secret";
}

TEST(InstallOptions, PortsOutsideTheRangeGiveTheDefault) {
    struct Case {
        const char* text;
        std::uint16_t want;
    } cases[] = {
        {"5433", 5433}, {"+5433", 5433}, {"0", 0}, {"65535", 65535}, {"70000", 5432}, {"65536", 5432},
        {"-1", 5432}, {"abc", 5432}, {"", 5432}, {"+", 5432}, {"-", 5432}, {" 5433", 5432}, {"54 33", 5432},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_install_port(c.text), c.want) << "'" << c.text << "'";
}

}  // namespace
}  // namespace quolix
