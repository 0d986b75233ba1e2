/*
 * Parses the stored text into a kind and a number, then picks the translated sentence for that
 * kind.
 */
#include "screens/unanswered_words.hpp"

#include "asterisk/unanswered.hpp"

namespace quolix {

std::string unanswered_words(std::string_view stored, Language language) {
    const asterisk::UnansweredWay way = asterisk::read_unanswered_way(stored);
    switch (way.kind) {
        case asterisk::UnansweredKind::hang_up: return say(language, "hang up");
        case asterisk::UnansweredKind::mailbox: return say(language, "the mailbox of {extension}", {{"extension", way.number}});
        case asterisk::UnansweredKind::number: return say(language, "on to {number}", {{"number", way.number}});
        // Leaves the switch for the sentence below, which would also serve a kind without a case.
        case asterisk::UnansweredKind::first_mailbox: break;
    }
    return say(language, "the first member's mailbox");
}

}  // namespace quolix
