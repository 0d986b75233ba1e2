#pragma once
// The argument checks the action families share, so that every family words the same fault with
// the same sentence. A check that can refuse gives its value or a refusal: an Error of kind
// sentence whose text is the finished sentence (translated and filled; the few database-failure
// sentences that are English only say so). The family ends its action with that sentence.
//
// The checks live in a few files by theme; this header brings them all in.

#include "actions/action.hpp"
#include "actions/checks_numbers.hpp"
#include "actions/checks_patterns.hpp"
#include "actions/checks_seconds.hpp"
#include "actions/checks_sip.hpp"
#include "actions/checks_stored.hpp"
#include "actions/checks_text.hpp"
#include "actions/checks_times.hpp"
#include "actions/checks_uses.hpp"
#include "core/result.hpp"

namespace quolix {

// The refused outcome of a check's refusal.
inline ActionOutcome refused(const Error& refusal) { return ActionOutcome::refuse(refusal.text()); }

}  // namespace quolix
