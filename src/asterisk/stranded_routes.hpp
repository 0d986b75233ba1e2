#pragma once
// Routes that are on while every trunk of their chain is off. Their patterns stay in the dial
// plan, so a number they match is never rung as an extension: the caller hears that nothing goes
// out, and the call ends.

#include <string>
#include <vector>

namespace quolix::asterisk {

// "exten => {pattern},1,Goto(quolix-outbound,${EXTEN},1)" per pattern, for [quolix-internal].
std::string write_stranded_lines(const std::vector<std::string>& patterns);

// One block per pattern, for [quolix-outbound]: the announcement that nothing goes out.
std::string write_stranded_routes(const std::vector<std::string>& patterns);

}  // namespace quolix::asterisk
