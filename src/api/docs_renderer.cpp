#include "api/docs_renderer.hpp"

#include <string>

// The file is put into the program's read-only data as it stands; the build names it in
// QUOLIX_REDOC_FILE (scripts/setup fetches it into tools/openapi/redoc).
asm(".pushsection .rodata\n"
    ".global quolix_docs_renderer_begin\n"
    ".type quolix_docs_renderer_begin, @object\n"
    "quolix_docs_renderer_begin:\n"
    ".incbin \"" QUOLIX_REDOC_FILE "\"\n"
    ".global quolix_docs_renderer_end\n"
    ".type quolix_docs_renderer_end, @object\n"
    "quolix_docs_renderer_end:\n"
    ".popsection\n");

extern "C" const char quolix_docs_renderer_begin[];
extern "C" const char quolix_docs_renderer_end[];

namespace quolix::api {

std::string_view docs_renderer() {
    return {quolix_docs_renderer_begin, static_cast<std::size_t>(quolix_docs_renderer_end - quolix_docs_renderer_begin)};
}

Task<web::Response> docs_renderer_script(std::shared_ptr<AppState>, web::Request&) {
    co_return web::Response::bytes(200, "text/javascript; charset=utf-8", std::string(docs_renderer()));
}

}  // namespace quolix::api
