#pragma once
// A resource and the body that makes or changes it, described side by side in one table so the
// two schemas cannot drift apart: one row per property, with what the resource and what the body
// say of it. Whole numbers are 32 bits wide in both.

#include <optional>
#include <string_view>
#include <vector>

#include "openapi/schema.hpp"

namespace quolix::openapi {

// What one side says of a property.
struct Side {
    std::string_view description = {};
    Json example = nullptr;  // null: not in that side's example
};

struct PairedField {
    std::string_view name;
    Kind kind = Kind::string;
    std::optional<Side> resource = Side{};  // nothing: the resource has no such property
    std::optional<Side> body = Side{};      // nothing: the body has no such property
    bool nullable = false;                  // in the resource too, which then does not require it
    std::string_view component = {};        // what the resource's array items refer to
    std::optional<Kind> body_kind = std::nullopt;  // where the body's differs from the resource's
    std::optional<std::int64_t> minimum = std::nullopt;
    // What the body may carry, as the actions enforce it.
    std::optional<std::int64_t> max_length = std::nullopt;
    std::string_view pattern = {};
};

// The resource's schema: the properties in the rows' order, each required unless nullable.
Json resource_schema(std::string_view description, const std::vector<PairedField>& fields);

// The body's schema: every property may be left out or be null, so none is required. The
// properties follow `order` (their names) where one is given, else the rows' order.
Json body_schema(std::string_view description, const std::vector<PairedField>& fields,
                 const std::vector<std::string_view>& order = {});

}  // namespace quolix::openapi
