/*
 * Keeps one field table per resource and derives two schemas from it: what a read answers and what
 * a create or change sends. The tables are function-local statics, read by resource_schema and
 * body_schema; groups and queues then pass through with_most, which adds upper bounds from small
 * constant arrays. Agents and sounds have no body form and go straight to object_schema. The queue
 * schema refers to the `Agent` component by name, so a document with Queue in it also needs
 * refer_to_agent.
 */
#include "openapi/call_flow.hpp"

#include "openapi/examples.hpp"
#include "openapi/paired.hpp"

#include "core/seconds_limits.hpp"
#include "core/value_limits.hpp"

namespace quolix::openapi {
namespace {

// Feeds both describe_group and describe_group_body, so a field added here reaches both unless one
// side is switched off. The `members` examples show a replacement: a group ringing 200 and 201
// that is sent `["200"]` rings only 200 afterwards, since the body's list takes the place of the
// stored one.
const std::vector<PairedField>& group_fields() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid; C++ guarantees that concurrent first calls initialise it once.
    static const std::vector<PairedField> fields = {
        {.name = "number",
         .resource = Side{.description = "The number dialled, digits.", .example = "600"},
         .body = Side{.example = "600"},
         .max_length = longest_dial_pattern},
        {.name = "label",
         .resource = Side{.example = "Sales"},
         .body = Side{.example = "Sales"},
         .max_length = longest_label},
        {.name = "seconds",
         .kind = Kind::integer,
         .resource = Side{.description = "How long it rings before giving up: 1 to 600 seconds.", .example = 30},
         .minimum = 1},
        {.name = "recording",
         .resource =
             Side{.description =
                      "`all`, `none`, or empty for whatever the installation does. A call that\ncame in through the "
                      "group is decided here, not on the phone that picks\nit up.",
                  .example = ""},
         .body = Side{.description = "`all`, `none`, or empty for whatever the installation does."}},
        {.name = "members",
         .kind = Kind::strings,
         .resource = Side{.description = "The extensions that ring, together.", .example = Json::array({"200", "201"})},
         .body = Side{.example = Json::array({"200"})}},
        {.name = "active", .kind = Kind::boolean, .resource = Side{.example = true}},
        {.name = "unanswered",
         .resource =
             Side{.description =
                      "Where a call goes that nobody answered: empty for the first member's mailbox (outside the\n"
                      "hours the closed announcement), `hangup`, `mailbox:<extension>`, or the number of an\n"
                      "extension, group, queue or menu. What it names must exist, and cannot be removed while it\n"
                      "is named here.",
                  .example = ""},
         .body = Side{.description = "Left out, the stored way stays."}},
    };
    return fields;
}

// The two sides differ in kind at `agents`: a read lists objects of the component `Agent`, while
// `body_kind` makes the body a list of extension strings. The minimums follow the meaning of the
// values: `max_wait` may be 0 because that means no limit, while `announce_every` starts at 10 and
// `service_seconds` at 1. The matching maximums are not in this table; they come from queue_most.
const std::vector<PairedField>& queue_fields() {
    // Initialising this calls describe_agent for its example, so describe_agent must not lead back
    // to queue_fields: re-entering a static's initialiser is undefined behaviour. The example is
    // whatever stands under `example` in the agent schema, which keeps the queue's sample agent
    // equal to the one shown for Agent itself.
    static const std::vector<PairedField> fields = {
        {.name = "number",
         .resource = Side{.example = "81"},
         .body = Side{.example = "81"},
         .max_length = longest_dial_pattern},
        {.name = "label",
         .resource = Side{.example = "Support"},
         .body = Side{.example = "Support"},
         .max_length = longest_label},
        {.name = "strategy",
         .resource = Side{.description = "Asterisk's: `ringall`, `leastrecent`, `fewestcalls`, `random`, `rrmemory`.",
                          .example = "ringall"},
         .body = Side{.example = "ringall"}},
        {.name = "max_wait",
         .kind = Kind::integer,
         .resource = Side{.description = "Seconds a caller waits at most, up to 3600; 0 is no limit.", .example = 0},
         .minimum = 0},
        {.name = "recording",
         .resource = Side{.description = "Empty follows the installation, `all` or `none`.", .example = ""}},
        {.name = "announce",
         .resource = Side{.description = "What a waiting caller is told: `no`, `position`, `holdtime` or `both`.",
                          .example = "no"},
         .body = Side{.description = "`no`, `position`, `holdtime` or `both`."}},
        {.name = "announce_every",
         .kind = Kind::integer,
         .resource = Side{.description = "Seconds between announcements, 10 to 3600.", .example = 60},
         .minimum = 10},
        {.name = "offer_callback",
         .kind = Kind::boolean,
         .resource = Side{.description = "Whether a waiting caller may press 1 to be called back.", .example = false}},
        {.name = "service_seconds",
         .kind = Kind::integer,
         .resource =
             Side{.description = "A call answered within these seconds (1 to 3600) counts for the service level.",
                  .example = 20},
         .minimum = 1},
        // A queue answers with its agents; a body names the extensions in it.
        {.name = "agents",
         .kind = Kind::array_of,
         .resource = Side{.example = Json::array({describe_agent()["example"]})},
         // No example: the example of adding an agent puts 200 in.
         .body = Side{.description = "The extensions in the queue."},
         .component = "Agent",
         .body_kind = Kind::strings},
        {.name = "active", .kind = Kind::boolean, .resource = Side{.example = true}},
        {.name = "unanswered",
         .resource =
             Side{.description =
                      "Where a caller goes whom nobody took: empty for the first agent's mailbox (outside the\n"
                      "hours the closed announcement), `hangup`, `mailbox:<extension>`, or the number of an\n"
                      "extension, group, queue or menu. What it names must exist, and cannot be removed while it\n"
                      "is named here.",
                  .example = ""},
         .body = Side{.description = "Left out, the stored way stays."}},
    };
    return fields;
}

// The examples fit those of the other tables: key 1 leads to 81, the sample queue, and key 2 to
// 600, the sample group. As `choices` replaces the whole set, sending the body's `{"1": "81"}` to
// that menu would drop key 2.
const std::vector<PairedField>& menu_fields() {
    static const std::vector<PairedField> fields = {
        {.name = "number",
         .resource = Side{.example = "700"},
         .body = Side{.example = "700"},
         .max_length = longest_dial_pattern},
        {.name = "label", .resource = Side{.example = "Welcome"}, .max_length = longest_label},
        {.name = "announcement",
         .resource = Side{.description = "The sound played, by reference: `quolix/<name>` for an uploaded one.",
                          .example = example_sound_reference},
         .body = Side{.example = example_sound_reference}},
        {.name = "timeout_target",
         .resource = Side{.description = "Where a caller goes who presses nothing; empty is the closed announcement.",
                          .example = ""}},
        {.name = "invalid_target",
         .resource =
             Side{.description = "Where a caller goes who presses something the menu does not offer.", .example = ""}},
        {.name = "choices",
         .kind = Kind::text_map,
         .resource = Side{.description = "Key to target: an extension, group, queue or menu.",
                          .example = Json{{"1", "81"}, {"2", "600"}}},
         .body = Side{.example = Json{{"1", "81"}}}},
        {.name = "active", .kind = Kind::boolean, .resource = Side{.example = true}},
    };
    return fields;
}

// `hours` is the one field with `body` set to nullopt, which keeps it out of what a client sends.
// It combines the three fields after it: 08:00, 17:00 and mon-fri read as
// `08:00-17:00,mon-fri,*,*`, so the four examples have to be changed together.
const std::vector<PairedField>& schedule_fields() {
    static const std::vector<PairedField> fields = {
        {.name = "name",
         .resource = Side{.example = "Standard"},
         .body = Side{.example = "Shop"},
         .max_length = longest_schedule_name},
        // The body gives the hours by from, to and days alone.
        {.name = "hours",
         .resource = Side{.description = "The hours as Asterisk reads them.", .example = "08:00-17:00,mon-fri,*,*"},
         .body = std::nullopt},
        {.name = "from",
         .resource = Side{.description = "Opens at, `HH:MM`.", .example = "08:00"},
         .body = Side{.example = "09:00"}},
        {.name = "to",
         .resource = Side{.description = "Closes at, `HH:MM`.", .example = "17:00"},
         .body = Side{.example = "18:00"}},
        {.name = "days",
         .resource = Side{.description = "`mon-fri`, `mon-sat` or `mon-sun`.", .example = "mon-fri"},
         .body = Side{.example = "mon-sat"}},
        {.name = "closed_announcement",
         .resource =
             Side{.description = "What a caller hears outside the hours, by reference.", .example = "vm-goodbye"},
         .body = Side{.example = "vm-goodbye"}},
        {.name = "closed_target",
         .resource =
             Side{.description = "A number that rings outside the hours and on the days off instead; empty is the "
                                 "announcement.",
                  .example = ""}},
    };
    return fields;
}

const std::vector<PairedField>& holiday_fields() {
    static const std::vector<PairedField> fields = {
        {.name = "name",
         .resource = Side{.example = "Christmas"},
         .body = Side{.example = "Christmas"},
         .max_length = longest_day_off_name},
        {.name = "day",
         .kind = Kind::integer,
         .resource = Side{.description = "Day of the month, 1 to 31.", .example = 25},
         .body = Side{.example = 25},
         .minimum = 0},
        {.name = "month",
         .resource = Side{.description = "`jan` to `dec`.", .example = "dec"},
         .body = Side{.example = "dec"}},
        {.name = "announcement",
         .resource =
             Side{.description =
                      "What a caller hears that day, by reference, before the number the schedule rings outside "
                      "the hours where it has one; empty is the schedule's own announcement where it has none.",
                  .example = ""}},
        {.name = "active", .kind = Kind::boolean, .resource = Side{.example = true}},
    };
    return fields;
}

// The most a whole number of seconds may be, as the actions keep it.
struct Most {
    // Must equal the property's name in the field table exactly; with_most skips a name it does
    // not find.
    std::string_view field;
    std::int64_t most;
};
// The description of `seconds` spells its range out as 1 to 600, so a new value of this constant
// needs that text changed as well.
constexpr Most group_most[] = {{"seconds", longest_ringing}};
// One constant bounds three fields, so changing it moves their maximums together; their
// descriptions name 3600 in words and would need the same change.
constexpr Most queue_most[] = {
    {"max_wait", longest_queue_seconds}, {"announce_every", longest_queue_seconds}, {"service_seconds", longest_queue_seconds}};

// The schema with each field's maximum beside its minimum.
template <std::size_t N>
Json with_most(Json schema, const Most (&most)[N]) {
    for (const Most& bound : most) {
        Json& properties = schema["properties"];
        const std::string name(bound.field);
        // Indexing a missing key would create it, leaving a property that holds nothing but a
        // maximum; the test keeps the schema to the fields it already had.
        if (properties.contains(name)) properties[name]["maximum"] = bound.most;
    }
    return schema;
}

}  // namespace

