#include "serving/serve.hpp"
#include "serving/start_checks.hpp"

#include <boost/asio/detached.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/this_coro.hpp>
#include <fmt/format.h>

#include "asterisk/apply_routing.hpp"
#include "asterisk/routing_catch_up.hpp"
#include "asterisk/dialplan_login.hpp"
#include "backup/retention.hpp"
#include "backup/scheduled_backups.hpp"
#include "backup/standby_pull.hpp"
#include "calls/call_event_fan_out.hpp"
#include "calls/event_reader.hpp"
#include "calls/event_store.hpp"
#include "calls/reconcile.hpp"
#include "calls/wake_aliases.hpp"
#include "calls/wake_ups.hpp"
#include "core/app_state.hpp"
#include "core/clock.hpp"
#include "core/config_hints.hpp"
#include "core/db.hpp"
#include "core/db_route.hpp"
#include "core/env.hpp"
#include "core/https_settings.hpp"
#include "core/listen_address.hpp"
#include "core/log.hpp"
#include "core/migrations.hpp"
#include "core/public_url.hpp"
#include "core/quiet_trim.hpp"
#include "core/settings.hpp"
#include "http_client/http_client.hpp"
#include "install/update_check.hpp"
#include "mail/report_schedule.hpp"
#include "mail/voicemail_mailer.hpp"
#include "manager/callback_dialer.hpp"
#include "manager/pulse.hpp"
#include "manager/refused_login.hpp"
#include "serving/router_assembly.hpp"
#include "serving/start_https.hpp"
#include "snapshot/backup_facts.hpp"
#include "tls/https_serving.hpp"
#include "web/client_address.hpp"
#include "web/plugin_lookups.hpp"
#include "web/router.hpp"
#include "web/server.hpp"
#include "watch/watch_task.hpp"

