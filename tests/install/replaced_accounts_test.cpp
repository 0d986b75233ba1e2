// The manager users and endpoints of an Asterisk set up by hand, named before install replaces
// their files.

#include "install/replaced_accounts.hpp"

#include <gtest/gtest.h>

#include "support/temp_dir.hpp"

namespace quolix {
namespace {

// Checks how accounts are found in an existing Asterisk configuration and how their loss is
// announced. The section reader is tried on texts in memory; the folder search then runs on real
// files in a temporary directory, and its result goes on to the function that words the messages.
TEST(ReplacedAccounts, SectionsOfATypeWithTheirTemplates) {
    const std::string pjsip =
        "; phones of the office\n"
        "[transport-udp]\ntype=transport\n"
        "[phone](!)\ntype = endpoint ; every phone\ncontext=office\n"
        "[100](phone)\nauth=100\n"
        "[100](phone)\ncallerid=again\n"
        "[101]\nType=Endpoint\n"
        "[101]\ntype=auth\n"
        "[provider](!,phone)\n"
        "[carrier](provider)\n"
        "[102](other-template)\n"
        "[103];type=endpoint\n";
    const std::string manager = "[general]\nenabled = yes\n[admin]\nsecret = x\n[panel](!)\n[monitor](panel)\n";
    struct Case {
        const char* name;
        std::string text;
        std::string type;
        std::vector<std::string> want;
    } cases[] = {
        {"endpoints, by their own type or their templates', once each", pjsip, "endpoint", {"100", "101", "carrier"}},
        {"auths", pjsip, "auth", {"101"}},
        {"every section but general and the templates", manager, "", {"admin", "monitor"}},
        {"nothing in an empty file", "", "", {}},
    };
    // "carrier" is an endpoint two steps up: it uses provider, which uses phone, which sets the
    // type. "102" names a template that is not in the text, and the type of "103" stands behind a
    // semicolon, so neither is listed. "Type=Endpoint" shows that case does not matter.
    for (const auto& c : cases) EXPECT_EQ(conf_sections_of_type(c.text, c.type), c.want) << c.name;
}

TEST(ReplacedAccounts, OnlyFilesQuolixDidNotWriteAreRead) {
    testing::TempDir dir;
    dir.write("manager.conf", "[general]\n[admin]\nsecret = x\n");
    // The first line marks this file as quolix's own, so 200 must not appear among the endpoints
    // below.
    dir.write("pjsip.conf", "; Written by quolix. Changes here are overwritten.\n[200]\ntype=endpoint\n");
    // A wizard section has no type=endpoint of its own but still counts as an endpoint.
    dir.write("pjsip_wizard.conf", "[301]\ntype = wizard\naccepts_registrations = yes\n");
    const ReplacedAccounts accounts = find_replaced_accounts(dir.path());
    EXPECT_EQ(accounts.manager_users, std::vector<std::string>{"admin"});
    EXPECT_EQ(accounts.endpoints, std::vector<std::string>{"301"});
    const auto lines = describe_replaced_accounts(dir.path(), accounts);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(lines[0].starts_with("the manager users of the earlier " + (dir.path() / "manager.conf").string() +
                                     ", admin, are gone at Asterisk's restart"))
        << lines[0];
    EXPECT_TRUE(lines[1].starts_with("the phones and trunks of the earlier pjsip files, 301, stop registering")) << lines[1];
    // No accounts give no lines, not a sentence with an empty list in it.
    EXPECT_TRUE(describe_replaced_accounts(dir.path(), {}).empty());
}

}  // namespace
}  // namespace quolix