Json describe_group() { return with_most(resource_schema("One ring group.", group_fields()), group_most); }

// One body schema serves both the create and the change of a group, so it is the description that
// says what a create cannot leave out.
Json describe_group_body() {
    return with_most(body_schema("What a group is made of. A create needs a number. `members` replaces the\nwhole list.",
                                 group_fields()),
                     group_most);
}

Json describe_queue() { return with_most(resource_schema("One call queue.", queue_fields()), queue_most); }

// To add one agent through this body a client sends the full list: with 200 in the queue, adding
// 201 takes `["200", "201"]`, since `["201"]` alone would drop 200.
Json describe_queue_body() {
    return with_most(
        body_schema(
            "What a queue is made of. A create needs a number. `agents` replaces the\nwhole list of extensions in it.",
            queue_fields()),
        queue_most);
}

// `reason` is required like the other three, so an agent who gave none still has it, as the empty
// string in the example.
Json describe_agent() {
    return object_schema("One agent in a queue.",
                         {
                             {.name = "extension", .required = true, .example = "200"},
                             {.name = "signed_in", .kind = Kind::boolean, .required = true, .example = true},
                             {.name = "paused", .kind = Kind::boolean, .required = true, .example = false},
                             {.name = "reason",
                              .description = "Why they are paused, if they said.",
                              .required = true,
                              .example = ""},
                         });
}

