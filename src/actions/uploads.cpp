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

std::size_t upload_argument_size(const Arguments& args, std::string_view name) {
    const nlohmann::json& value = args.raw(name);
    if (!value.is_string()) return 0;
    std::string_view data = trim(value.get_ref<const std::string&>());
    if (std::size_t comma = data.rfind(','); comma != std::string_view::npos) data.remove_prefix(comma + 1);
    std::size_t padding = 0;
    while (!data.empty() && data.back() == '=' && padding < 2) {
        data.remove_suffix(1);
        ++padding;
    }
    // Four characters carry three bytes; what is left over carries one byte less than it has characters.
    const std::size_t rest = data.size() % 4;
    return data.size() / 4 * 3 + (rest > 1 ? rest - 1 : 0);
}

}  // namespace quolix
