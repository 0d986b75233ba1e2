#pragma once
// The host names and mail addresses the schemas' examples show: names of the domain reserved for
// examples, so no example points at somebody's real machine.

namespace quolix::openapi {

inline constexpr const char* example_sip_domain = "pbx.example.com";
inline constexpr const char* example_public_url = "https://pbx.example.com";
inline constexpr const char* example_mail_host = "mail.example.com";
inline constexpr const char* example_sender = "pbx@example.com";
inline constexpr const char* example_recipient = "office@example.com";
inline constexpr const char* example_provider_host = "sip.example.net";
// A placeholder where a password would stand, not a password anybody uses.
inline constexpr const char* example_password = "******";

}  // namespace quolix::openapi
