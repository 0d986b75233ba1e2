#include "web/framing.hpp"

#include <string>
#include <vector>

#include "core/text.hpp"

namespace quolix::web {
namespace {

// The codings of every Transfer-Encoding line in order, lower case; empty list elements dropped.
std::vector<std::string> transfer_codings(const HeaderList& headers) {
    std::vector<std::string> codings;
    for (const std::string& line : headers.get_all("transfer-encoding")) {
        for (const std::string& piece : split(line, ',')) {
            const std::string_view coding = trim(piece);
            if (!coding.empty()) codings.push_back(to_lower_ascii(coding));
        }
    }
    return codings;
}

}  // namespace

std::optional<Response> refuse_framing(unsigned version, const HeaderList& headers) {
    const std::size_t hosts = headers.get_all("host").size();
    if (hosts > 1) return Response::text(400, "a request names its host once");
    if (hosts == 0 && version >= 11) return Response::text(400, "a request of HTTP/1.1 names its host");

    if (!headers.has("transfer-encoding")) return std::nullopt;
    if (version < 11) return Response::text(400, "a request of HTTP/1.0 has no transfer coding");
    const std::vector<std::string> codings = transfer_codings(headers);
    // Only a final "chunked" says where the body ends; anything else leaves it in doubt.
    if (codings.empty() || codings.back() != "chunked")
        return Response::text(400, "a body's transfer coding ends in chunked");
    for (std::size_t i = 0; i + 1 < codings.size(); ++i) {
        if (codings[i] == "chunked") return Response::text(400, "a body is chunked once");
    }
    if (codings.size() > 1) return Response::text(501, "this server decodes no transfer coding but chunked");
    return std::nullopt;
}

}  // namespace quolix::web