namespace quolix {
namespace {

namespace asio = boost::asio;

// A server that ended with a failure, carried out of the pair that join_servers waits on.
struct StoppedServing : std::exception {
    explicit StoppedServing(Error error) : error(std::move(error)) {}
    const char* what() const noexcept override { return error.text().c_str(); }
    Error error;
};

Task<void> serving_or_throwing(Task<Status> server) {
    Status ended = co_await std::move(server);
    if (!ended) throw StoppedServing(ended.error());
}

// Waits on both servers: when either ends with a failure, says "stopped serving: {}" and ends the
// process with status 1; when both have ended without one, serving is over.
Task<Status> join_servers(Task<Status> first, Task<Status> second) {
    using namespace asio::experimental::awaitable_operators;
    try {
        co_await (serving_or_throwing(std::move(first)) && serving_or_throwing(std::move(second)));
    } catch (const StoppedServing& stopped) {
        print_err(fmt::format("stopped serving: {}", stopped.error.text()));
        exit_process(1);
    }
    co_return Ok{};
}

}  // namespace

Task<std::string> starting_sip_domain(DbClient& db, std::string from_env) {
    // A stored SIP domain replaces the environment's, even when it is empty.
    if (auto stored = co_await read_setting(db, "sip_domain")) co_return *stored;
    co_return from_env;
}

Task<Status> serve() {
    auto executor = co_await asio::this_coro::executor;

    // 1-4: the configuration the start-up needs.
    AmiLogin ami{
        .address = read_env_or("QUOLIX_AMI_ADDR", "127.0.0.1:5038"),
        .username = read_env_or("QUOLIX_AMI_USER", "quolix"),
        .secret = read_env_or("QUOLIX_AMI_SECRET", default_ami_secret),
    };
    const std::string http_addr = read_env_or("QUOLIX_HTTP_ADDR", "127.0.0.1:8080");
    // A listener address that cannot work is told before the database is touched.
    if (!split_listen_address(http_addr)) {
        co_return Error::sentence(fmt::format(
            "QUOLIX_HTTP_ADDR is \"{}\", which is no address to listen on: write host:port, such as 127.0.0.1:8080",
            http_addr));
    }
    Result<ProxyAddresses> proxies = ProxyAddresses::read(read_env("QUOLIX_PROXY_ADDRESSES").value_or(""));
    if (!proxies) co_return proxies.error();
    const std::string tls_cache = read_env_or("QUOLIX_TLS_CACHE", "/var/lib/quolix/acme");
    // 3: settings, nothing, or why the variables make no working setting; acted on in step 30.
    const HttpsFromEnv https_from_env = read_https_settings_from_env(tls_cache);
    const std::string conninfo = read_db_conninfo();
    const std::string wake_url = read_env_or("QUOLIX_WAKE_URL", default_wake_url);
    const std::string sip_domain_env = read_env_or("QUOLIX_SIP_DOMAIN", built_in_sip_domain);
    const std::string dialplan_secret = read_env("QUOLIX_DIALPLAN_SECRET").value_or("");
    const std::optional<bool> cookie_secure = read_cookie_secure(read_env("QUOLIX_COOKIE_SECURE"));

    // 5: every value that would have the service run wrongly, with what to write instead; the
    // route Asterisk is given to the database says itself when it goes without a password.
    for (const std::string& line : co_await run_blocking([] { return check_start_configuration(); })) {
        print_err(fmt::format("WARNING   {}", line));
    }
    (void)read_asterisk_db();
    if (uses_default_ami_secret()) print_err(default_ami_secret_warning);
    // 6
    const std::string integration_url = read_env("QUOLIX_INTEGRATION_URL").value_or("");
    const std::string integration_token = read_env("QUOLIX_INTEGRATION_TOKEN").value_or("");

    // 7: the database. A connection that cannot be made ends serving with its error.
    auto connected = co_await run_blocking([conninfo] { return DbClient::connect(conninfo); });
    if (!connected) co_return Error::sentence(describe_db_failure(conninfo, connected.error().text()));
    std::shared_ptr<DbClient> db = std::move(*connected);

    // 8: from here on a lost connection ends the process with status 1.
    db->set_on_lost(exit_on_lost_connection);
    asio::co_spawn(executor, keep_db_connection(db), asio::detached);

    // 9
    auto migrated = co_await run_migrations(*db);
    if (!migrated) {
        print_err(fmt::format("could not migrate the database: {}", migrated.error().text()));
        exit_process(1);
    }
    if (!migrated->empty()) print_err(fmt::format("applied migrations: {}", fmt::join(*migrated, ", ")));
    co_await warn_of_newer_schema(*db);

    // 10
    const std::string sip_domain = co_await starting_sip_domain(*db, sip_domain_env);

    // 11
    auto live = std::make_shared<SharedLiveStatus>();
    auto ami_up = std::make_shared<std::atomic<bool>>(false);
    auto pulse = manager::make_pulse();

    // 12-17: the event reader thread and the tasks that follow calls.
    auto ami_events = std::make_shared<calls::AmiEvents>(executor, calls::ami_events_room);
    calls::start_ami_reader(calls::EventReaderLinks{
        .login = ami,
        .events = ami_events,
        .live = live,
        .ami_up = ami_up,
        .login_refused = manager::event_login_refused(),
        .pulse = pulse});
    asio::co_spawn(executor, calls::refresh_wake_aliases(db), asio::detached);
    const std::string recordings = read_env_or("QUOLIX_RECORDINGS", "/var/spool/asterisk/monitor");
    const std::string voicemail = read_env_or("QUOLIX_VOICEMAIL", "/var/spool/asterisk/voicemail");
    asio::co_spawn(executor, retention_task(db, recordings, voicemail), asio::detached);
    std::optional<calls::PuttingEnd> integration_events;
    if (auto target = calls::make_integration_client(integration_url, integration_token)) {
        auto queue = std::make_shared<calls::IntegrationQueue>(executor);
        asio::co_spawn(executor, calls::deliver_to_integration(target, queue), asio::detached);
        integration_events.emplace(std::move(queue));
    }
    // The event store writes with the shared state, so it is spawned as soon as that exists
    // (below, before every other chore); the reader's events wait in AmiEvents until then.

    // 18-21
    // What the watch has already said, so that a restart neither says it again nor forgets it.
    OpenAlerts open_alerts = co_await load_open_alerts(*db);
    const std::string wake_token = read_wake_token();
    const std::string sip_host = read_env("QUOLIX_SIP_HOST").value_or("");
    const bool trust_proxy = read_trust_proxy(read_env("QUOLIX_TRUST_PROXY"));
    const std::string asterisk_config = read_env_or("QUOLIX_ASTERISK_CONFIG", "/etc/asterisk");
    auto lookup = web::make_lookup_client(read_env("QUOLIX_INTEGRATION_LOOKUP").value_or(""), integration_token);
    const std::string integration_secret = read_env("QUOLIX_INTEGRATION_SECRET").value_or("");
    const std::string sounds = read_env_or("QUOLIX_SOUNDS", "/var/lib/asterisk/sounds/quolix");
    const std::string moves = read_env_or("QUOLIX_MOVES", "/var/lib/quolix/moves");
    const std::string public_url = read_public_url(http_addr);
    if (auto warning = public_url_warning(http_addr, env_file_path())) print_err(fmt::format("WARNING   {}", *warning));
    const Language language = configured_language();
    const std::string update_url = read_env_or("QUOLIX_UPDATE_URL", default_update_url);
    std::optional<std::string> live_machine = read_env("QUOLIX_STANDBY_FOR");
    if (live_machine && live_machine->empty()) live_machine.reset();

    // 22: the shared state.
    auto state = std::make_shared<AppState>();
    state->db = db;
    state->wake = calls::make_wake_client(wake_url, wake_token);
    state->web_client = std::make_shared<const http::HttpClient>();
    state->sip_domain.set(sip_domain);
    state->sip_host = sip_host;
    state->dialplan_secret = dialplan_secret;
    state->tls_cache = tls_cache;
    state->asterisk_config = asterisk_config;
    state->ami = ami;
    state->lookup = lookup;
    state->integration_secret = integration_secret;
    state->recordings = recordings;
    state->voicemail = voicemail;
    state->sounds = sounds;
    state->moves = moves;
    state->public_url = public_url;
    state->live = live;
    state->pulse = pulse;
    state->ami_up = ami_up;
    state->live_machine = live_machine;
    state->trust_proxy = trust_proxy;
    state->proxies = std::move(*proxies);
    state->https_from_env = std::holds_alternative<HttpsSettings>(https_from_env);
    state->language = language;
    state->cookie_secure = cookie_secure;
    state->applier = std::make_shared<asterisk::AsteriskApplier>();
    state->https_starter = std::make_shared<ServingHttpsStarter>(state);
    state->open_alerts.set(std::move(open_alerts));
    // A dial plan that logs in, made live before this start, takes the secret in no other form.
    co_await asterisk::read_dialplan_login(*state);

    // 23-26: the background chores.
    auto fan_out = std::make_shared<calls::DeliveringFanOut>(db, executor, std::move(integration_events));
    asio::co_spawn(executor, calls::store_call_events(state, ami_events, std::move(fan_out)), asio::detached);
    asio::co_spawn(executor, manager::dial_callbacks(state), asio::detached);
    asio::co_spawn(executor, calls::reconcile_calls(state), asio::detached);
    // A change stored while Asterisk did not answer goes live once it answers again.
    asio::co_spawn(executor, asterisk::catch_up_routing(state), asio::detached);
    asio::co_spawn(executor, run_voicemail_mailer(state), asio::detached);
    asio::co_spawn(executor, send_due_reports(state), asio::detached);
    asio::co_spawn(executor, watch_task(read_watch_times(), state), asio::detached);
    if (live_machine) {
        asio::co_spawn(executor, pull_standby_copies(timer_seconds(standby_every()), state), asio::detached);
    } else if (const std::optional<std::uint64_t> every = backup_every()) {
        asio::co_spawn(executor, backup_task(timer_seconds(*every), state), asio::detached);
    }
    // Last of the chores: the daily question for the newest version, never stopped.
    asio::co_spawn(executor, run_update_check(update_url, state), asio::detached);
    // What a burst of requests took goes back to the system once it is over.
    asio::co_spawn(executor, give_back_memory_when_quiet(), asio::detached);

    // 27: the router.
    auto router = std::make_shared<const web::Router>(assemble_router(state));

    // 28: HTTP.
    auto server = web::HttpServer::bind(executor, http_addr, {}, web::service_seat_rules(state));
    if (!server) {
        co_return Error::sentence(
            fmt::format("could not listen on {} (QUOLIX_HTTP_ADDR): {}", http_addr, server.error().text()));
    }

    // 29
    print_err(fmt::format("listening on {}, waking through {}", http_addr, wake_url));
    state->router.fill(router);

    // 30: HTTPS. Settings from the environment are served from there; variables that make no
    // working setting are recorded as the certificate state, and then, as when the environment
    // says nothing, the domain stored from the screens decides.
    // A failure of an earlier start says nothing about this one: the certificate state is what
    // this start records, or nothing.
    if (auto shown = co_await read_setting(*db, "https_state"); shown && !shown->empty()) {
        (void)co_await write_setting(*db, "https_state", "");
    }
    if (const auto* settings = std::get_if<HttpsSettings>(&https_from_env)) {
        Result<web::HttpServer> https = tls::bind_https(executor, *settings, {}, web::service_seat_rules(state));
        if (https) {
            state->https_status.set(https_served_name(*settings));
            // 32
            co_return co_await join_servers(server->serve(router),
                                            tls::serve_http_and_https(*settings, std::move(*https), router, state));
        }
        const std::string sentence = describe_port_failure(language, settings->address, https.error().text());
        print_err(fmt::format("WARNING   https not started: {}", sentence));
        co_await record_https_state(*db, sentence, StateLine::said_already);
    } else {
        if (const auto* refusal = std::get_if<HttpsRefusal>(&https_from_env)) {
            co_await record_https_state(*db, describe_https_failure(language, refusal->why));
        }
        // 30c
        if (auto domain = co_await read_setting(*db, "https_domain"); domain && !domain->empty()) {
            if (Status started = co_await start_https(state, *domain, language); !started) {
                print_err(fmt::format("WARNING   https for {} not started: {}", *domain, started.error().text()));
                co_await record_https_state(*db, started.error().text(), StateLine::said_already);
            }
        } else if (std::holds_alternative<std::monostate>(https_from_env)) {
            print_err("no https: QUOLIX_HTTPS_ADDR is not set and no domain was given on the screens, so only "
                      "plain HTTP is served");
        }
    }

    // 31: HTTP alone, for the rest of the process's life.
    co_return co_await server->serve(router);
}

}  // namespace quolix
