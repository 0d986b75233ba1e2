#pragma once
// Routes that are on while every trunk of their chain is off. Their patterns stay in the dial
// plan, so a number they match is never rung as an extension: the caller hears that nothing goes
// out, and the call ends.

#include <string>
#include <string_view>
#include <vector>

namespace quolix::asterisk {

// "exten => {pattern},1,Goto(quolix-outbound,{the number dialled},1)" per pattern, for
// [quolix-internal].
std::string write_stranded_lines(const std::vector<std::string>& patterns);

// The context [quolix-outbound] includes after every route that can carry a call.
inline constexpr std::string_view stranded_routes_context = "quolix-outbound-stranded";

// That context, one block per pattern: the announcement that nothing goes out.
std::string write_stranded_routes(const std::vector<std::string>& patterns);

}  // namespace quolix::asterisk
