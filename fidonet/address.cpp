/*
 * Joins an address's four numbers into decimal text, without padding or range checks.
 */
#include "fidonet/address.h"

namespace fidonet {

std::string to_text(const Address& a) {
    return std::to_string(a.zone) + ":" + std::to_string(a.net) + "/" + std::to_string(a.node) +
           "." + std::to_string(a.point);
}

}  // namespace fidonet
