#pragma once
// Whether Asterisk gets into its database: the route its odbc.ini gives it (host, port, database,
// role and password of the data source "quolix") is tried from here, since the manager account has
// no right to ask Asterisk itself. A password quolix was given wrong for Asterisk leaves every phone
// unregistered and every call refused while quolix's own connection works.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "core/db_route.hpp"
#include "core/status_summary.hpp"

namespace quolix {

// The [quolix] data source of an odbc.ini text: Servername, Port, Database, Username and Password
// (keys in any case, values trimmed as unixODBC trims them). None without that section.
std::optional<AsteriskDb> odbc_ini_route(std::string_view text);

// Reads `folder`/odbc.ini and tries its route, each attempt within `limit`. Blocking: call it
// through run_blocking. Unknown when the file or its data source is not there.
AsteriskDbRoute check_asterisk_db_route(const std::string& folder,
                                        std::chrono::seconds limit = std::chrono::seconds(5));

}  // namespace quolix
