#include "asterisk/places_passed.hpp"

#include <fmt/format.h>

#include "asterisk/call_values.hpp"

namespace quolix::asterisk {

std::string write_pass_step(std::string_view number) {
    return fmt::format(" same => n,GoSub(quolix-pass,s,1({}))\n", stored_target(number));
}

std::string write_way_on(std::string_view number, bool passes) {
    return fmt::format("{} same => n,Goto(quolix-dial,{},1)\n", passes ? " same => n,Set(QUOLIX_WAY=1)\n" : "",
                       stored_target(number));
}

std::string write_pass_routine() {
    // FIELDNUM looks the place up in the path as a list: neither the path nor the place ever
    // stands in an expression, only the position FIELDNUM gives. The path is copied first, as a
    // shared variable may change under the routine.
    return fmt::format(
        "\n; A call comes to ring group, queue or menu ARG1. QUOLIX_PATH holds the groups, queues and menus\n"
        "; it passed on the dial plan's own ways (a group's or queue's way for calls nobody took, a\n"
        "; menu's for a caller who pressed nothing or a wrong key), each of which marks the call in\n"
        "; QUOLIX_WAY: coming to one of them again is going round in a circle, which goes the closed way,\n"
        "; and the Manager hears so for the call's record. A call that comes without the mark was sent\n"
        "; here by somebody's choice (a call in, a menu's key, a transfer, a Redirect) and starts anew.\n"
        "[quolix-pass]\n"
        "exten => s,1,Set(LOCAL(PLACE)={})\n"
        " same => n,Set(LOCAL(PASSED)=${{SHARED(QUOLIX_PATH)}})\n"
        " same => n,ExecIf($[{} = 0]?Set(LOCAL(PASSED)=))\n"
        " same => n,Set(QUOLIX_WAY=)\n"
        " same => n,GotoIf($[${{FIELDNUM(PASSED,-,${{PLACE}})}} > 0]?circle)\n"
        " same => n,Set(SHARED(QUOLIX_PATH)=${{PASSED}}-${{PLACE}})\n"
        " same => n,Return()\n"
        " same => n(circle),NoOp(quolix: the call came back to ${{PLACE}} after ${{PASSED}}, a circle, so it goes "
        "the closed way)\n"
        " same => n,UserEvent(QuolixCircle,Place: ${{PLACE}})\n"
        " same => n,StackPop()\n"
        " same => n,Goto(quolix-closed,s,1)\n",
        number_in("ARG1"), length_of("QUOLIX_WAY"));
}

}  // namespace quolix::asterisk
