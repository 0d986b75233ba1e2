#include "asterisk/places_passed.hpp"

#include <fmt/format.h>

#include "asterisk/call_values.hpp"

namespace quolix::asterisk {

std::string write_pass_step(std::string_view number) {
    return fmt::format(" same => n,GoSub(quolix-pass,s,1({}))\n", stored_target(number));
}

std::string write_chosen_step() { return "Set(SHARED(QUOLIX_PATH)=)"; }

std::string write_pass_routine() {
    // FIELDNUM looks the place up in the path as a list: neither the path nor the place ever
    // stands in an expression, only the position FIELDNUM gives. The path is copied first, as a
    // shared variable may change under the routine.
    return fmt::format(
        "\n; A call comes to ring group, queue or menu ARG1. QUOLIX_PATH holds the groups, queues and menus\n"
        "; it passed since a person last chose its way (its caller pressed a menu's key, or somebody\n"
        "; answered it): coming to one of them again is going round in a circle, which goes the\n"
        "; closed way, and the Manager hears so for the call's record.\n"
        "[quolix-pass]\n"
        "exten => s,1,Set(LOCAL(PLACE)={})\n"
        " same => n,Set(LOCAL(PASSED)=${{SHARED(QUOLIX_PATH)}})\n"
        " same => n,GotoIf($[${{FIELDNUM(PASSED,-,${{PLACE}})}} > 0]?circle)\n"
        " same => n,Set(SHARED(QUOLIX_PATH)=${{PASSED}}-${{PLACE}})\n"
        " same => n,Return()\n"
        " same => n(circle),NoOp(quolix: the call came back to ${{PLACE}} after ${{PASSED}}, a circle, so it goes "
        "the closed way)\n"
        " same => n,UserEvent(QuolixCircle,Place: ${{PLACE}})\n"
        " same => n,StackPop()\n"
        " same => n,Goto(quolix-closed,s,1)\n",
        number_in("ARG1"));
}

std::string answered_dial_option() { return fmt::format("U(quolix-answered^{})", channel_id_in("UNIQUEID")); }

std::string answered_queue_gosub() {
    // Queue takes the routine's arguments after a comma, inside its own argument: the quotes keep
    // that comma from splitting Queue's list, and Queue drops them.
    return fmt::format("\"quolix-answered,{}\"", channel_id_in("UNIQUEID"));
}

std::string write_answered_routine() {
    // The caller may have hung up while the phone picked up: a channel that is gone is left be,
    // as Asterisk logs an error for a shared variable of a channel it cannot find.
    return fmt::format(
        "\n; A person answered the call of the channel whose unique id is ARG1; this runs on the\n"
        "; answering phone's channel. From the answer on, the call starts a new path: where the\n"
        "; person sends it is their choice, not a circle.\n"
        "[quolix-answered]\n"
        "exten => s,1,Set(LOCAL(CALLER)={})\n"
        " same => n,GotoIf($[{} = 0]?done)\n"
        " same => n,GotoIf($[${{CHANNEL_EXISTS(${{CALLER}})}} != 1]?done)\n"
        " same => n,Set(SHARED(QUOLIX_PATH,${{CALLER}})=)\n"
        " same => n(done),Return()\n",
        channel_id_in("ARG1"), length_of("CALLER"));
}

}  // namespace quolix::asterisk
