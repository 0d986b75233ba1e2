#include "openapi/paired.hpp"

#include <algorithm>

namespace quolix::openapi {
namespace {

std::string_view format_of(Kind kind) { return kind == Kind::integer ? "int32" : ""; }

}  // namespace

Json resource_schema(std::string_view description, const std::vector<PairedField>& fields) {
    std::vector<Field> described;
    for (const PairedField& field : fields) {
        if (!field.resource) continue;
        described.push_back({.name = field.name,
                             .kind = field.kind,
                             .format = format_of(field.kind),
                             .description = field.resource->description,
                             .required = !field.nullable,
                             .nullable = field.nullable,
                             .component = field.component,
                             .minimum = field.minimum,
                             .example = field.resource->example});
    }
    return object_schema(description, described);
}

Json body_schema(std::string_view description, const std::vector<PairedField>& fields,
                 const std::vector<std::string_view>& order) {
    std::vector<const PairedField*> listed;
    for (const PairedField& field : fields) {
        if (field.body) listed.push_back(&field);
    }
    if (!order.empty()) {
        const auto place = [&order](const PairedField* field) {
            return std::find(order.begin(), order.end(), field->name) - order.begin();
        };
        std::stable_sort(listed.begin(), listed.end(),
                         [&place](const PairedField* a, const PairedField* b) { return place(a) < place(b); });
    }
    std::vector<Field> described;
    for (const PairedField* field : listed) {
        const Kind kind = field->body_kind.value_or(field->kind);
        described.push_back({.name = field->name,
                             .kind = kind,
                             .format = format_of(kind),
                             .description = field->body->description,
                             .nullable = true,
                             .component = field->component,
                             .minimum = field->minimum,
                             .max_length = field->max_length,
                             .pattern = field->pattern,
                             .example = field->body->example});
    }
    return object_schema(description, described);
}

}  // namespace quolix::openapi
