#include "actions/checks_stored.hpp"

#include "core/text.hpp"

namespace quolix {
namespace {

constexpr std::string_view too_long_sentence =
    "{field} is at most {most} characters long: Asterisk does not read a longer one as it was stored.";
constexpr std::string_view too_many_bytes_sentence =
    "{field} is at most {most} characters long, and a letter such as ä counts as two: Asterisk does not read a "
    "longer one as it was stored.";

// A C1 control in UTF-8: 0xC2 followed by 0x80 to 0x9F.
bool is_c1_control(std::string_view text, std::size_t at) {
    if (static_cast<unsigned char>(text[at]) != 0xC2 || at + 1 >= text.size()) return false;
    auto next = static_cast<unsigned char>(text[at + 1]);
    return next >= 0x80 && next <= 0x9F;
}

}  // namespace

bool has_control_character(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x20 || byte == 0x7F || is_c1_control(text, i)) return true;
    }
    return false;
}

std::optional<std::string> first_argument_with_control_character(const Arguments& args) {
    for (const auto& [name, value] : args.all().items()) {
        if (value.is_string() && has_control_character(value.get_ref<const std::string&>())) return name;
    }
    return std::nullopt;
}

std::size_t counted_length(const TextField& field, std::string_view text) {
    if (field.bytes) return text.size();
    // Characters, not bytes: every byte that does not continue a UTF-8 sequence starts one.
    std::size_t characters = 0;
    for (char c : text) {
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++characters;
    }
    return characters;
}

Status check_length(Language language, const TextField& field, std::string_view text) {
    if (counted_length(field, text) <= field.most) return Ok{};
    const std::string most = std::to_string(field.most);
    return Error::sentence(say(language, field.bytes ? too_many_bytes_sentence : too_long_sentence,
                               {{"field", translate(language, field.label)}, {"most", most}}));
}

}  // namespace quolix
