// An extension added through the door is there for its phone right after the answer: the phone
// registers, shows as there, and the next call to it rings it, also in an office of 3,000
// extensions, where a reload of the SIP module would take seconds: Asterisk is asked to follow the
// one new endpoint instead. An account that may not ask so gets the reload, and the service says
// why. One removed takes no reload of the SIP module: Asterisk reads every endpoint from the
// database as it is asked for, and finds a removed one no more.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include <fmt/format.h>

#include "real_asterisk/office.hpp"
#include "real_asterisk/outside_call.hpp"

namespace quolix::testing::real {
namespace {

constexpr const char* sip_module_reloaded = "Reloading module 'res_pjsip.so'";

// 3,000 extensions besides the staff, put straight into the database and taken up by Asterisk
// with one apply; gone again, with another, when the case ends.
class ThreeThousandExtensions {
public:
    explicit ThreeThousandExtensions(Office& office) : office_(office) {
        // Taking up 3,000 endpoints at once sends Asterisk's own event queues thousands of events;
        // on a loaded machine one passes its high-water mark and Asterisk says so of its backlog.
        office_.forgive("taskprocessor.c: Taskprocessor '");
        office_.database().execute(
            "INSERT INTO endpoints (extension, display_name, secret) SELECT (40000 + i)::text, 'Viele ' || i, "
            "'Secret-' || i || '-of-many' FROM generate_series(1, 3000) AS i");
        taken_up_ = office_.press("routing.apply", nlohmann::json::object()).applied;
    }
    ~ThreeThousandExtensions() {
        office_.database().execute("DELETE FROM endpoints WHERE extension::int BETWEEN 40001 AND 43000");
        office_.press("routing.apply", nlohmann::json::object());
    }
    ThreeThousandExtensions(const ThreeThousandExtensions&) = delete;
    ThreeThousandExtensions& operator=(const ThreeThousandExtensions&) = delete;

