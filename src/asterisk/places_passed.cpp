#include "asterisk/places_passed.hpp"

#include <fmt/format.h>

#include "asterisk/call_values.hpp"

namespace quolix::asterisk {

std::string write_pass_step(std::string_view number) {
    return fmt::format(" same => n,GoSub(quolix-pass,s,1({}))\n", stored_target(number));
}

std::string write_chosen_step() { return "Set(QUOLIX_PATH=)"; }

std::string write_pass_routine() {
    // FIELDNUM looks the place up in the path as a list: neither the path nor the place ever
    // stands in an expression, only the position FIELDNUM gives.
    return fmt::format(
        "\n; A call comes to ring group, queue or menu ARG1. QUOLIX_PATH holds the groups, queues and menus\n"
        "; it passed since its caller last pressed a menu's key: coming to one of them again is going\n"
        "; round in a circle, which goes the closed way.\n"
        "[quolix-pass]\n"
        "exten => s,1,Set(LOCAL(PLACE)={})\n"
        " same => n,GotoIf($[${{FIELDNUM(QUOLIX_PATH,-,${{PLACE}})}} > 0]?circle)\n"
        " same => n,Set(QUOLIX_PATH=${{QUOLIX_PATH}}-${{PLACE}})\n"
        " same => n,Return()\n"
        " same => n(circle),NoOp(quolix: the call came back to ${{PLACE}} after ${{QUOLIX_PATH}}, a circle, so it goes "
        "the closed way)\n"
        " same => n,StackPop()\n"
        " same => n,Goto(quolix-closed,s,1)\n",
        number_in("ARG1"));
}

}  // namespace quolix::asterisk
