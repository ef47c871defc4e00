/*
 * Keeps the multicast address and the send interval, held as global text buffers, in step with a
 * small key=value file in the working directory. Loading builds the file's path, which saving then
 * reuses, so a load or a path init has to come before a save.
 */
#include "conf_dat.h"

#include <cstdio>
#include <cstring>

#ifdef _WIN32
#include <direct.h>
#define kov_getcwd _getcwd
#else
#include <unistd.h>
#define kov_getcwd getcwd
#endif

#include "interval.h"
#include "sender_state.h"
#include "text_file.h"

const char *const KOV_DEFAULT_MULTICAST_IP = "224.0.0.119";
const char *const KOV_DEFAULT_INTERVAL = "20ms";

// Room for the directory (2048) and the name.
char conf_dat_path[KOV_PATH_MAX + 16];

namespace {

const char CONF_NAME[] = "conf.dat";
const size_t MULTICAST_OFFSET = 13;  // after "MULTICAST_IP="
const size_t MULTICAST_KEEP = 15;
const size_t INTERVAL_OFFSET = 14;  // after "INTERVAL_TIME="
const size_t INTERVAL_KEEP = 14;

}  // namespace

void set_conf_defaults()
{
    snprintf(multicast_ip_text, sizeof multicast_ip_text, "%s", KOV_DEFAULT_MULTICAST_IP);
    snprintf(interval_text, sizeof interval_text, "%s", KOV_DEFAULT_INTERVAL);
}

void conf_dat_path_init(const char *directory)
{
    snprintf(conf_dat_path, KOV_PATH_MAX + 1, "%s", directory ? directory : "");
    size_t n = strlen(conf_dat_path);
    // A directory of 2037 characters still gets the separator and the 8-character name, 2046 in
    // all; from 2038 on, the path stays the bare directory.
    if (n < 2038)
        snprintf(conf_dat_path + n, sizeof conf_dat_path - n, "%c%s", KOV_PATH_SEP, CONF_NAME);
}

int load_conf_dat()
{
    char directory[KOV_PATH_MAX + 1];
    if (kov_getcwd(directory, sizeof directory) == nullptr)
        directory[0] = '\0';
    conf_dat_path_init(directory);

    FILE *f = fopen(conf_dat_path, "r");
    // A file that cannot be opened counts as success, with both defaults in place.
    if (f == nullptr) {
        set_conf_defaults();
        return KOV_OK;
    }
    int result = KOV_OK;
    for (;;) {
        int r = read_line(f);
        if (r == KOV_EOF)
            break;
        // Values taken from earlier lines stay set when a later line fails, since the defaults
        // below are applied only after a clean read.
        if (r != KOV_OK) {
            result = KOV_FORMAT;
            break;
        }
        if (strstr(line_buffer, "MULTICAST_IP"))
            take_value(line_buffer, MULTICAST_OFFSET, multicast_ip_text, MULTICAST_KEEP);
        else if (strstr(line_buffer, "INTERVAL_TIME"))
            take_value(line_buffer, INTERVAL_OFFSET, interval_text, INTERVAL_KEEP);
    }
    fclose(f);
    // One empty value resets both, so a file's address is dropped if its interval is blank.
    if (result == KOV_OK && (multicast_ip_text[0] == '\0' || interval_text[0] == '\0'))
        set_conf_defaults();
    // The file is edited by hand now and then; a pause of days would
    // leave the run with nothing to show.
    clamp_interval_text("conf.dat");
    return result;
}

int save_conf_dat()
{
    // Binary mode keeps Windows from expanding the explicit \r\n to \r\r\n.
    FILE *f = fopen(conf_dat_path, "wb");
    if (f == nullptr)
        return KOV_CANNOT_OPEN;
    fprintf(f, "//******conf.dat*****\r\n");
    fprintf(f, "//******do not change this file*****\r\n");
    fprintf(f, "MULTICAST_IP=%s\r\n", multicast_ip_text);
    fprintf(f, "INTERVAL_TIME=%s\r\n", interval_text);
    fclose(f);
    return KOV_OK;
}
