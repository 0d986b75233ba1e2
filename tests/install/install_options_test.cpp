// The install verb's options: how the command line is read, the required ones, the trunk they
// describe and the port Asterisk is given.

#include "install/install_options.hpp"

#include <filesystem>

#include <gtest/gtest.h>

#include "support/scoped_env.hpp"

namespace quolix {
namespace {

// Checks the functions that turn the install command line into settings. A map from option names
// to values links most of them: parsing fills it, the earlier file's answers and absolute paths
// are worked into it, and the trunk, the listen addresses and the public URL are read out of it.
// Most cases are plain values compared with an exact result. The trunk test also depends on the
// process environment, which it changes through a scoped helper, and the path test depends on the
// working directory.
TEST(InstallOptions, ArgumentsBecomeNamesAndValues) {
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        // The whole map is compared, so an option that should not have been stored fails the row
        // just as a missing one does.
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
    // In {"--admin", "--sip-domain", "x"} the word after --admin begins with two dashes, so it is
    // not taken as a value: admin becomes "yes" and the word is read as the next option's name.
    // "-x" and "-" lack the second dash and are taken as values.
    for (const auto& c : cases) EXPECT_EQ(parse_install_options(c.arguments), c.want) << c.name;
}

TEST(InstallOptions, MissingRequiredOptionsAreNamedInOrder) {
    const std::string sip =
        "--sip-domain: the name this PBX answers to. A phone with accounts on two systems cannot tell them apart "
        "without it.";
    const std::string admin = "--admin: who administers this system. Their password is read from stdin.";
    // With both absent the SIP domain comes first, so the operator sees the messages in the same
    // order on every run.
    EXPECT_EQ(missing_install_options({}), (std::vector<std::string>{sip, admin}));
    EXPECT_EQ(missing_install_options({{"admin", "boss"}}), (std::vector<std::string>{sip}));
    // An option given with an empty value counts as present, so only the administrator is reported
    // here.
    EXPECT_EQ(missing_install_options({{"sip-domain", ""}}), (std::vector<std::string>{admin}));
    EXPECT_TRUE(missing_install_options({{"sip-domain", "a"}, {"admin", "b"}}).empty());
}

TEST(InstallOptions, NoneIsNoHttpsDomain) {
    EXPECT_EQ(https_domain_option({}), std::nullopt);
    EXPECT_EQ(https_domain_option({{"https-domain", "none"}}), std::nullopt);
    // The word is compared with its case: "None" is taken as a domain of that name.
    EXPECT_EQ(https_domain_option({{"https-domain", "None"}}), "None");
    EXPECT_EQ(https_domain_option({{"https-domain", "pbx.example"}}), "pbx.example");
}

TEST(InstallOptions, ATrunkNeedsHostUserAndASecret) {
    testing::ScopedEnv env;
    // A secret left in the shell that runs the tests would otherwise make the next expectation
    // fail.
    env.unset("QUOLIX_TRUNK_SECRET");
    const InstallOptions host_and_user = {{"trunk-host", "sip.example"}, {"trunk-user", "u1"}};
    EXPECT_EQ(trunk_options(host_and_user), std::nullopt) << "no secret anywhere";

    InstallOptions given = host_and_user;
    given["trunk-secret"] = "";
    // Without --trunk-name the trunk is called "trunk", and the from-user and the outbound caller
    // stay empty when not given.
    EXPECT_EQ(trunk_options(given), (TrunkOptions{"trunk", "sip.example", "u1", "", "", ""}))
        << "a given secret counts even when empty";

    env.set("QUOLIX_TRUNK_SECRET", "from-the-environment");
    EXPECT_EQ(trunk_options(host_and_user), (TrunkOptions{"trunk", "sip.example", "u1", "from-the-environment", "", ""}));
    given = {{"trunk-host", "h"}, {"trunk-user", "u"}, {"trunk-secret", "s"}, {"trunk-name", "carrier"},
             {"trunk-from-user", "f"}, {"outbound-caller", "+4930123"}};
    // The variable still holds "from-the-environment" at this point, so getting "s" shows which
    // source comes first.
    EXPECT_EQ(trunk_options(given), (TrunkOptions{"carrier", "h", "u", "s", "f", "+4930123"}))
        << "the option wins over the environment";
    // The variable still supplies a secret for this and the next check, so the missing user or
    // host alone is what prevents a trunk.
    EXPECT_EQ(trunk_options({{"trunk-host", "h"}}), std::nullopt) << "no user";
    EXPECT_EQ(trunk_options({{"trunk-user", "u"}}), std::nullopt) << "no host";

    // Option and variable differ here: an empty --trunk-secret is a secret, an empty variable is
    // the same as none.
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
    // Large numbers must not wrap into 16 bits: 65536 would become 0 and 70000 would become 4464,
    // both of which look like valid ports. A single leading plus is allowed, but a blank before or
    // inside the digits rejects the whole text. Zero is in range and is returned as it stands.
    for (const auto& c : cases) EXPECT_EQ(parse_install_port(c.text), c.want) << "'" << c.text << "'";
}

// Where the service listens and reaches the manager follows what the dial plan and Asterisk were
// given.
TEST(InstallOptions, TheServicesAddressesFollowTheOptions) {
    struct Case {
        InstallOptions options;
        std::string http;
        std::string ami;
    } cases[] = {
        {{}, "127.0.0.1:8080", "127.0.0.1:5038"},
        {{{"quolix-url", "http://127.0.0.1:56502"}, {"ami-bind", "127.0.0.3"}}, "127.0.0.1:56502", "127.0.0.3:5038"},
        {{{"quolix-url", "http://localhost:8081/hooks?x=1"}}, "127.0.0.1:8081", "127.0.0.1:5038"},
        {{{"quolix-url", "http://[::1]:8082/"}, {"ami-bind", "::1"}}, "[::1]:8082", "[::1]:5038"},
        {{{"quolix-url", "https://pbx.example:8443"}, {"ami-bind", "0.0.0.0"}}, "127.0.0.1:8080", "127.0.0.1:5038"},
        {{{"quolix-url", "http://pbx.example:8080"}}, "127.0.0.1:8080", "127.0.0.1:5038"},
        {{{"quolix-url", "http://127.0.0.1"}}, "127.0.0.1:8080", "127.0.0.1:5038"},
        {{{"quolix-url", "http://127.0.0.1:56502"}, {"http-addr", "0.0.0.0:9000"}}, "0.0.0.0:9000", "127.0.0.1:5038"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(install_http_addr(c.options), c.http) << install_option_or(c.options, "quolix-url", "(none)");
        EXPECT_EQ(install_ami_addr(c.options), c.ami) << install_option_or(c.options, "ami-bind", "(none)");
    }
}

TEST(InstallOptions, PathsAreMadeAbsoluteExceptNone) {
    const std::string here = std::filesystem::current_path().string();
    // The folder "d" is not created here, so "d/../x.env" has to be shortened without it existing.
    // The admin value contains a slash to show that the option's name, not the look of its value,
    // decides what is a path.
    InstallOptions options = {{"env-file", "d/../x.env"},  {"service-file", "none"},   {"asterisk-config", "/etc/asterisk"},
                              {"asterisk-dropin", "units/a.conf"}, {"wake-token-file", ""}, {"admin", "relative/not-a-path"}};
    make_install_paths_absolute(options);
    EXPECT_EQ(options["env-file"], here + "/x.env");
    EXPECT_EQ(options["service-file"], "none");
    EXPECT_EQ(options["asterisk-config"], "/etc/asterisk");
    EXPECT_EQ(options["asterisk-dropin"], here + "/units/a.conf");
    // Joining an empty value to the working directory would turn "not set" into the path of a
    // folder.
    EXPECT_EQ(options["wake-token-file"], "");
    EXPECT_EQ(options["admin"], "relative/not-a-path");
}

}  // namespace
}  // namespace quolix

namespace quolix {
namespace {

// A later run keeps what the earlier one was told, unless it is told otherwise.
TEST(InstallOptions, TheEarlierFileStandsInForOptionsNotGiven) {
    const std::string earlier =
        "QUOLIX_SIP_DOMAIN=pbx.example\nQUOLIX_ASTERISK_CONFIG=/srv/asterisk\nQUOLIX_HTTP_ADDR=127.0.0.1:8081\n"
        "QUOLIX_DIALPLAN_URL=http://127.0.0.1:8081\nQUOLIX_AMI_BIND=127.0.0.2\nQUOLIX_PUBLIC_URL=https://pbx.example\n"
        "QUOLIX_DB_HOST=db.example\nQUOLIX_DB_PORT=5433\n";
    struct Case {
        const char* name;
        InstallOptions given;
        InstallOptions want;
    } cases[] = {
        {"nothing given takes everything",
         {{"admin", "boss"}},
         {{"admin", "boss"}, {"sip-domain", "pbx.example"}, {"asterisk-config", "/srv/asterisk"},
          {"http-addr", "127.0.0.1:8081"}, {"quolix-url", "http://127.0.0.1:8081"}, {"ami-bind", "127.0.0.2"},
          {"public-url", "https://pbx.example"}, {"db-host", "db.example"}, {"db-port", "5433"}}},
        {"an option given wins, and a new --quolix-url takes no listen address of before",
         {{"sip-domain", "new.example"}, {"quolix-url", "http://127.0.0.1:9000"}, {"db-name", "other"}},
         {{"sip-domain", "new.example"}, {"quolix-url", "http://127.0.0.1:9000"}, {"db-name", "other"},
          {"asterisk-config", "/srv/asterisk"}, {"ami-bind", "127.0.0.2"}, {"public-url", "https://pbx.example"}}},
    };
    for (const auto& c : cases) {
        InstallOptions options = c.given;
        take_earlier_answers(options, earlier);
        EXPECT_EQ(options, c.want) << c.name;
    }
    InstallOptions first_run = {{"admin", "boss"}};
    // An empty text stands for no earlier file and adds nothing to the map.
    take_earlier_answers(first_run, "");
    EXPECT_EQ(first_run, (InstallOptions{{"admin", "boss"}}));
}

TEST(InstallOptions, ThePublicUrlIsGivenOrTheHttpsDomains) {
    EXPECT_EQ(install_public_url({{"public-url", "http://10.0.0.5:8080"}, {"https-domain", "pbx.example"}}),
              "http://10.0.0.5:8080");
    EXPECT_EQ(install_public_url({{"https-domain", "pbx.example"}}), "https://pbx.example");
    EXPECT_EQ(install_public_url({{"https-domain", "none"}}), std::nullopt);
    EXPECT_EQ(install_public_url({}), std::nullopt);
}

}  // namespace
}  // namespace quolix
