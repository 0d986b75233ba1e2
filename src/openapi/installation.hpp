#pragma once
// The two operations on the installation as a whole, as the API document describes them: what
// this installation is (GET /api/v1) and changing its switches (PUT /api/v1/settings), with the
// schema components each brings into the document.

#include "openapi/entry.hpp"

namespace quolix::openapi {

// Appends Installation, Counts, then Refusal once for each of the 401 and 403 answers.
void describe_installation(Components& components);

// Appends SettingsBody, MailBody, ReportBody; Settings, Mail and Report; Done_Settings with Mail
// and Report once more for the schemas nested in it; and Refusal for the 422 answer.
void describe_settings_body(Components& components);

// The entries of `installation` and `set_settings`, their components included.
Entry installation_entry();
Entry set_settings_entry();

}  // namespace quolix::openapi
