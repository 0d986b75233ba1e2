#pragma once
// Every file Asterisk needs from the server, rendered from one DialPlan: the dial plan, and the
// small files that point its SIP stack, queues and registrations at the database, open the
// manager account, set up voicemail, the in-call codes, logging, the RTP ports and queues.
// Rendering reads nothing but the plan and writes nothing.

#include <string>
#include <vector>

#include "asterisk/routing_data.hpp"

namespace quolix::asterisk {

struct ConfigFile {
    std::string name;  // the file's name in Asterisk's configuration directory
    std::string text;
    bool operator==(const ConfigFile&) const = default;
};

// The thirteen files, always in this order: extensions.conf, pjsip.conf, sorcery.conf,
// extconfig.conf, res_odbc.conf, odbc.ini, manager.conf, voicemail.conf, features.conf,
// logger.conf, rtp.conf, queues.conf, pjsip_wizard.conf. Every line break in a value of the plan is written as one
// blank first (single_line_plan), in every file. Cannot fail. extensions.conf, by far the largest,
// is written into `room` (see render_extensions_conf).
std::vector<ConfigFile> render_asterisk_config(const DialPlan& plan, std::string room = {});

std::string render_pjsip_conf(const DialPlan& plan);
std::string render_sorcery_conf(const DialPlan& plan);
std::string render_extconfig_conf(const DialPlan& plan);
std::string render_res_odbc_conf(const DialPlan& plan);
std::string render_odbc_ini(const DialPlan& plan);
std::string render_manager_conf(const DialPlan& plan);
std::string render_voicemail_conf(const DialPlan& plan);
std::string render_features_conf();
std::string render_logger_conf();
std::string render_rtp_conf(const DialPlan& plan);
std::string render_queues_conf();
std::string render_pjsip_wizard_conf();

}  // namespace quolix::asterisk
