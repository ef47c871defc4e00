// The ScheduleInform method: after DelaySeconds a thread of its own queues
// "M ScheduleInform" with the request's command key and rings SEM_INFORM.
#pragma once
#include <mxml.h>
#include <stdint.h>

#define SCHEDULE_KEY_SIZE 36  // at most 32 characters kept

#ifdef __cplusplus
extern "C" {
#endif

typedef struct schedule_inform_args {
    uint32_t delay_seconds;
    char command_key[SCHEDULE_KEY_SIZE];
} schedule_inform_args;

// Answers and starts the delay thread, or answers fault 9003; 0, or -1
// when no answer could be built or the thread could not be set up.
int process_schedule_inform(mxml_node_t *method);
// DelaySeconds (decimal digits only, within 32 bits unsigned) and
// CommandKey; 0, or -1.
int get_argument_val(mxml_node_t *method, schedule_inform_args *args);
int gen_scheduleinform_resp(void);
// Starts one detached delay thread with its own copy of args; 0, or -1 when
// the thread attributes cannot be set up (a failed creation is only logged).
int process_delay_time(const schedule_inform_args *args);
// The thread body; takes over args (a malloc'ed copy).
void *func_delay_seconds(void *args);

#ifdef __cplusplus
}
#endif
