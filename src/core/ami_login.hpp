#pragma once
// The Asterisk Manager Interface login: where the manager listens and with which name and secret.

#include <string>

namespace quolix {

struct AmiLogin {
    std::string address;  // host or IP address, a colon and the port
    std::string username;
    std::string secret;
};

}  // namespace quolix
