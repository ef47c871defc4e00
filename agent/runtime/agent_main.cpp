/*
 * Starts the agent by passing the command line to cpe_agent_main.
 */
#include "runtime/cpe_agent.h"

int main(int argc, char **argv) { return cpe_agent_main(argc, argv); }
