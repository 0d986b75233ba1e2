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
// A paired phone's fingerprint in its whole length, as a path names it to unpair the phone.
inline constexpr const char* example_fingerprint = "9f2c5a7e1b3d4c6f8a0e2b4d6c8f1a3e5b7d9c0f2e4a6b8d1c3e5f7a9b0d2c4e";
// The recording the examples upload and then play: a name no office records under, so that
// trying the examples in turn never replaces an office's own recording.
inline constexpr const char* example_sound_name = "example-greeting";
inline constexpr const char* example_sound_reference = "quolix/example-greeting";
// A placeholder where a password would stand, not a password anybody uses.
inline constexpr const char* example_password = "******";
// The provider's password in a trunk's example: a create needs one, and the mask above, sent
// back as it is shown, is refused as a new trunk's secret.
inline constexpr const char* example_provider_secret = "password-from-provider";

}  // namespace quolix::openapi
