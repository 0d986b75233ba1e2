/*
 * Builds the part of the API document that does not depend on the routed operations. describe_api
 * assembles the information block, the empty containers, the token requirement and the tags, then
 * hands the document to PluginTokenScheme, which adds the security scheme that the requirement
 * names. The introduction and the tag table are compile-time constants, so each call yields the
 * same document and shares no changing state.
 */
#include "openapi/head.hpp"

#include <array>
#include <utility>

namespace quolix::openapi {
namespace {

// The md delimiter lets the text hold quotes, backticks and parentheses unescaped; only a closing
// parenthesis followed by md and a quote ends it. The text promises statuses that entries state
// too, such as 400 for a misspelt `since` and 422 for a refused field, so a change of behaviour
// has to be made in both places.
constexpr std::string_view introduction = R"md(The phone system as resources: extensions, trunks, routes, numbers, groups, queues, menus, schedules, holidays, sounds, people, calls, messages and the settings, each with the verbs it takes. JSON in and out.

## Getting in

A program holds a plugin token, granted on the machine with

    quolix plugin <name> read act

which prints the token once. Send it on every request as

    Authorization: Bearer <token>

No token or a wrong one answers 401. A token without the scope a request needs answers 403. `GET /api/v1/health`, the description and this page need no token.

## Scopes

- `read`: every GET here, except audio.
- `act`: everything that changes something: POST, PUT, DELETE.
- `audio`: the recording of a call and the audio of a message. Speech is granted on purpose, never as part of reading.

`listen`, `contribute` and `answer` belong to the plugin door (`docs/plugins.md`) and mean nothing here.

## Two doors, one decision

Every write goes through the same `decide()` a button press on the screen goes through. The rules are the same, the reload of Asterisk is the same, and a refusal is the same sentence the screen would show: `{"error": "...", "refused": true}` with status 422. A thing that does not exist is 404 with the same shape.

A body is read exactly. A field the operation does not take is refused with 422 and named, as the plugin door refuses an argument an action does not take; a change's body may say the key its path names again, and no other (422). A query parameter the operation does not take (a misspelt `since` among them), one given twice, and a `since` or `only` of the call lists that is none of its words, answer 400, again as `{"error": "...", "refused": true}`.

Every body schema here is closed (`additionalProperties: false`): what it does not list is refused. A write that takes no body (a new password, a pairing, a removal) refuses one that names a field, with 422, and one that is not JSON, with 400; send nothing, or `{}`. A refusal changes nothing: every write is checked whole and stored whole in one go, so a create whose settings are refused stores nothing of the thing, and a change (a PUT) of which one field is refused stores none of its other fields either, its switch and its member list or keys included, and reloads nothing. The corrected body goes through as a first try. A secret is never read back; sent as the asterisks an example shows it as, it keeps the stored one, and a new trunk refuses it. A change that asks for what already is so answers 200 with `"said": "Nothing changed: it already is as asked."`, and Asterisk is not reloaded for it, unless an earlier change still waits for Asterisk (below): then it is applied again, and the answer says how that went.

Removing one of the things the phone system is built from asks to confirm, as the screen does: `DELETE ...?confirm=yes`. Without it the answer is the question, refused.

Three DELETEs do not ask, because the screen does not ask for them either, and each says so where it is described: a voicemail message and a recording go on the first call, and signing an agent out of a queue is a shift ending rather than a removal.

A write has a third outcome besides done and refused. Routing is a file Asterisk reads, so a row is only half a change; when the row is written and the reload fails, the answer is `202 Accepted` with the same body shape and `refused: false`, and the sentence says what went wrong. It is stored and Asterisk has not taken it up yet: the service applies it again by itself, as soon as Asterisk answers and takes it; pressing the same write again, or sending `{"action": "routing.apply"}` to `/api/plugin/action`, tries at once. The same write pressed again finds everything stored as asked, so its sentence begins `Nothing changed`; while Asterisk still has not taken it up it answers `202` again and says why, and once Asterisk took it, `200`.)md";

// One row of the tag table. The pointers lead to string literals, which lets the whole table be
// constexpr and leaves nothing to own or free.
struct Tag {
    const char* name;
    const char* description;
};

// Every operation is filed under one of these, in this order.
constexpr std::array<Tag, 15> tags = {{
    {"installation", "What this is, and whether it is well."},
    {"extensions", "The phones: what registers, what is recorded, what is shown outside."},
    {"trunks", "Connections to a provider."},
    {"routes", "Which dialled numbers go out over which trunk."},
    {"numbers", "Numbers arriving from outside, and what they ring."},
    {"groups", "Ring groups: several phones ringing as one."},
    {"queues", "Call queues and the agents in them."},
    {"menus", "Press one for sales: what a caller can press, and where it goes."},
    {"schedules", "The hours a number keeps, and what happens outside them."},
    {"holidays", "Days off, every year."},
    {"sounds", "Recordings a caller can be played."},
    {"people", "Who may sign in, and their paired phones."},
    {"calls", "What happened: the call history, counted."},
    {"messages", "What is waiting in the mailboxes."},
    {"settings", "The installation's switches, by name."},
}};

}  // namespace

// The view refers to a string literal, so it stays valid for as long as the program runs.
std::string_view api_introduction() { return introduction; }

// Keys appear in the order they are first assigned, so moving an assignment here moves the key in
// the written document.
Json describe_api() {
    Json info;
    info["title"] = "quolix";
    info["description"] = introduction;
    info["version"] = "1";

    Json document;
    document["openapi"] = openapi_version;
    document["info"] = std::move(info);
    document["paths"] = Json::object();
    // PluginTokenScheme would create this object if it were missing, but only at the end, after
    // `tags`. Making it here keeps its place before `security`.
    document["components"] = Json::object();
    // Gives `[{"bearer": ["read"]}]`: one requirement, the scheme's name with the scope asked for.
    // The name has to equal the key that modify writes under `securitySchemes`, or the requirement
    // would point at nothing.
    document["security"] = Json::array({Json{{"bearer", Json::array({"read"})}}});
    Json listed = Json::array();
    // The array keeps the table's order, from `installation` to `settings`.
    for (const Tag& tag : tags) listed.push_back(Json{{"name", tag.name}, {"description", tag.description}});
    document["tags"] = std::move(listed);

    // Runs last, when `info` and `components` are both in place for it to work on.
    PluginTokenScheme{}.modify(document);
    return document;
}

// Can run on a document more than once with the same result: the licence is erased if present and
// the scheme is overwritten, not added a second time.
void PluginTokenScheme::modify(Json& document) const {
    // Without the test, indexing would add an empty `info` to a document that has none.
    if (document.contains("info")) document["info"].erase("license");
    // A reference, so the scheme lands in the caller's document. Indexing makes a missing key as
    // null, which the next line turns into an object.
    Json& components = document["components"];
    if (components.is_null()) components = Json::object();
    Json scheme;
    scheme["type"] = "http";
    scheme["scheme"] = "bearer";
    scheme["bearerFormat"] = "plugin token";
    scheme["description"] = "A plugin token, from `quolix plugin <name> read act`, sent as `Authorization: Bearer <token>`.";
    // Replaces only `bearer`; other schemes already under `securitySchemes` stay, and a missing
    // `securitySchemes` is made on the way.
    components["securitySchemes"]["bearer"] = std::move(scheme);
}

}  // namespace quolix::openapi
