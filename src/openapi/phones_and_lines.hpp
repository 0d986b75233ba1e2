#pragma once
// The schemas of the phones and the lines: extensions, people with their paired phones, trunks,
// outbound routes and incoming numbers, each as a read answers it and as the body that makes or
// changes it.

#include "openapi/schema.hpp"

namespace quolix::openapi {

Json describe_extension();
Json describe_extension_body();

Json describe_person();
Json describe_person_body();
// Appends ("Phone", its schema); called right after every registration of Person, whose
// `phones` refer to it.
void describe_phone(Components& components);

Json describe_trunk();
Json describe_trunk_body();

Json describe_route();
Json describe_route_body();

Json describe_number();
Json describe_number_body();

}  // namespace quolix::openapi
