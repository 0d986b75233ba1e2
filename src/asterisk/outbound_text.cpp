#include "asterisk/outbound_text.hpp"

#include <fmt/format.h>

#include "asterisk/call_values.hpp"
#include "asterisk/dial_patterns.hpp"

namespace quolix::asterisk {
namespace {

constexpr std::string_view whole_number = "${EXTEN}";

// The trunk's own outbound caller, or the empty text when it has none.
std::string_view caller_of(std::string_view trunk, const std::vector<DialTrunk>& trunk_callers) {
    for (const auto& caller : trunk_callers) {
        if (caller.name == trunk) return caller.outbound_caller;
    }
    return {};
}

}  // namespace

std::string write_outbound_line(const std::vector<DialRoute>& routes) {
    std::string out;
    for (const auto& route : routes) {
        // The route is found again in [quolix-outbound] by the number in what was dialled, so
        // nothing but that number reaches Dial.
        out += fmt::format("exten => {},1,Goto(quolix-outbound,{},1)\n", route.pattern, number_or_invalid("EXTEN"));
    }
    return out;
}

std::string render_trunk_chain(std::string_view trunk_name, const std::vector<std::string>& fallback_trunks,
                               std::string_view dial_expression, const std::vector<DialTrunk>& trunk_callers) {
    const std::vector<std::string> chain =
        trunk_chain(DialRoute{.trunk_name = std::string(trunk_name), .fallback_trunks = fallback_trunks});
    std::string out;
    for (std::size_t k = 1; k <= chain.size(); ++k) {
        const std::string& trunk = chain[k - 1];
        // An endpoint's callerid would replace the caller of every call coming in over the trunk,
        // so the trunk's number is shown here, on the way out.
        if (auto caller = caller_of(trunk, trunk_callers); !caller.empty()) {
            out += fmt::format(" same => n,ExecIf($[{} = 0]?Set(CALLERID(num)={}))\n", length_of("SHOW"),
                               expression_number(caller));
        }
        out += fmt::format(" same => n,Dial(PJSIP/{}@{},60,U(quolix-announce))\n", dial_expression, trunk);
        if (k < chain.size()) {
            out += fmt::format(
                " same => n,GotoIf($[\"${{DIALSTATUS}}\" = \"CHANUNAVAIL\" | \"${{DIALSTATUS}}\" = \"CONGESTION\"]?try{})\n"
                " same => n,NoOp(quolix: ${{EXTEN}} went out via {}, ${{DIALSTATUS}})\n"
                " same => n,Hangup()\n"
                " same => n(try{}),NoOp(quolix: {} is down or refused ${{EXTEN}}, trying {})\n",
                k + 1, trunk, k + 1, trunk, chain[k]);
        } else {
            out += fmt::format(
                " same => n,NoOp(quolix: ${{EXTEN}} went out via {}, ${{DIALSTATUS}})\n"
                " same => n,Hangup()\n",
                trunk);
        }
    }
    return out;
}

std::string write_outbound_route(const DialRoute& route, const std::vector<DialTrunk>& trunk_callers) {
    const std::string note = route.note.empty() ? std::string() : fmt::format("; {}\n", route.note);
    // The prefix stands in Dial's argument list, where "&" adds a target and "," ends it: one that
    // is no number (stored before the checks) dials nothing, rather than something else.
    if (expression_number(route.prepend) != route.prepend) {
        return fmt::format(
            "{}exten => {},1,NoOp(quolix: outbound ${{EXTEN}} via {} has a prefix that is no number)\n"
            " same => n,Goto(quolix-unknown,s,1)\n",
            note, route.pattern, route.trunk_name);
    }
    const std::string expression = dial_expression(route);
    const std::string shown_as = expression == whole_number ? std::string() : fmt::format(" as {}", expression);
    // The route's caller goes in through Set, which takes the rest of its line as the value: as an
    // argument of GoSub a comma in it would end it. Only the number in it is written: [quolix-caller]
    // puts SHOW into ExecIf's step, which reads the value's ":" and ")" as its own.
    return fmt::format(
        "{}exten => {},1,NoOp(quolix: outbound ${{EXTEN}} via {}{})\n"
        " same => n,GoSub(quolix-record,s,1({},out))\n"
        " same => n,Set(SHOW={})\n"
        " same => n,GoSub(quolix-caller,s,1)\n"
        "{}",
        note, route.pattern, route.trunk_name, shown_as, number_in("CALLERID(num)"), expression_number(route.caller_id),
        render_trunk_chain(route.trunk_name, route.fallback_trunks, expression, trunk_callers));
}

std::string write_outbound_routes(const std::vector<DialRoute>& routes, const std::vector<DialTrunk>& trunk_callers) {
    std::string out;
    for (const auto& route : routes) out += write_outbound_route(route, trunk_callers);
    return out;
}

std::string write_outbound_context(const std::vector<DialRoute>& routes, const std::vector<DialTrunk>& trunk_callers) {
    return fmt::format(
        "\n; Out to the world, in the order the patterns are tried. A number no pattern takes goes\n"
        "; to [quolix-unknown].\n[quolix-outbound]\n{}exten => i,1,Goto(quolix-unknown,s,1)\n",
        write_outbound_routes(routes, trunk_callers));
}

}  // namespace quolix::asterisk
