#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "3cx_fixture.hpp"

namespace quolix::moving {
namespace {

using namespace test_3cx;

std::string provider(const std::string& name, const std::string& rest) {
    return "<VoipProvider><Name>" + name + "</Name>" + rest + "</VoipProvider>";
}

std::string line(const std::string& number, const std::string& gateway, const std::string& rest = "") {
    return "<ExternalLine><Number>" + number + "</Number><Gateway>" + gateway + "</Gateway>" + rest + "</ExternalLine>";
}

const std::string credentials = "<AuthID>user</AuthID><AuthPassword>secret</AuthPassword>";

Step trunk(const std::string& shown, const std::string& name, const std::string& host, const std::string& user, const std::string& from_user,
           const std::string& caller) {
    return step("trunk " + shown + " at " + host, "trunk.add",
                {{"trunk_name", name}, {"trunk_host", host}, {"trunk_user", user}, {"trunk_secret", "secret"},
                 {"trunk_from_user", from_user}, {"trunk_caller", caller}});
}

TEST(ThreeCxGateways, MakeATrunkOfEveryProviderWithItsFirstLine) {
    const std::string from_auth_id =
        R"(<ArrayOfOutboundParam><OutboundParam ParamName="FromUserPart" ValueName="$AuthID"/></ArrayOfOutboundParam>)";
    const std::string from_other = R"(<ArrayOfOutboundParam><OutboundParam ParamName="Other" ValueName="$AuthID"/>)"
                                   R"(<OutboundParam ParamName="FromUserPart" ValueName="$CallerNum"/></ArrayOfOutboundParam>)";
    const std::string gateways =
        "<Gateways>" + provider("Main Line", "<Host>sip.example.org</Host><ProxyPort>5060</ProxyPort>" + from_auth_id) +
        provider("proxied", "<Host></Host><ProxyHost>proxy.example.org</ProxyHost><ProxyPort>0</ProxyPort>" + from_other) +
        provider("bare", "<Host>bare.example.org</Host><ProxyPort></ProxyPort>") +
        provider("ported", "<Host>ported.example.org</Host><ProxyPort>5080</ProxyPort>") +
        provider("hostless", "<Host/><ProxyHost/>") + provider("lineless", "<Host>h</Host>") +
        "<Gateway><Name>Patton</Name></Gateway><Gateway><Name>Bridge</Name><Internal>True</Internal></Gateway></Gateways>";
    const std::string tenant =
        "<DN>" + line("10000", "Main Line", credentials + "<ExternalNumber>+49 30 1234</ExternalNumber>") +
        line("10001", "Main Line", "<AuthID>second</AuthID><AuthPassword>other</AuthPassword>") +
        line("10002", "proxied", credentials) + line("10003", "bare", credentials + "<ExternalNumber>0301</ExternalNumber>") +
        line("10004", "ported", "<AuthID>user</AuthID><AuthPassword> secret </AuthPassword>") +
        line("10005", "hostless", credentials) + line("10006", "Patton", credentials) + line("10007", "Bridge", credentials) +
        line("10008", "ported", "<AuthID>user</AuthID>") + "</DN>";
    const Plan plan = read_plan(configuration(tenant, gateways));

    EXPECT_EQ(plan.steps, (std::vector<Step>{
                              trunk("Main Line", "main-line", "sip.example.org", "user", "user", "0049301234"),
                              trunk("proxied", "proxied", "proxy.example.org", "user", "", ""),
                              trunk("bare", "bare", "bare.example.org", "user", "", "0301"),
                              trunk("ported", "ported", "ported.example.org:5080", "user", "", ""),
                          }));
    const std::string nothing_rings = " has no numbers that ring anything, and nothing was carried over for it";
    EXPECT_EQ(plan.skipped, (std::vector<std::string>{
                                // The headers the provider wrote otherwise than the From user taken here.
                                "trunk proxied wrote its SIP headers its own way (Other as $AuthID, FromUserPart as "
                                "$CallerNum); here a trunk writes them as Asterisk does, with the username as the From "
                                "user only where the provider took the AuthID there",
                                "trunk hostless has no host, username or secret in the backup, and half a trunk is refused",
                                "trunk lineless has no line with a username and password, and half a trunk is refused",
                                "gateway Patton is a device or another phone system, not a provider, and was not carried over",
                                // 3CX's own gateway, passed over with its lines, is named too.
                                "the internal gateway Bridge is 3CX's own, and neither it nor the lines over it were "
                                "carried over",
                                open_at_all_hours,
                                // Lines over one gateway with nothing to ring are named in one note.
                                "lines 10000, 10001 over Main Line have no numbers that ring anything, and nothing was "
                                "carried over for them",
                                "line 10002 over proxied" + nothing_rings,
                                "line 10003 over bare" + nothing_rings,
                                "lines 10004, 10008 over ported have no numbers that ring anything, and nothing was "
                                "carried over for them",
                                "line 10005 came in over hostless, which was not carried over, and its numbers stay with it",
                                "line 10006 came in over Patton, which was not carried over, and its numbers stay with it",
                                "trunk Main Line is called main-line here: a trunk's name is what the dial plan dials, and it "
                                "takes letters, digits and dashes",
                            }));
}

// A proxy beside the host is noted, since a trunk here has none of its own; a proxy that is the
// host, or that stands in for a missing host, is nothing to note.
TEST(ThreeCxGateways, AProxyBesideTheHostIsNoted) {
    const std::string gateways =
        "<Gateways>" + provider("easy", "<Host>sip.easy.de</Host><ProxyHost>proxy.easy.de</ProxyHost><ProxyPort>5080</ProxyPort>") +
        provider("same", "<Host>sip.same.de</Host><ProxyHost>sip.same.de</ProxyHost>") +
        provider("only", "<ProxyHost>proxy.only.de</ProxyHost>") + "</Gateways>";
    const std::string tenant = "<DN>" + line("1", "easy", credentials) + line("2", "same", credentials) +
                               line("3", "only", credentials) + "</DN>";
    const Plan plan = read_plan(configuration(tenant, gateways));

    EXPECT_EQ(plan.steps, (std::vector<Step>{trunk("easy", "easy", "sip.easy.de:5080", "user", "", ""),
                                             trunk("same", "same", "sip.same.de", "user", "", ""),
                                             trunk("only", "only", "proxy.only.de", "user", "", "")}));
    std::vector<std::string> proxies;
    for (const std::string& note : plan.skipped) {
        if (note.find("proxy") != std::string::npos) proxies.push_back(note);
    }
    EXPECT_EQ(proxies, std::vector<std::string>{
                           "trunk easy went through the proxy proxy.easy.de to its host sip.easy.de; here a trunk has no "
                           "proxy of its own, so it registers and calls at sip.easy.de:5080 directly"});
}

}  // namespace
}  // namespace quolix::moving
