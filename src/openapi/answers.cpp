/*
 * Builds the schemas for what a write or a refusal answers. The entry builders in entry.cpp pair
 * these with the fixed component names `Said` and `Refusal`, while done_name supplies the name for
 * a describe_done result. That same function names both the registered component and the reference
 * to it, so a change of prefix stays consistent.
 */
#include "openapi/answers.hpp"

namespace quolix::openapi {

Json describe_said() {
    return object_schema("A sentence and nothing else, for a write that leaves no resource behind.",
                         {{.name = "said", .required = true, .example = "56 is removed."}});
}

Json describe_refusal() {
    return object_schema(
        "What the API says when it will not, and when it did but Asterisk has not\n"
        "taken it up yet: the sentence, and whether it was a refusal. One shape for\n"
        "every status, so a client reads one field.",
        {
            {.name = "error",
             .description = "The sentence the screen would have shown.",
             .required = true,
             .example = "There is already an extension 56."},
            {.name = "refused",
             .kind = Kind::boolean,
             .description = "True on every refusal, and false on the one answer that wears this\n"
                            "shape and is not one: the 202, where the write happened and Asterisk\n"
                            "has not taken it.",
             .required = true,
             .example = true},
        });
}

// Takes the resource by value and moves it in at the end, so a caller that still needs its schema
// passes a copy, as write_components does.
Json describe_done(Json resource) {
    // The example sentence belongs to `said` itself; the component as a whole has no example.
    Json said = field_schema({.name = "said",
                              .description = "What happened, in words. A password or a token shown once is in here."});
    said["example"] = "Extension 56 exists and can register now.";
    Json schema;
    schema["type"] = "object";
    schema["description"] =
        "What a write answers: the sentence the screen would have shown, and the\n"
        "thing as it is now. The sentence matters: a new extension's password is\n"
        "in it, once, and nowhere else.";
    // Both are required, so a client can read the sentence and the new state without testing for
    // either.
    schema["required"] = Json::array({"said", "result"});
    schema["properties"]["said"] = std::move(said);
    schema["properties"]["result"] = std::move(resource);
    return schema;
}

std::string done_name(std::string_view resource) { return "Done_" + std::string(resource); }

}  // namespace quolix::openapi
