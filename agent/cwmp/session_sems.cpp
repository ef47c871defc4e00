#include "cwmp/session_sems.h"

// Set up by the core initialisation (sem_init) before any thread uses them.
sem_t SEM_INFORM;
sem_t SEM_INFORM_STATUS;
pthread_mutex_t event_session_lock = PTHREAD_MUTEX_INITIALIZER;
