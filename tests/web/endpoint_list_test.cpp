// The administrators' list of extensions with their registration and wake alias, behind the
// session guard, served on a real socket against the test database.

#include "web/endpoint_list.hpp"

#include <gtest/gtest.h>

#include "admin_routes.hpp"

namespace quolix::web {
namespace {

using testing::as_member;

struct EndpointList : testing::AdminRoutes {
    EndpointList() {
        serve([this](RouteGroup& group) { group.get("/api/endpoints", list_endpoint_states(t.state)); });
    }
};

TEST_F(EndpointList, EveryExtensionWithItsNewestContactInByteOrderOfKeys) {
    EXPECT_EQ(fetch("/api/endpoints").body, "[]");
    t.database.execute(R"sql(
        INSERT INTO endpoints (extension, display_name, secret, wake_driver, mobile) VALUES
            ('102', 'Ben', 's', 'none', false), ('101', 'Anna', 's', 'ruvato-gateway', true),
            ('103', '', 's', 'ruvato-gateway', false);
        INSERT INTO ps_contacts (id, uri, expiration_time, endpoint) VALUES
            ('old', 'sip:101@10.0.0.5:5072^3Bpn-prid=alias-old', extract(epoch FROM now())::bigint + 100, '101'),
            ('new', 'sip:101@10.0.0.6:5072^3Btransport=udp^3Bpn-prid=alias-new', extract(epoch FROM now())::bigint + 200, '101'),
            ('bare', 'sip:102@10.0.0.7', extract(epoch FROM now())::bigint + 100, '102');
        INSERT INTO wake_aliases (extension, alias) VALUES ('103', 'stored-alias');
    )sql");
    auto reply = fetch("/api/endpoints");
    EXPECT_EQ(reply.status, 200u);
    EXPECT_EQ(reply.headers.get("content-type"), "application/json");
    EXPECT_EQ(reply.body,
              R"([{"display_name":"Anna","extension":"101","mobile":true,"registered":true,"wake_alias":"alias-new","wake_driver":"ruvato-gateway"},)"
              R"({"display_name":"Ben","extension":"102","mobile":false,"registered":true,"wake_alias":null,"wake_driver":"none"},)"
              R"({"display_name":"","extension":"103","mobile":false,"registered":false,"wake_alias":null,"wake_driver":"ruvato-gateway"}])");
}

TEST_F(EndpointList, ForAdministratorsOnly) {
    t.database.execute("INSERT INTO endpoints (extension, secret) VALUES ('101', 's')");
    auto refused = fetch("/api/endpoints", as_member);
    EXPECT_EQ(refused.status, 403u);
    EXPECT_EQ(refused.body, "administrators only");
}

TEST_F(EndpointList, AFailedQueryIsAnEmptyList) {
    t.database.execute("INSERT INTO endpoints (extension, secret) VALUES ('101', 's'); DROP TABLE ps_contacts CASCADE");
    auto reply = fetch("/api/endpoints");
    EXPECT_EQ(reply.status, 200u);
    EXPECT_EQ(reply.body, "[]");
}

}  // namespace
}  // namespace quolix::web
