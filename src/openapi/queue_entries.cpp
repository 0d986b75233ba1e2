#include "openapi/queue_entries.hpp"

#include "openapi/answers.hpp"
#include "openapi/call_flow.hpp"

#include "core/value_limits.hpp"

namespace quolix::openapi {
namespace {

constexpr std::string_view no_queue = "No such queue.";
constexpr std::string_view no_agent = "No such queue, or nobody of that extension in it.";

Json number_parameter() { return parameter(In::path, "number", "The queue's number.", "81"); }
Json agent_parameter() { return parameter(In::path, "extension", "The agent's extension.", "200"); }

Json describe_agent_body() {
    return object_schema("An extension to sign into a queue.", {{.name = "extension", .required = true, .example = "200"}});
}

Json describe_pause_body() {
    return object_schema("Paused or not, and why.",
                         {
                             {.name = "paused", .kind = Kind::boolean, .required = true, .example = true},
                             {.name = "reason",
                              .description = "At most 79 bytes: an umlaut takes two. Kept only with a pause: one\n"
                                             "sent with `paused` false is refused.",
                              .nullable = true,
                              .max_length = longest_pause_reason,
                              .example = "lunch"},
                         });
}

Resource queue() {
    return {.name = "Queue", .schema = describe_queue(), .body_name = "QueueBody", .body = describe_queue_body()};
}

// A queue shows its agents, so every entry that names Queue also registers Agent.
Entry with_agent(Entry entry) {
    refer_to_agent(entry.components);
    return entry;
}

Entry add_agent() {
    Entry entry{.summary = "Sign an extension into a queue.",
                .parameters = Json::array({number_parameter()}),
                .request_body = json_body("AgentBody")};
    entry.responses.emplace(201, response_with("Signed in.", done_name("Queue")));
    entry.responses.emplace(404, response_with(no_queue, "Refusal"));
    entry.responses.emplace(422, response_with("Refused: no such extension, or already in.", "Refusal"));
    entry.components = {{"AgentBody", describe_agent_body()},
                        {"Queue", describe_queue()},
                        {"Agent", describe_agent()},
                        {done_name("Queue"), describe_done(describe_queue())},
                        {"Refusal", describe_refusal()}};
    return entry;
}

Entry set_agent() {
    Entry entry{.summary = "Pause an agent in a queue, or take the pause off. Asking for the state\n"
                           "they are in, with the same reason, changes nothing and says so.",
                .parameters = Json::array({number_parameter(), agent_parameter()}),
                .request_body = json_body("PauseBody")};
    entry.responses.emplace(200, response_with("As asked.", done_name("Agent")));
    entry.responses.emplace(404, response_with(no_agent, "Refusal"));
    entry.responses.emplace(422, response_with(refused_as_screen, "Refusal"));
    entry.components = {{"PauseBody", describe_pause_body()},
                        {"Agent", describe_agent()},
                        {done_name("Agent"), describe_done(describe_agent())},
                        {"Refusal", describe_refusal()}};
    return entry;
}

Entry remove_agent() {
    Entry entry{.summary = "Sign an agent out of a queue. Not a removal and not asked twice: the\n"
                           "extension stays, and signing back in is the other half of the same button.",
                .parameters = Json::array({number_parameter(), agent_parameter()})};
    entry.responses.emplace(200, response_with("Signed out.", done_name("Queue")));
    entry.responses.emplace(404, response_with(no_agent, "Refusal"));
    entry.responses.emplace(422, response_with(refused_as_screen, "Refusal"));
    entry.components = {{"Queue", describe_queue()},
                        {"Agent", describe_agent()},
                        {done_name("Queue"), describe_done(describe_queue())},
                        {"Refusal", describe_refusal()}};
    return entry;
}

}  // namespace

std::optional<Entry> queue_entry(std::string_view id) {
    if (id == "list_queues") {
        return with_agent(list_entry("Every queue with its agents.", "The queues, by number.", "Queue", describe_queue()));
    }
    if (id == "create_queue") {
        return with_agent(
            create_entry("Add a queue. It stays out of the dial plan until somebody is in it.", "Added.", queue()));
    }
    if (id == "get_queue") {
        return with_agent(
            read_entry("One queue.", number_parameter(), "The queue.", "Queue", describe_queue(), no_queue));
    }
    if (id == "update_queue") {
        return with_agent(update_entry("Change a queue. Fields left out keep their value; `agents` replaces the list.",
                                       number_parameter(), queue(), no_queue));
    }
    if (id == "delete_queue") {
        return remove_entry("Remove a queue. Asks to confirm, and refuses while a number or a menu rings it.",
                            number_parameter(), no_queue, "Not confirmed, or still in use.");
    }
    if (id == "add_agent") return add_agent();
    if (id == "set_agent") return set_agent();
    if (id == "remove_agent") return remove_agent();
    return std::nullopt;
}

}  // namespace quolix::openapi
