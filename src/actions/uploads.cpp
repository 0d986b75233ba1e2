#include "actions/uploads.hpp"

#include "core/base64.hpp"

namespace quolix {

Result<std::optional<std::string>> read_upload_argument(const Arguments& args, std::string_view name,
                                                        Language language) {
    const std::string text = args.text(name);
    if (text.empty()) return std::optional<std::string>();
    std::string_view data = text;
    if (std::size_t comma = data.rfind(','); comma != std::string_view::npos) data.remove_prefix(comma + 1);
    auto bytes = decode_base64(data);
    if (!bytes) return Error::sentence(say(language, "The file did not arrive whole. Pick it again."));
    return std::optional<std::string>(std::move(*bytes));
}

}  // namespace quolix
