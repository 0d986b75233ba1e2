#pragma once
// The installation's settings changed at once: recording and voicemail for everybody, the hold
// music, the announcement outside the standard hours, the mail server and the report, each part
// only when it is named, all checked and stored in one transaction, so that a refused part leaves
// every setting as it was.

#include "actions/decide.hpp"

namespace quolix {

// Adds settings.set.
void add_settings_actions(ActionTable& table);

}  // namespace quolix
