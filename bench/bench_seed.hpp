#pragma once
// A sizeable installation for the benchmarks: 1,000 extensions, 100 queues with ten agents each,
// 50 ring groups, 20 menus, 30 people with phones and 10,000 calls over the last 30 days. Seeded
// with set-returning SQL, so the seeding itself takes a moment only.

#include <memory>
#include <stdexcept>
#include <string>

#include <pqxx/pqxx>

#include "core/app_state.hpp"

namespace quolix::bench {

inline constexpr const char* sizeable_installation_sql = R"sql(
INSERT INTO users (username, password_hash, is_admin)
SELECT 'user' || lpad(i::text, 2, '0'), 'h', i = 1 FROM generate_series(1, 30) AS i;
INSERT INTO endpoints (extension, display_name, secret, record_calls, user_id)
SELECT (1000 + i)::text, 'Extension ' || i, 'secret' || i, CASE WHEN i % 7 = 0 THEN 'all' ELSE '' END,
       CASE WHEN i <= 60 THEN (SELECT id FROM users ORDER BY id OFFSET (i - 1) % 30 LIMIT 1) END
FROM generate_series(1, 1000) AS i;
INSERT INTO ps_contacts (id, uri, expiration_time, endpoint)
SELECT 'contact' || i, 'sip:' || (1000 + i) || '@10.0.0.1^3Bpn-prid=p' || i, 100, (1000 + i)::text
FROM generate_series(1, 1000, 3) AS i;
INSERT INTO app_tokens (fingerprint, user_id, label, last_seen_at)
SELECT 'fp' || u.id || '-' || n, u.id, 'Phone ' || n, CASE WHEN n = 1 THEN now() END
FROM users u, generate_series(1, 2) AS n;
INSERT INTO trunks (name, host, username, secret) VALUES ('main', 'sip.example.org', 'u', 's'), ('spare', 'h', 'u', 's');
INSERT INTO outbound_routes (pattern, trunk_name, fallback_trunks, position)
VALUES ('_0X.', 'main', 'spare', 10), ('_11[02]', 'main', '', 1), ('_00X.', 'spare', '', 20);
INSERT INTO schedules (name, hours) SELECT 'Schedule ' || i, '08:00-17:00,mon-fri,*,*' FROM generate_series(1, 10) AS i;
INSERT INTO inbound_routes (did, target) SELECT '0301' || lpad(i::text, 3, '0'), (1000 + i)::text FROM generate_series(1, 200) AS i;
INSERT INTO ring_groups (number, label) SELECT (600 + i)::text, 'Group ' || i FROM generate_series(1, 50) AS i;
INSERT INTO ring_group_members (group_number, extension, position)
SELECT (600 + g)::text, (1000 + (g * 10 + m) % 1000 + 1)::text, m FROM generate_series(1, 50) AS g, generate_series(0, 7) AS m;
INSERT INTO call_queues (number, label, service_seconds) SELECT (7000 + i)::text, 'Queue ' || i, 20 FROM generate_series(1, 100) AS i;
INSERT INTO call_queue_members (queue_number, extension, position, signed_in, paused)
SELECT (7000 + q)::text, (1000 + (q * 10 + m) % 1000 + 1)::text, m, m % 4 <> 0, m % 5 = 0
FROM generate_series(1, 100) AS q, generate_series(0, 9) AS m;
INSERT INTO menus (number, label, announcement) SELECT (800 + i)::text, 'Menu ' || i, 'welcome' FROM generate_series(1, 20) AS i;
INSERT INTO menu_choices (menu_number, digit, target)
SELECT (800 + i)::text, d::text, (7000 + i)::text FROM generate_series(1, 20) AS i, generate_series(1, 5) AS d;
INSERT INTO holidays (name, spec) SELECT 'Holiday ' || i, '*,*,' || i || ',dec' FROM generate_series(1, 12) AS i;
INSERT INTO callbacks (queue, number) SELECT (7000 + i % 100 + 1)::text, '0301' || i FROM generate_series(1, 40) AS i;
INSERT INTO contacts (number, name) SELECT '0301' || lpad(i::text, 4, '0'), 'Contact ' || i FROM generate_series(1, 500) AS i;
INSERT INTO calls (id, pbx_domain, from_number, dialled, answered_by, started_at, human_answered_at, talk_ms,
                   queue, waited_ms, abandoned)
SELECT 'call' || i, 'x', '0301' || lpad((i % 500)::text, 4, '0'), (1000 + i % 1000)::text,
       CASE WHEN i % 3 <> 0 THEN (1000 + i % 1000 + 1)::text END,
       now() - (i * interval '259 seconds'),
       CASE WHEN i % 3 <> 0 THEN now() - (i * interval '259 seconds') + interval '8 seconds' END,
       CASE WHEN i % 3 <> 0 THEN 1000 * (i % 600) END,
       CASE WHEN i % 2 = 0 THEN (7000 + i % 100 + 1)::text END,
       CASE WHEN i % 2 = 0 THEN 100 * (i % 400) END,
       i % 3 = 0 AND i % 2 = 0
FROM generate_series(1, 10000) AS i;
INSERT INTO recordings (call_id, file) SELECT 'call' || i, 'call' || i || '.wav' FROM generate_series(1, 10000, 10) AS i;
ANALYZE;
)sql";

// Seeds the installation into the database and gives the state a pool on it and an empty live
// status, as the service has them.
inline void seed_sizeable_installation(const std::string& conninfo, AppState& state) {
    {
        pqxx::connection connection(conninfo);
        pqxx::nontransaction work(connection);
        work.exec(sizeable_installation_sql);
    }
    auto db = DbClient::connect(conninfo);
    if (!db) throw std::runtime_error(db.error().text());
    state.db = std::move(*db);
    state.live = std::make_shared<SharedLiveStatus>();
}

}  // namespace quolix::bench
