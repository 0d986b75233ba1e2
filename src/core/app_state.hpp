#pragma once
// The one shared state of a serving process: built once at start, handed by reference count to
// every handler, guard and task, never replaced. Fields that change after start sit behind their
// own lock or are atomics; everything else is fixed at start.

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "core/ami_login.hpp"
#include "core/broadcast.hpp"
#include "core/db.hpp"
#include "core/download_shares.hpp"
#include "core/https_starter.hpp"
#include "core/language.hpp"
#include "core/live_status.hpp"
#include "core/locked.hpp"
#include "core/proxy_addresses.hpp"
#include "core/routing_applier.hpp"
#include "core/setup_store.hpp"
#include "core/status_summary.hpp"

namespace quolix {

namespace web {
class Router;
}
namespace http {
class HttpClient;
struct HookTarget;
}

// Where wake-ups of sleeping phones are sent, with which token (none sent when empty), and the
// client that carries them with its time limit per request.
struct WakeClient {
    std::string url;
    std::string token;
    std::shared_ptr<const http::HttpClient> client;
};

// The watch's memory of what it has told: every check told wrong and not yet told well again
// (kept in the setting watch_open), and the findings of its last judged pass. Both map a check
// key to the finding's title.
struct OpenAlerts {
    std::map<std::string, std::string> said;
    std::map<std::string, std::string> seen;
    bool operator==(const OpenAlerts&) const = default;
};

// The finished router, filled once right after the HTTP listener is bound.
class RouterCell {
public:
    // Fills the cell; a second fill leaves the first router in place.
    void fill(std::shared_ptr<const web::Router> router);
    // The router; reading the empty cell is a programming error and stops the reading task.
    std::shared_ptr<const web::Router> get() const;

private:
    mutable std::mutex mutex_;
    std::shared_ptr<const web::Router> router_;
};

struct AppState {
    std::shared_ptr<DbClient> db;
    WakeClient wake;
    // The general outgoing HTTP client, with the library's defaults and no time limit of its own.
    std::shared_ptr<const http::HttpClient> web_client;
    SharedLocked<std::string> sip_domain;
    std::string sip_host;
    std::string dialplan_secret;
    std::string tls_cache;
    RouterCell router;
    Locked<std::string> https_status;
    std::string asterisk_config;
    AmiLogin ami;
    // Where caller names are looked up at the integration; an empty address (or none) asks nobody.
    std::shared_ptr<const http::HookTarget> lookup;
    std::string integration_secret;
    std::string recordings;
    std::string voicemail;
    std::string sounds;
    std::string moves;
    std::string public_url;
    SetupStore setups;
    Locked<std::map<std::string, MonotonicTime>> recording_pauses;
    // The calls whose recording somebody asked for during the call (*3), by linked id, with the
    // moment; the event store takes a call's entry when it registers the recording.
    Locked<std::map<std::string, MonotonicTime>> recordings_asked;
    // What the downloads of recordings and messages under way hold (core/download_shares.hpp).
    FairShares downloads{download_share_rules()};
    std::shared_ptr<SharedLiveStatus> live;
    std::shared_ptr<Broadcast> pulse;
    std::shared_ptr<std::atomic<bool>> ami_up;
    // The watch's latest summary, replaced every pass; readers copy it and judge the copy.
    Locked<StatusSummary> latest_summary;
    // Used by the watch alone; start-up fills it from the setting watch_open.
    Locked<OpenAlerts> open_alerts;
    // The machine this one stands by for (QUOLIX_STANDBY_FOR as read at start); none on a live one.
    std::optional<std::string> live_machine;
    // Whether the live machine answered the standby's last probe; none before the first probe.
    Locked<std::optional<bool>> live_probe;
    // Set by the standby's pull while it loads a pulled copy into the database, cleared after.
    std::atomic<bool> copy_loading{false};

    MonotonicTime started = std::chrono::steady_clock::now();
    std::atomic<std::uint64_t> applies{0};
    std::atomic<bool> routing_live{true};
    // Set once a dial plan has been made live, by this process or, as the settings say, one
    // before it: it logs in to the service as dialplan_login_name, so the dial-plan routes take
    // the secret in no other form from then on.
    std::atomic<bool> dialplan_login_live{false};
    bool trust_proxy = false;
    // The proxies whose forwarded headers are believed when trust_proxy is set.
    ProxyAddresses proxies;
    bool https_from_env = false;
    Language language = Language::german;
    std::optional<bool> cookie_secure;

    // How changes reach Asterisk: the service installs its real applier at start-up, tests a fake.
    std::shared_ptr<RoutingApplier> applier;
    // How the screens start HTTPS for a typed name: the service installs its real starter at
    // start-up, tests a fake.
    std::shared_ptr<HttpsStarter> https_starter;

    // True when a request from this peer has its X-Forwarded-For and X-Forwarded-Host believed:
    // the proxy is trusted and the peer is one of its addresses.
    bool believes_forwarded(std::string_view peer) const { return trust_proxy && proxies.hold(peer); }

    // A copy of the SIP domain, read under the read lock.
    std::string current_sip_domain() const { return sip_domain.copy(); }
};

// "true" gives yes, "false" gives no, anything else (or unset) gives none.
std::optional<bool> read_cookie_secure(const std::optional<std::string>& value);

// True only for exactly "true"; anything else, "TRUE" and "yes" among it, or unset gives false.
bool read_trust_proxy(const std::optional<std::string>& value);

}  // namespace quolix
