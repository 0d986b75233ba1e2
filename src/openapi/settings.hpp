#pragma once
// The schemas of the installation's switches as the API answers with them: Settings, and the
// mail server (Mail, never with its password) and the report (Report) inside it.

#include "openapi/schema.hpp"

namespace quolix::openapi {

// The `Settings` schema; it refers to Mail and Report.
Json describe_settings();

// Mail and Report, each with its component name, to be registered beside Settings.
Components describe_settings_parts();

}  // namespace quolix::openapi
