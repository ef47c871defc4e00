// The Reboot method: the command key and the reboot flag go into the value
// store for the next start-up's "M Reboot", the reboot itself is a
// post-session task.
#pragma once
#include <mxml.h>

#define REBOOT_COMMAND_KEY_SIZE 36  // at most 35 characters kept

#ifdef __cplusplus
extern "C" {
#endif

// Answers with a RebootResponse, or fault 9002; 0, or -1 when no answer
// could be built.
int process_reboot(mxml_node_t *method);
// Stores the key and the flag and queues "dev_reboot"; 0, or -1.
int process_reboot_info(mxml_node_t *method);
// The CommandKey child's text into out (REBOOT_COMMAND_KEY_SIZE bytes; empty
// for an element without text); -1 when there is no CommandKey child.
int get_reboot_command_key(mxml_node_t *method, char *out);
int gen_reboot_resp(void);

#ifdef __cplusplus
}
#endif
