#pragma once
// The one JSON writer of each answer type of the HTTP API: members in their fixed order, every
// member every time, integers as integers, null only for a member that is absent, and lists and
// maps as [] and {} when empty.

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "api/api_types.hpp"

namespace quolix::api {

using Json = nlohmann::ordered_json;

Json to_json(const Extension& value);
// The same text as writing `to_json(value)`, without building it: the list of every extension is
// the longest the API answers.
void write_json(std::string& out, const Extension& value);
Json to_json(const Trunk& value);
Json to_json(const Route& value);
Json to_json(const Number& value);
Json to_json(const Group& value);
Json to_json(const Agent& value);
Json to_json(const Queue& value);
Json to_json(const Menu& value);
Json to_json(const Schedule& value);
Json to_json(const Holiday& value);
Json to_json(const Sound& value);
Json to_json(const Phone& value);
Json to_json(const Person& value);
Json to_json(const Message& value);
Json to_json(const Mail& value);
Json to_json(const Report& value);
Json to_json(const Settings& value);
Json to_json(const Counts& value);
Json to_json(const Installation& value);
Json to_json(const Health& value);
Json to_json(const Board& value);
Json to_json(const Pairing& value);
Json to_json(const Call& value);
Json to_json(const AnsweredBy& value);
Json to_json(const Totals& value);
Json to_json(const QueueTotals& value);
Json to_json(const Calls& value);

// A JSON array of the values in their order; [] when there are none.
template <class T>
Json to_json(const std::vector<T>& values) {
    Json array = Json::array();
    for (const T& value : values) array.push_back(to_json(value));
    return array;
}

}  // namespace quolix::api
