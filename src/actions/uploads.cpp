#include "actions/uploads.hpp"

#include "core/base64.hpp"
#include "core/text.hpp"

namespace quolix {

Result<std::optional<std::string>> read_upload_argument(const Arguments& args, std::string_view name,
                                                        Language language) {
    // Read where the request holds it: an upload of 200 MiB is not copied on its way to the decoder.
    const nlohmann::json& value = args.raw(name);
    if (!value.is_string()) return std::optional<std::string>();
    std::string_view data = trim(value.get_ref<const std::string&>());
    if (data.empty()) return std::optional<std::string>();
    if (std::size_t comma = data.rfind(','); comma != std::string_view::npos) data.remove_prefix(comma + 1);
    auto bytes = decode_base64(data);
    if (!bytes) return Error::sentence(say(language, "The file did not arrive whole. Pick it again."));
    return std::optional<std::string>(std::move(*bytes));
}

}  // namespace quolix
