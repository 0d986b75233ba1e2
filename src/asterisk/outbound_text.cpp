#include "asterisk/outbound_text.hpp"

#include <fmt/format.h>

#include "asterisk/call_values.hpp"
#include "asterisk/dial_patterns.hpp"
#include "asterisk/stranded_routes.hpp"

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
        // A recorded call's far end hears the tone when it answers, before it is joined: Dial
        // plays it on the trunk's leg, so no routine runs there that a hang-up could cut short.
        out += " same => n,ExecIf($[\"${QUOLIX_RECORDED}\" = \"1\"]?Set(QUOLIX_FAR_TONE=A(beep)):Set(QUOLIX_FAR_TONE=))\n";
        out += fmt::format(" same => n,Dial(PJSIP/{}@{},60,${{QUOLIX_FAR_TONE}})\n", dial_expression, trunk);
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
    // Digits removed can leave nothing of a short number ("9" on _9 with one removed), and Dial
    // would call the provider with no number: such a call is a number nothing here takes. Every
    // route has this step, so a route's block keeps its shape when its digits change.
    return fmt::format(
        "{}exten => {},1,NoOp(quolix: outbound ${{EXTEN}} via {}{})\n"
        " same => n,GotoIf($[${{LEN({})}} = 0]?quolix-unknown,s,1)\n"
        " same => n,GoSub(quolix-record,s,1({},out))\n"
        " same => n,Set(SHOW={})\n"
        " same => n,GoSub(quolix-caller,s,1)\n"
        "{}",
        note, route.pattern, route.trunk_name, shown_as, expression, number_in("CALLERID(num)"),
        expression_number(route.caller_id),
        render_trunk_chain(route.trunk_name, route.fallback_trunks, expression, trunk_callers));
}

std::string write_outbound_routes(const std::vector<DialRoute>& routes, const std::vector<DialTrunk>& trunk_callers) {
    std::string out;
    for (const auto& route : routes) out += write_outbound_route(route, trunk_callers);
    return out;
}

std::string write_outbound_context(const std::vector<DialRoute>& routes, const std::vector<DialTrunk>& trunk_callers,
                                   const std::vector<std::string>& stranded_patterns) {
    // Within one context Asterisk takes the closest matching pattern, wherever it stands; the
    // contexts a context includes it tries one after another, in the order they are named. So
    // each route is a context of its own, included in the routes' order: the first route whose
    // pattern matches the number carries the call, however closely a later one would match.
    // Routes none of whose trunks is on come last: while another route can carry a number, it
    // goes out there.
    std::string includes;
    std::string contexts;
    for (std::size_t index = 0; index < routes.size(); ++index) {
        const std::string name = outbound_route_context(index);
        includes += fmt::format("include => {}\n", name);
        contexts += fmt::format("\n[{}]\n{}", name, write_outbound_route(routes[index], trunk_callers));
    }
    if (!stranded_patterns.empty()) {
        includes += fmt::format("include => {}\n", stranded_routes_context);
        contexts += write_stranded_routes(stranded_patterns);
    }
    return fmt::format(
        "\n; Out to the world, in the order the patterns are tried.\n"
        "; Each route has a context of its own, and Asterisk tries the included contexts\n"
        "; in the order they are named: the first route whose pattern matches takes the call.\n"
        "; A number no pattern takes goes to [quolix-unknown].\n"
        "[quolix-outbound]\n{}exten => i,1,Goto(quolix-unknown,s,1)\n{}",
        includes, contexts);
}

std::string outbound_route_context(std::size_t index) { return fmt::format("quolix-outbound-{}", index + 1); }

}  // namespace quolix::asterisk
