// Asterisk started from the files `quolix config write` made: every module they configure
// runs, reloading them is clean, and the realtime tables are read over ODBC.

#include <fmt/format.h>

#include "real_asterisk/office.hpp"

namespace quolix::testing::real {
namespace {

TEST_F(RealAsterisk, StartsFromTheWrittenFilesAndReloadsThemCleanly) {
    for (const auto& file : office.quolix_files()) {
        EXPECT_NE(office.config_written().find("/" + file + "\n"), std::string::npos) << file;
    }
    EXPECT_NE(office.config_written().find("/extensions.conf\n"), std::string::npos) << office.config_written();

    // The modules that read what quolix writes, and the ones the dial plan calls on.
    for (const char* module : {"res_odbc.so", "res_config_odbc.so", "res_pjsip.so", "chan_pjsip.so",
                               "res_pjsip_outbound_registration.so", "res_pjsip_endpoint_identifier_ip.so",
                               "res_sorcery_realtime.so", "app_queue.so", "app_voicemail.so", "pbx_config.so",
                               "func_curl.so", "app_mixmonitor.so", "res_musiconhold.so"}) {
        std::string shown = office.rx(fmt::format("module show like {}", module));
        EXPECT_NE(shown.find(" Running"), std::string::npos) << shown;
        EXPECT_EQ(shown.find("Not Running"), std::string::npos) << shown;
    }

    struct Reload {
        const char* command;
        const char* answer;
    } reloads[] = {
        {"dialplan reload", "Dialplan reloaded."},
        {"module reload res_pjsip.so", "Module 'res_pjsip.so' reloaded successfully."},
        {"module reload app_queue.so", "Module 'app_queue.so' reloaded successfully."},
        {"module reload app_voicemail.so", "Module 'app_voicemail.so' reloaded successfully."},
        {"module reload res_odbc.so", "Module 'res_odbc.so' reloaded successfully."},
    };
    // Asterisk's own complaints about files nobody wrote (pjsip_wizard.conf on every reload of
    // res_pjsip) are not quolix's; a complaint about what quolix wrote is.
    for (const auto& reload : reloads) {
        std::size_t mark = office.log_mark();
        EXPECT_NE(office.rx(reload.command).find(reload.answer), std::string::npos) << reload.command;
        for (const auto& line : office.quolix_errors_since(mark)) {
            ADD_FAILURE() << reload.command << " logged:\n  " << line;
        }
    }

    // Every table quolix maps is read from the database over ODBC.
    std::string mappings = office.rx("core show config mappings");
    for (const char* family : {"queues", "queue_members", "ps_endpoints", "ps_auths", "ps_aors", "ps_contacts",
                               "ps_registrations"}) {
        EXPECT_NE(mappings.find(fmt::format("===> {} (db=quolix, table={})", family, family)), std::string::npos)
            << family << " in:\n" << mappings;
    }
    EXPECT_NE(mappings.find("Config Engine: odbc"), std::string::npos) << mappings;
    // ODBC really reaches the database: the pool is connected.
    EXPECT_TRUE(rx_shows("odbc show quolix", "Number of active connections: 1"));
}

}  // namespace
}  // namespace quolix::testing::real
