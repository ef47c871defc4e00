// WAN state that more than one part of the simulated platform reads: the
// service type codes of ServiceList texts and the WAN manager's port-mapping
// slots.
#pragma once
#include <string>

namespace gwsim {

// The service type code of a ServiceList text, or -1 for a text it does not
// know.
int service_type_code(const char *service_list);

// The twelve port-mapping slots (160 bytes each) of $AGENT_ROOT/sim/wan/portmap;
// a missing or short file reads as free slots. Write under StateLock.
std::string read_port_slots();
bool write_port_slots(const std::string &slots);

}  // namespace gwsim
