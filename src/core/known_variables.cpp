#include "core/known_variables.hpp"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "core/text.hpp"

namespace quolix {
namespace {

constexpr std::array<std::string_view, 63> service_names = {
    "QUOLIX_DB", "QUOLIX_DB_HOST", "QUOLIX_DB_PORT", "QUOLIX_DB_NAME", "QUOLIX_DB_USER", "QUOLIX_DB_PASSWORD",
    "QUOLIX_ENV_FILE", "QUOLIX_HTTP_ADDR", "QUOLIX_PUBLIC_URL", "QUOLIX_UI_DIR", "QUOLIX_LANGUAGE",
    "QUOLIX_COOKIE_SECURE", "QUOLIX_TRUST_PROXY", "QUOLIX_PROXY_ADDRESSES", "QUOLIX_SIP_DOMAIN", "QUOLIX_SIP_HOST", "QUOLIX_RECORDINGS",
    "QUOLIX_VOICEMAIL", "QUOLIX_SOUNDS", "QUOLIX_MOVES", "QUOLIX_UPDATE_URL", "QUOLIX_WATCH_EVERY",
    "QUOLIX_WATCH_QUIET", "QUOLIX_ASTERISK_CONFIG", "QUOLIX_ASTERISK_SOUNDS", "QUOLIX_AMI_ADDR", "QUOLIX_AMI_USER", "QUOLIX_AMI_SECRET",
    "QUOLIX_AMI_BIND", "QUOLIX_DIALPLAN_SECRET", "QUOLIX_DIALPLAN_URL", "QUOLIX_EXTERNAL_ADDRESS",
    "QUOLIX_LOCAL_NETS", "QUOLIX_RTP_PORTS", "QUOLIX_INBOUND_TARGET", "QUOLIX_HTTPS_ADDR", "QUOLIX_TLS_CERT",
    "QUOLIX_TLS_KEY", "QUOLIX_TLS_DOMAIN", "QUOLIX_TLS_MAIL", "QUOLIX_TLS_CACHE", "QUOLIX_ACME_DIRECTORY",
    "QUOLIX_ACME_CA_FILE", "QUOLIX_INTEGRATION_URL", "QUOLIX_INTEGRATION_TOKEN", "QUOLIX_INTEGRATION_LOOKUP",
    "QUOLIX_INTEGRATION_SECRET", "QUOLIX_ALERT_URL", "QUOLIX_WAKE_URL", "QUOLIX_WAKE_TOKEN",
    "QUOLIX_WAKE_TOKEN_FILE", "QUOLIX_BACKUPS", "QUOLIX_BACKUP_TO", "QUOLIX_BACKUP_KEY", "QUOLIX_BACKUP_COMMAND",
    "QUOLIX_BACKUP_FILE", "QUOLIX_BACKUP_KEEP", "QUOLIX_BACKUP_EVERY", "QUOLIX_STANDBY_FOR",
    "QUOLIX_STANDBY_EVERY", "QUOLIX_STANDBY_LIVE", "QUOLIX_TRUNK_SECRET", "QUOLIX_SERVICE_FILE",
};

// The scripts' own variables (scripts/test, scripts/serve, scripts/fuzz and the tests): they reach
// a service that a script or a test starts, and mean nothing to it.
constexpr std::array<std::string_view, 9> script_names = {
    "QUOLIX_JOBS",   "QUOLIX_BUILD_DIR",  "QUOLIX_KEEP_ASTERISK", "QUOLIX_SERVE_DB_PORT",  "QUOLIX_SERVE_AMI_PORT",
    "QUOLIX_BINARY", "QUOLIX_SOURCE_DIR", "QUOLIX_FUZZ",          "QUOLIX_FUZZ_BUILD_DIR",
};

constexpr std::size_t nearest_room = 2;

std::string in_capitals(std::string_view text) {
    std::string upper(text);
    for (char& c : upper) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return upper;
}

// The optimal-string-alignment distance: letters added, left out, changed, or two neighbours swapped.
std::size_t edit_distance(std::string_view a, std::string_view b) {
    std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
    for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
    for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t change = a[i - 1] == b[j - 1] ? 0 : 1;
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + change});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
            }
        }
    }
    return d[a.size()][b.size()];
}

}  // namespace

std::span<const std::string_view> service_variables() { return service_names; }

bool is_known_variable(std::string_view name) {
    if (starts_with(name, "QUOLIX_TEST_")) return true;
    return std::find(service_names.begin(), service_names.end(), name) != service_names.end() ||
           std::find(script_names.begin(), script_names.end(), name) != script_names.end();
}

std::optional<std::string_view> nearest_known_variable(std::string_view name) {
    // Names are compared in capitals, so "quolix_http_addr" is found as well.
    const std::string upper = in_capitals(name);
    std::optional<std::string_view> nearest;
    std::size_t best = nearest_room + 1;
    for (std::string_view known : service_names) {
        const std::size_t distance = edit_distance(upper, known);
        if (distance < best) {
            best = distance;
            nearest = known;
        }
    }
    return nearest;
}

}  // namespace quolix
