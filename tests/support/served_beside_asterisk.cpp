#include "support/served_beside_asterisk.hpp"

#include <fmt/format.h>

namespace quolix::testing {

EnvChanges served_environment(const ServedBesideAsterisk& served) {
    const std::filesystem::path& run = served.run;
    return {
        {"QUOLIX_ENV_FILE", (run / "none.env").string()},
        {"QUOLIX_DB", served.database},
        {"QUOLIX_HTTP_ADDR", fmt::format("127.0.0.1:{}", served.http_port)},
        {"QUOLIX_DIALPLAN_URL", fmt::format("http://127.0.0.1:{}", served.http_port)},
        {"QUOLIX_DIALPLAN_SECRET", served.dialplan_secret},
        {"QUOLIX_ASTERISK_CONFIG", (run / "etc" / "asterisk").string()},
        {"QUOLIX_AMI_ADDR", fmt::format("127.0.0.1:{}", served.ami_port)},
        {"QUOLIX_AMI_USER", "quolix"},
        {"QUOLIX_AMI_SECRET", served.ami_secret},
        {"QUOLIX_LANGUAGE", "en"},
        {"QUOLIX_RECORDINGS", (run / "var" / "spool" / "asterisk" / "monitor").string()},
        {"QUOLIX_VOICEMAIL", (run / "var" / "spool" / "asterisk" / "voicemail").string()},
        {"QUOLIX_SOUNDS", (run / "sounds").string()},
        {"QUOLIX_BACKUPS", (run / "backups").string()},
        {"QUOLIX_MOVES", (run / "moves").string()},
        {"QUOLIX_TLS_CACHE", (run / "acme").string()},
        {"QUOLIX_WAKE_TOKEN_FILE", (run / "wake-token").string()},
        {"QUOLIX_ACME_DIRECTORY", "https://127.0.0.1:1/dir"},
        {"QUOLIX_UPDATE_URL", "http://127.0.0.1:1/alpine/latest"},
        {"QUOLIX_WAKE_URL", "http://127.0.0.1:1/wake"},
        {"QUOLIX_INTEGRATION_SECRET", std::nullopt},
        {"QUOLIX_SIP_DOMAIN", std::nullopt},
        {"QUOLIX_UI_DIR", std::nullopt},
        {"QUOLIX_HTTPS_ADDR", std::nullopt},
        {"QUOLIX_ACME_CA_FILE", std::nullopt},
        {"QUOLIX_DB_HOST", std::nullopt},
        {"QUOLIX_DB_PORT", std::nullopt},
        {"QUOLIX_DB_NAME", std::nullopt},
        {"QUOLIX_DB_USER", std::nullopt},
        {"QUOLIX_DB_PASSWORD", std::nullopt},
        {"QUOLIX_AMI_BIND", std::nullopt},
        {"QUOLIX_EXTERNAL_ADDRESS", std::nullopt},
        {"QUOLIX_LOCAL_NETS", std::nullopt},
        {"QUOLIX_RTP_PORTS", std::nullopt},
        {"QUOLIX_STANDBY_FOR", std::nullopt},
    };
}

}  // namespace quolix::testing
