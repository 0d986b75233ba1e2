/*
 * Writes the API description to standard output as YAML, reporting a failed write as an error.
 */
#include "api/api_document.hpp"
#include "core/log.hpp"
#include "verbs/verbs.hpp"

namespace quolix {

Status run_openapi() {
    if (!write_out(api::api_document().yaml())) {
        return Error::sentence("could not write the API description to standard output");
    }
    return Ok{};
}

}  // namespace quolix
