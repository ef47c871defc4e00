// The settings file conf.dat: multicast group and pause between packets.
// Its path is fixed by the first reading, so a later change of the current
// directory (the file dialog does that) does not move it.
#pragma once

extern const char *const KOV_DEFAULT_MULTICAST_IP;  // "224.0.0.119"
extern const char *const KOV_DEFAULT_INTERVAL;      // "20ms"

extern char conf_dat_path[];

// Builds conf_dat_path from a directory text.
void conf_dat_path_init(const char *directory);

// Takes the current directory, reads conf.dat there (defaults when it is
// missing or leaves a value empty) and clamps the pause to its bound.
// Returns 0, or 6 on a read error (the values read so far stay).
int load_conf_dat();

// Writes the four lines, replacing the file. Returns 0, or 2.
int save_conf_dat();

// Both texts back to the defaults.
void set_conf_defaults();
