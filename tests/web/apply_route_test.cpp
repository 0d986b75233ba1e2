// Applying the routing with the service's own applier, through POST /api/apply and through
// decide (a day off applies the routing itself), against the test database, a folder of the
// test's own and the fake manager peer; and a routing action pressed through the plugin door.

#include "web/apply_route.hpp"

#include <filesystem>
#include <functional>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "actions/decide.hpp"
#include "support/applying_state.hpp"
#include "support/http_client.hpp"
#include "support/run_task.hpp"
#include "web/guards.hpp"
#include "web/plugin_doors.hpp"

namespace quolix::web {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using quolix::testing::applied_file_names;
using quolix::testing::applied_session_text;
using quolix::testing::files_in;
using quolix::testing::ApplyingState;
using quolix::testing::read_file;
using quolix::testing::run_task;

// The file a failed apply finds in place; an apply that writes nothing leaves it as it is.
// The dial plan an earlier apply wrote: quolix replaces it without keeping a copy.
constexpr const char* old_dial_plan = "; Written by quolix. Changes here are overwritten.\n; the dial plan Asterisk runs on now\n";

// A request with no person attached goes to the handler just like that, which is how the refusal
// of an unsigned caller is tested. The coroutine writes `response` and reads `request` by
// reference, so it has to be finished before this returns.
Response call(const Handler& handler, std::optional<SignedIn> person, HeaderList headers = {}) {
    auto request = Request::make("POST", "/api/apply", std::move(headers));
    EXPECT_TRUE(request);
    if (person) request->attach(*person);
    Response response;
    run_task([&]() -> Task<> { response = co_await handler(*request); });
    return response;
}

const SignedIn administrator{"anna", true};

// Takes its own copy, so applied_file_names keeps its order; the up_to_voicemail check depends on
// that order.
std::vector<std::string> sorted(std::vector<std::string> names) {
    std::sort(names.begin(), names.end());
    return names;
}

// The closed address of a manager or database that is not there.
std::string closed_address() { return "127.0.0.1:" + std::to_string(quolix::testing::free_port()); }

// What the directory holds after an apply: the old dial plan as it was, no directory at all, the
// files written until voicemail.conf failed, or the full set.
enum class Files { untouched, none, up_to_voicemail, all };

// One way an apply ends, shared by the route and by decide, so both doors are held to the same
// reason, files and manager traffic.
struct ApplyCase {
    const char* name;
    std::function<void(ApplyingState&)> arrange;
    // Worked out from the state after `arrange`, since the directory and the closed port are known
    // only then. No value means the apply succeeds.
    std::function<std::optional<std::string>(const ApplyingState&)> reason;
    Files files;
    bool reloads;
};

// The rows follow the apply from step to step: load, directory, files, manager, success. The later
// it fails, the more files are left behind; a manager that is down leaves the full set written, as
// nothing is rolled back.
const ApplyCase apply_cases[] = {
    // A statement of the load fails; the change itself is stored first. The pool's connection
    // ending under the load is in the apply's own tests.
    {"the database does not answer the load",
     [](ApplyingState& a) { a.t.database.execute("ALTER TABLE menu_choices RENAME TO menu_choices_away"); },
     [](const ApplyingState&) { return std::string(asterisk::unanswered_apply_reason); }, Files::untouched, false},
    {"the directory cannot be made",
     [](ApplyingState& a) {
         // A plain file stands where a parent directory is needed, so making the directory under
         // it fails with "Not a directory". The old dial plan lies elsewhere and plays no part in
         // this row.
         a.folder.write("blocker", "a file, not a folder");
         a.t.state->asterisk_config = (a.folder.path() / "blocker" / "asterisk").string();
     },
     [](const ApplyingState& a) { return a.t.state->asterisk_config + ": Not a directory"; }, Files::none, false},
    {"a file cannot be written",
     [](ApplyingState& a) { fs::create_directories(a.directory() / "voicemail.conf"); },
     [](const ApplyingState&) { return std::string("writing voicemail.conf: Is a directory"); }, Files::up_to_voicemail, false},
    {"the manager is down",
     [](ApplyingState& a) { a.t.state->ami.address = closed_address(); },
     [](const ApplyingState& a) { return "connecting to " + a.t.state->ami.address + ": Connection refused"; }, Files::all,
     false},
    {"the routing goes live", [](ApplyingState&) {}, [](const ApplyingState&) { return std::nullopt; }, Files::all, true},
};

// Checks what one apply left behind: the directory, the manager's sessions and the lines printed.
void expect_applied(const ApplyCase& c, const ApplyingState& a, const std::string& door, const std::string& out,
                    const std::string& err) {
    const std::string name = std::string(c.name) + " (" + door + ")";
    const auto reason = c.reason(a);
    // A failed apply prints nothing on stdout. Its line on stderr is searched for, not compared
    // whole, so other lines may stand around it.
    if (reason) {
        EXPECT_EQ(out, "") << name;
        EXPECT_NE(err.find("LOST      apply  " + *reason + "\n"), std::string::npos) << name << "\n" << err;
    } else {
        EXPECT_EQ(out, "applied  the routing is live\n") << name;
    }
    // The flag has to agree with the reason: live exactly when there is none.
    EXPECT_EQ(a.t.state->routing_live.load(), !reason) << name;

    const fs::path directory = a.directory();
    switch (c.files) {
        case Files::untouched:
            EXPECT_EQ(files_in(directory), std::vector<std::string>{"extensions.conf"}) << name;
            EXPECT_EQ(read_file(directory / "extensions.conf"), old_dial_plan) << name;
            break;
        case Files::none:
            // Looks at the configured path, which this case has moved beneath a plain file.
            // exists() answers false for such a path and does not throw.
            EXPECT_FALSE(fs::exists(a.t.state->asterisk_config)) << name;
            break;
        case Files::up_to_voicemail: {
            // The list stands in the order of writing, so its first eight names are what a failure
            // at voicemail.conf leaves. A file added to the list before that point changes the 8.
            std::vector<std::string> written(applied_file_names.begin(), applied_file_names.begin() + 8);
            EXPECT_EQ(files_in(directory), sorted(written)) << name << ": those before it written, none after";
            break;
        }
        case Files::all:
            EXPECT_EQ(files_in(directory), sorted(applied_file_names)) << name;
            EXPECT_NE(read_file(directory / "extensions.conf"), old_dial_plan) << name;
            break;
    }
    if (c.reloads) {
        // The assertion leaves this function when there is no session, so received_text(0) is not
        // asked for one that is missing; the caller's loop still goes on to its next case.
        ASSERT_EQ(a.peer.connection_count(), 1u) << name;
        EXPECT_EQ(a.peer.received_text(0), applied_session_text) << name;
    } else {
        EXPECT_EQ(a.peer.connection_count(), 0u) << name << ": nothing was sent to the manager";
    }
}

// One case, one fresh installation whose directory holds the old dial plan.
struct Arranged {
    // The old dial plan goes in first, so `arrange` works on an installation that has already been
    // applied once and can still move or block its directory.
    explicit Arranged(const ApplyCase& c) {
        a.folder.write("asterisk/extensions.conf", old_dial_plan);
        c.arrange(a);
    }
    ApplyingState a;
};

TEST(ApplyRoute, AnAdministratorAppliesAndHearsWhy) {
    for (const auto& c : apply_cases) {
        Arranged arranged(c);
        ApplyingState& a = arranged.a;
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        // Captured after the arranging, so `out` and `err` hold what the apply printed. Both
        // captures end before the checks below, because gtest prints its failures to stdout and
        // they would be swallowed.
        auto response = call(apply_routing_now(a.t.state), administrator);
        const std::string out = ::testing::internal::GetCapturedStdout();
        const std::string err = ::testing::internal::GetCapturedStderr();

        const auto reason = c.reason(a);
        // Compared as a whole object: a success is {"applied": true} with no "why" at all, so a
        // stray member fails the test too.
        json want = {{"applied", !reason}};
        if (reason) want["why"] = *reason;
        EXPECT_EQ(response.status, reason ? 500u : 200u) << c.name;
        EXPECT_EQ(json::parse(response.body), want) << c.name;
        EXPECT_EQ(a.t.state->applies.load(), 1u) << c.name;
        expect_applied(c, a, "route", out, err);
    }
}

TEST(ApplyRoute, ADayOffSaysWhetherAsteriskTookIt) {
    for (const auto& c : apply_cases) {
        Arranged arranged(c);
        ApplyingState& a = arranged.a;
        ActionRequest request{
            .request = {{"action", "holiday.add"},
                        {"arguments", {{"holiday_name", "May Day"}, {"holiday_day", "1"}, {"holiday_month", "may"}}}},
            .actor = "anna",
            .administrator = true,
            .language = Language::english};
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        std::optional<ActionOutcome> outcome;
        run_task([&]() -> Task<> { outcome = co_await decide(*a.t.state, request); });
        const std::string out = ::testing::internal::GetCapturedStdout();
        const std::string err = ::testing::internal::GetCapturedStderr();

        const auto reason = c.reason(a);
        // A failed apply is no refusal: the day off is stored either way, and the sentence alone
        // tells that Asterisk lacks it.
        EXPECT_FALSE(outcome->refused) << c.name;
        EXPECT_EQ(outcome->sentence, reason ? "May Day is stored, but Asterisk did not take it: " + *reason
                                            : "May Day is a day off from now on.")
            << c.name;
        EXPECT_EQ(a.t.state->applies.load(), 1u) << c.name;
        expect_applied(c, a, "decide", out, err);
    }
}

// Each apply carries a change of the dial plan, which Asterisk has only once it reloaded it; an
// apply that changes nothing is live whether the manager answers or not (the next case).
TEST(ApplyRoute, TheLastApplySaysWhetherTheRoutingIsLive) {
    ApplyingState a;
    // A copy, because the loop overwrites the address in the state and needs the working one back.
    const AmiLogin reachable = a.t.state->ami;
    const auto handler = apply_routing_now(a.t.state);
    int group = 600;
    // Down, up, down, up: the flag has to turn in both directions, so neither a success nor a
    // failure may stick.
    for (bool manager_up : {false, true, false, true}) {
        // Counts up before use, giving groups 601 to 604. A new number each round makes every
        // apply carry a change; without one, the rounds with the manager down would answer 200.
        a.t.database.execute("INSERT INTO ring_groups (number, label) VALUES ('" + std::to_string(++group) + "', 'G')");
        a.t.state->ami.address = manager_up ? reachable.address : closed_address();
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(call(handler, administrator).status, manager_up ? 200u : 500u);
        ::testing::internal::GetCapturedStdout();
        ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(a.t.state->routing_live.load(), manager_up);
    }
    EXPECT_EQ(a.t.state->applies.load(), 4u) << "once per apply, whatever its outcome";
}

// What Asterisk took up is live, so an apply that changes none of it answers live without asking
// the manager; a change it has not taken up yet is not live until the manager confirms it.
TEST(ApplyRoute, AnApplyOfWhatAsteriskHasIsLiveWithoutTheManager) {
    ApplyingState a;
    const AmiLogin reachable = a.t.state->ami;
    const auto handler = apply_routing_now(a.t.state);
    // The order matters, as each step starts from what the last one left. "SELECT 1" stands for no
    // change. Step three stores group 600 and fails with 500; step four changes nothing and still
    // gets 500, since Asterisk has not confirmed 600; step five reaches the manager and gets 200.
    const struct {
        const char* name;
        const char* change;
        bool manager_up;
        unsigned status;
    } steps[] = {
        {"the first apply", "SELECT 1", true, 200},
        {"nothing changed, the manager down", "SELECT 1", false, 200},
        {"a group added, the manager down", "INSERT INTO ring_groups (number, label) VALUES ('600', 'G')", false, 500},
        {"nothing more, the manager still down", "SELECT 1", false, 500},
        {"nothing more, the manager back", "SELECT 1", true, 200},
    };
    for (const auto& step : steps) {
        a.t.database.execute(step.change);
        a.t.state->ami.address = step.manager_up ? reachable.address : closed_address();
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(call(handler, administrator).status, step.status) << step.name;
        ::testing::internal::GetCapturedStdout();
        ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(a.t.state->routing_live.load(), step.status == 200) << step.name;
    }
}

TEST(ApplyRoute, OnlyAnAdministratorApplies) {
    ApplyingState a;
    const auto handler = apply_routing_now(a.t.state);
    // The language listed first decides the sentence, and a missing or unreadable header falls
    // back to English. A request with nobody attached gets the same 403, in its own language.
    const struct {
        const char* name;
        std::optional<SignedIn> person;
        HeaderList headers;
        std::string why;
    } cases[] = {
        {"German first", SignedIn{"bob", false}, {{"accept-language", "de-DE,de;q=0.9,en;q=0.8"}},
         "Das darf nur ein Administrator ändern."},
        {"English first", SignedIn{"bob", false}, {{"accept-language", "en-GB,de;q=0.8"}},
         "That is an administrator's to change."},
        {"no header", SignedIn{"bob", false}, {}, "That is an administrator's to change."},
        {"a header that is not visible ASCII", SignedIn{"bob", false}, {{"accept-language", "de\x01"}},
         "That is an administrator's to change."},
        {"nobody attached", std::nullopt, {{"accept-language", "de"}}, "Das darf nur ein Administrator ändern."},
    };
    for (const auto& c : cases) {
        auto response = call(handler, c.person, c.headers);
        EXPECT_EQ(response.status, 403u) << c.name;
        EXPECT_EQ(json::parse(response.body), json({{"applied", false}, {"why", c.why}})) << c.name;
    }
    // A refusal comes before the apply is counted. The old dial plan is not laid down in this
    // test, so the directory would exist only if the handler had made it.
    EXPECT_EQ(a.t.state->applies.load(), 0u);
    EXPECT_FALSE(fs::exists(a.directory())) << "Asterisk's files are not touched";
    EXPECT_EQ(a.peer.connection_count(), 0u);
}

TEST(ApplyRoute, ARoutingActionThroughThePluginDoorSaysWhenItIsNotLive) {
    ApplyingState a;
    const auto door = press_plugin_action(a.t.state);
    // Each press needs a group number of its own, as the group from the press before is still
    // stored. The status is 200 whether or not the routing went live; "applied" in the body makes
    // the difference.
    auto press = [&](const std::string& group) {
        auto request = Request::make("POST", "/api/plugin/action", {{"Content-Type", "application/json"}});
        EXPECT_TRUE(request);
        request->set_body(json({{"action", "group.add"}, {"arguments", {{"group_number", group}}}}).dump());
        request->attach(Plugin{"crm", {"act"}});
        Response response;
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        run_task([&]() -> Task<> { response = co_await door(*request); });
        ::testing::internal::GetCapturedStdout();
        ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(response.status, 200u);
        return json::parse(response.body);
    };

    auto live = press("25");
    EXPECT_EQ(live["applied"], true);
    EXPECT_EQ(live["refused"], false);
    EXPECT_EQ(live["said"].get<std::string>().find("It is stored, but"), std::string::npos) << live["said"];
    EXPECT_EQ(a.peer.received_text(0), applied_session_text);

    // The door was built before this change and still meets the closed address, so it reads the
    // login from the state at each press.
    a.t.state->ami.address = closed_address();
    auto stored = press("26");
    EXPECT_EQ(stored["applied"], false);
    EXPECT_EQ(stored["refused"], false);
    const std::string said = stored["said"];
    const std::string tail =
        " It is stored, but Asterisk has not taken it up yet: connecting to " + a.t.state->ami.address + ": Connection refused.";
    // Without this, a shorter sentence would make the unsigned subtraction below wrap round and
    // substr throw. Strictly greater also means that something stands before the tail.
    ASSERT_GT(said.size(), tail.size());
    EXPECT_EQ(said.substr(said.size() - tail.size()), tail);
    // The tail is cut off first, because the port in it could contain "26" by chance and satisfy
    // the search.
    EXPECT_NE(said.substr(0, said.size() - tail.size()).find("26"), std::string::npos) << "the done sentence first: " << said;
}

}  // namespace
}  // namespace quolix::web
