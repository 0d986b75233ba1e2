#include "actions/opening.hpp"

namespace quolix {
namespace {

// Nothing is looked up: whether the call or message is there shows when the address is fetched.
// The identifiers are filled in as sent, blanks and all.
Task<ActionOutcome> open_recording(ActionContext& c) {
    co_return c.done("The recording of {call_id} is at /api/recording/{call_id}.",
                     {{"call_id", c.args.untrimmed("call_id")}});
}

Task<ActionOutcome> open_message(ActionContext& c) {
    co_return c.done("That message is at /api/message/{message}.", {{"message", c.args.untrimmed("message")}});
}

}  // namespace

void add_opening_actions(ActionTable& table) {
    table["recording.open"] = {open_recording, {"call_id"}};
    table["message.open"] = {open_message, {"message"}};
}

}  // namespace quolix