    bool taken_up() const { return taken_up_; }

private:
    Office& office_;
    bool taken_up_ = false;
};

// Whether `phone` rings when `number` is called from inside, the call ended again after.
::testing::AssertionResult rings_when_called(Office& office, Phone& phone, const std::string& number) {
    const std::size_t rang = phone.log_size();
    const std::size_t steps = office.steps_mark();
    call_from_inside(office, number);
    auto heard = phone.log_shows("Incoming call", rang);
    if (!heard) heard << "\n" << office.steps_since(steps);
    hang_up_all(office);
    if (!calls_ended(office)) return ::testing::AssertionFailure() << "the call to " << number << " did not end";
    return heard;
}

TEST_F(RealAsterisk, AnExtensionAddedAmongThreeThousandRingsRightAfterItsAnswerWithoutASipReload) {
    office.watch("234");
    office.watch("734");
    ThreeThousandExtensions many(office);
    ASSERT_TRUE(many.taken_up()) << "the 3,000 extensions were not applied";
    EXPECT_TRUE(made("queue.add", {{"queue_number", "734"}, {"queue_label", "Viele"}}));

    const std::size_t steps = office.steps_mark();
    const std::size_t said = office.service_err().size();
    const Pressed added = office.press("endpoint.add", {{"extension", "234"}, {"display_name", "Neu Unter Vielen"}});
    ASSERT_FALSE(added.refused) << added.said;
    EXPECT_TRUE(added.applied) << added.said;
    const std::string reloaded = office.steps_since(steps);
    EXPECT_NE(reloaded.find("Reloading module 'pbx_config.so'"), std::string::npos) << reloaded;
    EXPECT_EQ(reloaded.find(sip_module_reloaded), std::string::npos) << reloaded;
    // The extension goes live without a warning of its own. Whether some route carries the
    // emergency numbers is the office's state, which the cases before this one leave as they do.
    const std::string told = office.service_err().substr(said);
    std::istringstream told_lines(told);
    for (std::string line; std::getline(told_lines, line);) {
        if (line.find("no outbound route carries") != std::string::npos) continue;
        EXPECT_EQ(line.find("WARNING"), std::string::npos) << told;
    }

    const std::string secret = office.query("SELECT secret FROM endpoints WHERE extension = '234'").value_or("");
    Phone fresh(office.bundle(), office.run(), "fresh234", "234", secret, office.sip_port(), {"--auto-answer", "180"});
    EXPECT_TRUE(rx_shows("pjsip show endpoint 234", "Not in use")) << "the registered phone shows as there";
    EXPECT_TRUE(rings_when_called(office, fresh, "234")) << "called directly";
    EXPECT_TRUE(made("queue.member", {{"agent_queue", "734"}, {"agent_extension", "234"}, {"agent_on", "yes"}}));
    EXPECT_TRUE(rx_shows("queue show 734", "(Not in use)"));
    EXPECT_TRUE(rings_when_called(office, fresh, "734")) << "called through the queue";
    EXPECT_EQ(office.steps_since(steps).find(sip_module_reloaded), std::string::npos)
        << "nothing since the extension was added reloaded the SIP module";

    EXPECT_TRUE(made("queue.remove", {{"key", "734"}, {"confirm", "yes"}}));
    EXPECT_TRUE(made("endpoint.remove", {{"key", "234"}, {"confirm", "yes"}}));
}

// The manager account of an Asterisk set up by hand may lack the write permission "command", as
// does one that has not read the manager.conf quolix wrote since: the extension is live at the
// answer all the same, through a reload of the SIP module, and the service says why.
TEST_F(RealAsterisk, AnExtensionAddedWithoutTheCommandPermissionIsLiveThroughASipReload) {
    office.watch("235");
    const std::filesystem::path manager_conf = office.config_dir() / "manager.conf";
    std::string written;
    {
        std::ifstream in(manager_conf, std::ios::binary);
        written.assign(std::istreambuf_iterator<char>(in), {});
    }
    const std::string with = "write = originate,call,system,agent,command\n";
    const std::string usual_port = "port = 5038\n";
    ASSERT_NE(written.find(with), std::string::npos) << written;
    ASSERT_NE(written.find(usual_port), std::string::npos) << written;
    // This Asterisk's manager listens on a port of the run's own.
    written.replace(written.find(usual_port), usual_port.size(), fmt::format("port = {}\n", office.ami_port()));
    std::string without = written;
    without.replace(without.find(with), with.size(), "write = originate,call,system,agent\n");
    const auto read_by_asterisk = [&](const std::string& text) {
        {
            std::ofstream out(manager_conf, std::ios::binary | std::ios::trunc);
            out << text;
        }
        office.rx("manager reload");
    };
    read_by_asterisk(without);
    const bool refused = office.ami("Action: Command\r\nCommand: core show version\r\n").find("Permission denied") !=
                         std::string::npos;

    const std::size_t steps = office.steps_mark();
    const std::size_t said = office.service_err().size();
    const Pressed added = office.press("endpoint.add", {{"extension", "235"}, {"display_name", "Ohne Befehl"}});
    // Whatever happens next, Asterisk goes back to the account quolix wrote.
    read_by_asterisk(written);
    ASSERT_TRUE(refused) << "the account kept the permission";
    ASSERT_FALSE(added.refused) << added.said;
    EXPECT_TRUE(added.applied) << added.said;
    EXPECT_NE(office.steps_since(steps).find(sip_module_reloaded), std::string::npos) << office.steps_since(steps);
    EXPECT_NE(office.service_err().substr(said).find(
                  "WARNING   asterisk refused to synchronise extension 235: Permission denied, so the SIP module was "
                  "reloaded instead"),
              std::string::npos)
        << office.service_err().substr(said);

    const std::string secret = office.query("SELECT secret FROM endpoints WHERE extension = '235'").value_or("");
    Phone fresh(office.bundle(), office.run(), "fresh235", "235", secret, office.sip_port(), {"--auto-answer", "180"});
    EXPECT_TRUE(rx_shows("pjsip show endpoint 235", "Not in use"));
    EXPECT_TRUE(rings_when_called(office, fresh, "235"));
    EXPECT_TRUE(made("endpoint.remove", {{"key", "235"}, {"confirm", "yes"}}));
}

TEST_F(RealAsterisk, AnExtensionAddedIsCalledRightAfterItsAnswerAndOneRemovedReloadsNoSipModule) {
    office.watch("236");
    const Pressed added = office.press("endpoint.add", {{"extension", "236"}, {"display_name", "Neu Hier"}});
    ASSERT_FALSE(added.refused) << added.said;
    EXPECT_TRUE(added.applied) << added.said;
    const std::string secret = office.query("SELECT secret FROM endpoints WHERE extension = '236'").value_or("");
    Phone fresh(office.bundle(), office.run(), "fresh236", "236", secret, office.sip_port(), {"--auto-answer", "180"});
    EXPECT_TRUE(rx_shows("pjsip show endpoint 236", "Not in use")) << "the registered phone shows as there";
    const std::size_t rang = fresh.log_size();
    const std::size_t steps = office.steps_mark();
    call_from_inside(office, "236");
    EXPECT_TRUE(fresh.log_shows("Incoming call", rang)) << office.steps_since(steps);
    hang_up_all(office);
    ASSERT_TRUE(calls_ended(office));

    const std::size_t removing = office.steps_mark();
    EXPECT_TRUE(made("endpoint.remove", {{"key", "236"}, {"confirm", "yes"}}));
    const std::string reloaded = office.steps_since(removing);
    EXPECT_NE(reloaded.find("Reloading module 'pbx_config.so'"), std::string::npos) << reloaded;
    EXPECT_EQ(reloaded.find("Reloading module 'res_pjsip.so'"), std::string::npos) << reloaded;
    EXPECT_TRUE(poll_until(
        [&] { return office.rx("dialplan show 236@quolix-dial").find("'236' =>") == std::string::npos; }, 15s))
        << "gone from the dial plan";
}


// A number removed while its phone was registered, and added again for a new phone: the new phone
// rings, not the address where the old one was.
TEST_F(RealAsterisk, ANumberAddedAgainRingsItsNewPhone) {
    office.watch("239");
    const Pressed first = office.press("endpoint.add", {{"extension", "239"}, {"display_name", "Vorher"}});
    ASSERT_FALSE(first.refused) << first.said;
    {
        const std::string secret = office.query("SELECT secret FROM endpoints WHERE extension = '239'").value_or("");
        Phone old_phone(office.bundle(), office.run(), "old239", "239", secret, office.sip_port(),
                        {"--auto-answer", "180"});
        ASSERT_TRUE(rx_shows("pjsip show endpoint 239", "Not in use"));
        // Removed while its phone is registered; the phone then goes, and its unregistration finds
        // no extension to take it.
        EXPECT_TRUE(made("endpoint.remove", {{"key", "239"}, {"confirm", "yes"}}));
    }
    EXPECT_EQ(office.query("SELECT count(*) FROM ps_contacts WHERE endpoint = '239'").value_or(""), "0");

    const Pressed again = office.press("endpoint.add", {{"extension", "239"}, {"display_name", "Nachher"}});
    ASSERT_FALSE(again.refused) << again.said;
    const std::string secret = office.query("SELECT secret FROM endpoints WHERE extension = '239'").value_or("");
    Phone new_phone(office.bundle(), office.run(), "new239", "239", secret, office.sip_port(), {"--auto-answer", "180"});
    ASSERT_TRUE(rx_shows("pjsip show endpoint 239", "Not in use"));
    const std::size_t rang = new_phone.log_size();
    const std::size_t steps = office.steps_mark();
    call_from_inside(office, "239");
    EXPECT_TRUE(new_phone.log_shows("Incoming call", rang)) << office.steps_since(steps);
    hang_up_all(office);
    ASSERT_TRUE(calls_ended(office));
    EXPECT_TRUE(made("endpoint.remove", {{"key", "239"}, {"confirm", "yes"}}));
}

}  // namespace
}  // namespace quolix::testing::real
