// The daemon's start-up and shutdown: the single-instance lock, the command
// line, daemonising, the signal handling and the fixed order in which every
// subsystem is brought up.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

// main: returns -1 when an option lacks its argument or a late start-up step
// fails, the session loop's result otherwise; earlier failures end the
// process at once.
int cpe_agent_main(int argc, char **argv);

// Reads the command line into the logging settings, conf_dir and log_dir;
// *daemon_flag receives -D (1 by default). 0, or -1 after printing the
// complaint when an option lacks its argument or its argument is too long.
int parse_command_line(int argc, char **argv, int *daemon_flag);

// Takes the single-instance lock on /qvconf/tr069.lock for the life of the
// process, or ends the process with -1.
void check_agent_lock(void);
// Releases the lock through the descriptor that holds it and removes the file.
void release_agent_lock(void);
// 0 in the detached process; -1 when setsid fails (the process goes on
// attached).
int daemon_init(void);
// Stop work for SIGINT and SIGTERM: save when needed, release, exit 0.
void save_cpe_mib_xml_and_exit(int signo);
// 1 when the stored value-store version is one the edition lists.
int is_upgrade_need_config_reserve(void);

#ifdef __cplusplus
}
#endif
