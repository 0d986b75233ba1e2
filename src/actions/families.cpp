#include "actions/families.hpp"

#include "actions/opening.hpp"
#include "actions/removal.hpp"

namespace quolix {

void add_every_family(ActionTable& table) {
    add_opening_actions(table);
    add_removal_actions(table);
}

}  // namespace quolix
