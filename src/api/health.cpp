#include "api/health.hpp"

#include "api/answers.hpp"
#include "api/describe.hpp"
#include "watch/findings.hpp"

namespace quolix::api {
bool asterisk_on_the_line(const AppState& state) { return state.ami_up && state.ami_up->load(); }

std::string health_status(const AppState& state) {
    if (state.live_machine) return "standby";
    if (needs_attention(state)) return "degraded";
    return "up";
}

Task<web::Response> health(std::shared_ptr<AppState> state, web::Request&) {
    const Health health{.ok = true, .asterisk = asterisk_on_the_line(*state), .status = health_status(*state)};
    co_return answer_value(to_json(health));
}

Json describe_health() {
    Json schema;
    schema["type"] = "object";
    schema["description"] =
        "Whether this is alive, whether Asterisk is on the line, and whether\nanything about the machine is unwell.";
    schema["required"] = Json::array({"ok", "asterisk", "status"});
    schema["properties"]["ok"] = property("boolean", "This program answered, so yes.");
    schema["properties"]["asterisk"] =
        property("boolean",
                 "Whether the event reader is connected to Asterisk right now. False is\na phone system that records "
                 "no call and counts nothing.");
    schema["properties"]["status"] = property(
        "string",
        "`up`, `degraded` or `standby`. A phone system whose trunk is not\nregistered answers every request "
        "perfectly and cannot make a call, so\na watchdog that only knows whether the port is open learns "
        "nothing\nfrom it. What exactly is wrong is not said here: that is on the\noverview, behind a login. This is "
        "one word, for a load balancer and\nan uptime service.\n\n`standby` is a machine holding a copy of another "
        "one. It is up, it is\nwell, and it is deliberately not answering as the phone system, so\nanything "
        "watching has to be able to tell it from one that is.");
    schema["example"] = Json{{"asterisk", true}, {"ok", true}, {"status", "up"}};
    return schema;
}

}  // namespace quolix::api
