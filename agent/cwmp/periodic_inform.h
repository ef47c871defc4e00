// The periodic-inform timer: its settings (exported setters for the device
// library), the reboot memory read at start-up, and the thread p_timer that
// queues "2 PERIODIC" on the PeriodicInformTime grid.
#pragma once
#include <pthread.h>
#include <signal.h>
#include <stdint.h>

#define REBOOT_CMD_KEY_SIZE 36  // at most 35 characters

#ifdef __cplusplus
extern "C" {
#endif

extern pthread_mutex_t g_period_enable_lock;
extern pthread_mutex_t g_period_time_lock;
extern pthread_mutex_t g_period_iv_lock;
extern pthread_mutex_t flag_periodtime_change_lock;

// The settings, each under its own lock (the setters and getters take it).
extern int g_period_iv;       // seconds; 0 reads as 10
extern int g_period_enable;   // only 1 means enabled
extern int64_t g_period_time; // grid start, seconds since 1970; 1000 when unset

// Set from the SIGUSR1 handler, cleared when a wait begins.
extern volatile sig_atomic_t periodic_wakeup_flag;
extern char reboot_cmd_key[REBOOT_CMD_KEY_SIZE];
extern int flag_reboot;

// Intervals beyond the int range arrive negative and are held at 2147483647.
int set_g_period_iv(int seconds);
int set_g_period_enable(int flag);
unsigned get_g_period_iv(void);  // 10 for a stored 0
int get_g_period_enable(void);
unsigned get_g_period_time(void);

// Reads the periodic-inform settings, the reboot memory and the re-send limit
// at start-up; 0, or -1 (settings unreadable, PeriodicInformTime unparsable).
int init_iv(void);
// Starts p_timer detached; 0, or -1.
int init_timer(void);
// The first point of the grid g_period_time + k * interval at or after now
// (strictly after when the grid start lies in the past).
unsigned init_first_time(void);
// Waits up to n seconds in one-second steps, ending after a second in which
// SIGUSR1 arrived; 0.
int set_timer(int n);
void periodic_wakeup_handler(int signo);

// One pass of the timer: with periodic inform enabled, queue "2 PERIODIC"
// unless a boot event waits or SIGUSR1 cut the wait short, and post
// SEM_INFORM. 1 when enabled, 0 when not.
int periodic_inform_pass(void);

// The clock of the timer (seconds since 1970).
extern int64_t (*periodic_clock)(void);

#ifdef __cplusplus
}
#endif
