#include "actions/families.hpp"

namespace quolix {

void add_every_family(ActionTable& table) {
    (void)table;  // The families join here, one line each, as they are built.
}

}  // namespace quolix
