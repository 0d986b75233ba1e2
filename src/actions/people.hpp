#pragma once
// The actions that look after people and their phones: adding a person with a generated
// password, changing their administrator flag and extension, giving them a new password, and
// pairing and unpairing their phones. Removing a person is the confirmed removal (removal.hpp).
// Every password and token is made here, shown once in the answer and stored only as a hash or
// fingerprint.

#include <string>
#include <string_view>

#include "actions/decide.hpp"

namespace quolix {

// Adds user.add, user.update, user.password, phone.pair and phone.unpair.
void add_people_actions(ActionTable& table);

// True for a user name of one or more ASCII letters, digits, ".", "-" and "_".
bool is_username(std::string_view name);

// The address a phone fetches its setup from, once: the public address without its trailing
// slashes, "/api/setup/", the setup id.
std::string setup_address(std::string_view public_url, std::string_view setup_id);

// The phone's setup document as compact JSON with its keys in byte order.
std::string phone_setup_document(std::string_view username, std::string_view public_url, std::string_view token);

}  // namespace quolix
