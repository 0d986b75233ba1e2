/*
 * Sets up a trunk and an always-open schedule through the office's own actions, then routes
 * numbers over that trunk and builds phones that register with the provider behind it. The line
 * lives in a function-local static, so its provider and contact are shared by later callers in the
 * process. `route_line_in` names the schedule but does not create it, so `outside_line` must have
 * run before; `caller_at_provider` calls it itself.
 */
#include "real_asterisk/outside_line.hpp"

#include <sstream>

#include <fmt/format.h>

namespace quolix::testing::real {

namespace {
constexpr const char* trunk_name = "fernruf";
constexpr const char* trunk_user = "fernruf-4713";
constexpr const char* trunk_secret = "Fern-Ruf-13";
constexpr const char* schedule_name = "Fernruf immer";
}  // namespace

OutsideLine& outside_line(Office& office) {
    static OutsideLine made;
    if (made.provider) return made;
    office.watch(trunk_name);
    // The provider comes before the trunk because its port goes into `trunk_host`.
    auto provider = std::make_unique<Provider>(trunk_user, trunk_secret);
    for (const auto& [action, arguments] : std::vector<std::pair<std::string, nlohmann::json>>{
             {"trunk.add",
              {{"trunk_name", trunk_name},
               {"trunk_host", fmt::format("127.0.0.1:{}", provider->port())},
               {"trunk_user", trunk_user},
               {"trunk_secret", trunk_secret}}},
             {"schedule.add",
              {{"schedule_name", schedule_name}, {"hours_from", "00:00"}, {"hours_to", "23:59"},
               {"hours_days", "mon-sun"}, {"closed_announcement", "vm-goodbye"}}},
         }) {
        const Pressed pressed = office.press(action, arguments);
        EXPECT_TRUE(pressed.applied && !pressed.refused) << action << ": " << pressed.said;
    }
    // Waits for the trunk's REGISTER, whose Contact header is where calls in are sent; without
    // one, `contact` stays empty.
    auto registered = provider->wait_for("REGISTER", std::string("sip:") + trunk_user + "@");
    EXPECT_TRUE(registered) << "the trunk never registered";
    if (registered) made.contact = registered->header("contact");
    // Set last, as a filled `provider` marks the line as made. This happens even after a failed
    // expectation, so later calls don't add the trunk and schedule again.
    made.provider = std::move(provider);
    return made;
}

::testing::AssertionResult route_line_in(Office& office, const std::string& did, const std::string& target) {
    office.watch(did);
    const Pressed pressed = office.press(
        "inbound.add", {{"inbound_did", did}, {"inbound_target", target}, {"inbound_schedule", schedule_name}});
    if (pressed.refused || !pressed.applied) return ::testing::AssertionFailure() << "inbound.add: " << pressed.said;
    return ::testing::AssertionSuccess();
}

std::unique_ptr<Phone> caller_at_provider(Office& office, const std::string& name, const std::string& number) {
    const OutsideLine& line = outside_line(office);
    return std::make_unique<Phone>(office.bundle(), office.run(), name, number, "none", office.sip_port(),
                                   std::vector<std::string>{"--registrar",
                                                            fmt::format("sip:127.0.0.1:{}", line.provider->port()),
                                                            "--id", fmt::format("sip:{}@127.0.0.1", number)});
}

std::string line_channel(Office& office) {
    std::istringstream lines(office.rx("core show channels concise"));
    // The closing "-" keeps out a trunk whose name merely starts the same, such as
    // "PJSIP/fernruf2-00000001".
    const std::string prefix = std::string("PJSIP/") + trunk_name + "-";
    for (std::string line; std::getline(lines, line);) {
        // Fields are split by "!", the name first: "PJSIP/fernruf-00000001!quolix-inbound!..."
        // gives "PJSIP/fernruf-00000001".
        if (line.starts_with(prefix)) return line.substr(0, line.find('!'));
    }
    return {};
}

}  // namespace quolix::testing::real