// Adds at the end without looking for an `Agent` already there, so calling it twice on one list
// puts the schema in twice.
void refer_to_agent(Components& components) { components.emplace_back("Agent", describe_agent()); }

// No with_most here: the menu table has no whole number to bound.
Json describe_menu() { return resource_schema("One menu a caller presses through.", menu_fields()); }

Json describe_menu_body() {
    return body_schema(
        "What a menu is made of. A create needs a number and an announcement.\n`choices` replaces the whole set of keys.",
        menu_fields());
}

Json describe_schedule() {
    return resource_schema("One schedule: the hours, and what happens outside them.", schedule_fields());
}

Json describe_schedule_body() {
    return body_schema(
        "What a schedule is made of. A create needs a name, `from`, `to`, `days` and\n`closed_announcement`.",
        schedule_fields());
}

Json describe_holiday() { return resource_schema("One day off, every year.", holiday_fields()); }

Json describe_holiday_body() {
    return body_schema("What a day off is made of. A create needs a name, a day and a month.", holiday_fields());
}

// Built with object_schema instead of a paired table, as there is no body for a sound. The
// reference, not the name, is what the announcement fields of menus, schedules and days off hold;
// the menu table uses the same example constant, so the two samples agree.
Json describe_sound() {
    return object_schema("One recording a caller can be played.",
                         {
                             {.name = "name", .description = "What a person reads.", .required = true, .example = example_sound_name},
                             {.name = "reference",
                              .description = "What a menu, a schedule or a number names it by.",
                              .required = true,
                              .example = example_sound_reference},
                         });
}

}  // namespace quolix::openapi
