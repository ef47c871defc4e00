// kov-send: runs the sender engine without the dialog, for checking an
// image on the wire. Sends the given number of rounds, then stops the run
// the way the dialog's Stop does and reports how it ended.
//
//   kov-send --list
//   kov-send [--card N] [--group A.B.C.D] [--interval 20ms] [--rounds R] IMAGE
#include <winsock2.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "crc32.h"
#include "image_ini.h"
#include "interval.h"
#include "netcards.h"
#include "send_thread.h"
#include "sender_state.h"

namespace {

int usage()
{
    // The text goes to standard error, which keeps standard output for the card list and the
    // result line.
    fprintf(stderr, "usage: kov-send --list\n"
                    "       kov-send [--card N] [--group A.B.C.D] [--interval 20ms] [--rounds R] IMAGE\n");
    return 2;
}

int list_cards()
{
    int r = enum_netcards();
    // The list ends at its first empty line. The number printed is the index that --card expects.
    for (int i = 0; i < KOV_NETCARD_MAX && netcard_list[i][0]; ++i)
        printf("%d %s\n", i, netcard_list[i]);
    return r;
}

}  // namespace

int main(int argc, char **argv)
{
    int card = 0;
    unsigned rounds = 1;
    const char *image = nullptr;
    // Defaults go in before the arguments are read, so an option simply overwrites them.
    snprintf(multicast_ip_text, sizeof multicast_ip_text, "224.0.0.119");
    snprintf(interval_text, sizeof interval_text, "20ms");

    for (int i = 1; i < argc; ++i) {
        const char *a = argv[i];
        // An option that lacks its value matches none of the branches below and ends in the usage
        // text.
        bool has_value = i + 1 < argc;
        // Acts at once, and whatever follows it is not looked at.
        if (strcmp(a, "--list") == 0)
            return list_cards();
        if (strcmp(a, "--card") == 0 && has_value)
            card = atoi(argv[++i]);
        else if (strcmp(a, "--group") == 0 && has_value)
            snprintf(multicast_ip_text, sizeof multicast_ip_text, "%s", argv[++i]);
        else if (strcmp(a, "--interval") == 0 && has_value)
            snprintf(interval_text, sizeof interval_text, "%s", argv[++i]);
        else if (strcmp(a, "--rounds") == 0 && has_value)
            rounds = static_cast<unsigned>(atoi(argv[++i]));
        else if (a[0] != '-' && image == nullptr)
            image = a;
        else
            return usage();
    }
    if (image == nullptr)
        return usage();
    clamp_interval_text("--interval");

    crc32_init_table();
    // The sending thread opens the image from this shared path, so it must be set before the
    // thread starts.
    snprintf(image_path, sizeof image_path, "%s", image);
    get_ini_path(image_path);
    int r = parse_image_ini(ini_path);
    if (r != 0) {
        fprintf(stderr, "kov-send: description %s refused with %d\n", ini_path, r);
        return 1;
    }

    if (!start_send_thread(card)) {
        fprintf(stderr, "kov-send: no thread\n");
        return 1;
    }
    // Each wait lasts up to 5 ms and doubles as the polling interval. Once enough rounds are
    // counted the flag is cleared, and the loop goes on until the thread has ended. Packets of a
    // further round may already have gone out by then.
    while (!wait_send_thread(5)) {
        if (round_count >= rounds && send_flag == 1)
            send_flag = 0;
    }
    // The thread has finished here, so these values no longer change.
    printf("result=%d rounds=%u image_length=%u image_crc=%u local=%s group=%s interval=%s\n",
           send_result.load(), round_count.load(), image_length.load(), image_crc.load(), local_ip_text,
           multicast_ip_text, interval_text);
    fflush(stdout);
    // The engine's result becomes the exit code, 0 for a run that was stopped normally.
    return send_result;
}
