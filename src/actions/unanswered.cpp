#include "actions/unanswered.hpp"

#include "actions/checks.hpp"
#include "asterisk/unanswered.hpp"

namespace quolix {

std::optional<std::string> unanswered_argument(const Arguments& args, std::string_view name) {
    if (args.raw(name).is_null()) return std::nullopt;
    return args.text(name);
}

namespace {

Result<std::string> check_unanswered(Reader& reader, Language language, std::string_view given,
                                     std::string_view own_number) {
    const asterisk::UnansweredWay way = asterisk::read_unanswered_way(given);
    switch (way.kind) {
        case asterisk::UnansweredKind::first_mailbox:
        case asterisk::UnansweredKind::hang_up:
            return asterisk::unanswered_text(way);
        case asterisk::UnansweredKind::mailbox: {
            auto taken = number_taken(reader, extension_kind, way.number);
            if (!taken) return taken.error();
            if (!taken->has_value()) {
                return Error::sentence(say(language,
                                           "There is no extension {extension}, so no mailbox of it can take the calls "
                                           "nobody answered.",
                                           {{"extension", way.number}}));
            }
            return asterisk::unanswered_text(way);
        }
        case asterisk::UnansweredKind::number:
            break;
    }
    if (way.number == own_number) {
        return Error::sentence(say(language,
                                   "{target} is this one itself: a call nobody answered would ring it again and again. "
                                   "Pick another place, or hang up.",
                                   {{"target", way.number}}));
    }
    if (auto target = check_target(reader, language, way.number); !target) return target.error();
    return asterisk::unanswered_text(way);
}

}  // namespace

std::optional<ActionOutcome> settle_unanswered(const ActionContext& c, Reader& reader, std::string& way,
                                               std::string_view own_number) {
    auto checked = check_unanswered(reader, c.language(), way, own_number);
    if (!checked) return refused(checked.error());
    way = std::move(*checked);
    return std::nullopt;
}

}  // namespace quolix
