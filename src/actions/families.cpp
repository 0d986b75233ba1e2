/*
 * Fills one action table by passing it to each family's add function in turn, from the opening
 * actions to the moves. That table is the one thing the calls share.
 */
#include "actions/families.hpp"

#include "actions/announcements.hpp"
#include "actions/inbound_routes.hpp"
#include "actions/installation.hpp"
#include "actions/mail_and_reports.hpp"
#include "actions/opening.hpp"
#include "actions/extensions.hpp"
#include "actions/group_members.hpp"
#include "actions/people.hpp"
#include "actions/messages.hpp"
#include "actions/outbound_routes.hpp"
#include "actions/removal.hpp"
#include "actions/schedules.hpp"
#include "actions/settings_set.hpp"
#include "actions/trunks.hpp"
#include "actions/menus.hpp"
#include "actions/queues.hpp"
#include "actions/ring_groups.hpp"
#include "actions/moves.hpp"

namespace quolix {

// Families such as add_member_list_actions store an entry by assigning to table[name], so a name
// used twice would keep the entry of the later call. Action names therefore have to differ across
// families, and a new call here must not reuse one.
void add_every_family(ActionTable& table) {
    add_opening_actions(table);
    add_extension_actions(table);
    add_people_actions(table);
    add_message_actions(table);
    add_trunk_actions(table);
    add_outbound_route_actions(table);
    add_inbound_route_actions(table);
    add_schedule_actions(table);
    add_announcement_actions(table);
    add_removal_actions(table);
    add_ring_group_actions(table);
    add_queue_actions(table);
    add_member_list_actions(table);
    add_menu_actions(table);
    add_mail_and_report_actions(table);
    add_settings_actions(table);
    add_installation_actions(table);
    add_move_actions(table);
}

}  // namespace quolix
