// Device functions whose values are the agent's own: the ACS and
// connection-request settings of its snapshot (with the value store it is
// loaded from and the periodic-inform timer) and the STUN client's results.
// Inside the agent they read and change those; a copy of their own in the
// library would tell the ACS one thing while the agent does another.
#pragma once
#include <string>

namespace sarnic {

struct agent_setting;

// The setting behind a device function, or null.
const agent_setting *agent_setting_of(const char *func);

// The setting's value inside the agent, as text (numbers in decimal): what
// the value store holds, which the snapshot is loaded from and every set
// changes with it, or the STUN client's result. false outside the agent, or
// when the store holds no such parameter.
bool read_agent_setting(const agent_setting *s, std::string &out);

// Changes the setting inside the agent to value (text, or a number in
// decimal): the value store, then the snapshot, then the periodic-inform
// timer, which is woken when its setting changed so that the change counts
// from now. 0 when done (outside the agent: nothing to change), -2 for a value
// the setting cannot hold, -1 when the value store refused it. Takes the
// agent's innermost locks; a device call may.
int write_agent_setting(const agent_setting *s, const std::string &value);

}  // namespace sarnic
