#pragma once
// The outbound routes in the dial plan: the phones' lines into [quolix-outbound], that context
// with one block per route, and each route's chain of trunks. Values are written as they stand
// (render_asterisk_config hands in a plan without line breaks in its values).

#include <string>
#include <string_view>
#include <vector>

#include "asterisk/routing_data.hpp"

namespace quolix::asterisk {

// "exten => {pattern},1,Goto(quolix-outbound,${EXTEN},1)" per route, in list order.
std::string write_outbound_line(const std::vector<DialRoute>& routes);

// The dialling lines of one route: each trunk of the chain in turn, moving on only when the
// trunk is unavailable or congested. The labels try2, try3, ... are unique within the route.
// A trunk of `trunk_callers` shows its outbound caller when [quolix-caller] chose no number.
std::string render_trunk_chain(std::string_view trunk_name, const std::vector<std::string>& fallback_trunks,
                               std::string_view dial_expression, const std::vector<DialTrunk>& trunk_callers);

// One route's block: its note as a comment, the recording wish, the caller number, the chain.
std::string write_outbound_route(const DialRoute& route, const std::vector<DialTrunk>& trunk_callers);

// Every route's block, in list order.
std::string write_outbound_routes(const std::vector<DialRoute>& routes, const std::vector<DialTrunk>& trunk_callers);

// The [quolix-outbound] context, after an empty line and its comment: it includes one context
// per route in list order, each holding that route's block, so that the first route whose
// pattern matches carries the call.
std::string write_outbound_context(const std::vector<DialRoute>& routes, const std::vector<DialTrunk>& trunk_callers,
                                   const std::vector<std::string>& stranded_patterns);

// The name of the context of the route at `index` (from 0) of the list: quolix-outbound-1, ...
std::string outbound_route_context(std::size_t index);

}  // namespace quolix::asterisk
