#include "api/member_lists.hpp"

#include <fmt/format.h>

#include "actions/action.hpp"

namespace quolix::api {

OrHalt<std::string> member_list_argument(const std::vector<std::string>& wanted, const std::string& said) {
    std::string joined;
    for (const std::string& entry : wanted) {
        const std::string extension = argument_text(entry);
        if (extension.empty() || extension != entry || extension.find(',') != std::string::npos) {
            const std::string why = fmt::format("There is no extension {}, so it cannot be put in this list.", entry);
            return Halt{.status = 422, .sentence = join_sentences(said, why)};
        }
        if (!joined.empty()) joined += ',';
        joined += extension;
    }
    return joined;
}

}  // namespace quolix::api
