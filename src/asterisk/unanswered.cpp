#include "asterisk/unanswered.hpp"

#include <fmt/format.h>

namespace quolix::asterisk {

std::string write_unanswered_context(std::string_view voicemail) {
    return fmt::format(
        "\n; Nobody in a ring group answered, or a queue took nobody. Only a call the schedule let\n"
        "; in as closed hears the closed announcement; within the hours, and from a handset, the\n"
        "; first member's mailbox takes it when voicemail is on, else the caller hears that nobody\n"
        "; is free.\n"
        "[quolix-unanswered]\n"
        "exten => s,1,NoOp(quolix: nobody answered, mailbox ${{QUOLIX_MAILBOX}})\n"
        " same => n,GotoIf($[\"${{QUOLIX_CLOSED}}\" = \"1\"]?quolix-closed,s,1)\n"
        " same => n,GotoIf($[\"{}\" != \"all\" | \"${{QUOLIX_MAILBOX}}\" = \"\"]?nobody)\n"
        "; u: the caller hears \"unavailable\", not \"busy\".\n"
        " same => n,VoiceMail(${{QUOLIX_MAILBOX}}@quolix,u)\n"
        " same => n,Hangup()\n"
        " same => n(nobody),Answer()\n"
        " same => n,Playback(vm-nobodyavail&vm-goodbye)\n"
        " same => n,Hangup()\n",
        voicemail);
}

}  // namespace quolix::asterisk
