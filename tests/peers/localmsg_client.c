/* A process of the gateway talking to the agent through libpalomet.so.

   localmsg_client get SENDER NAME...
   localmsg_client set SENDER NAME VALUE [NAME VALUE]...
   localmsg_client notify SENDER NAME VALUE [NAME VALUE]...   (changed values)
   localmsg_client changed SENDER NAME...                     (values changed)
   localmsg_client rawnotify SENDER TYPE LENGTH
   localmsg_client acslan SENDER FLAG

   Prints "rc=N", then "i=VALUE" for every value a request hands back. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "tr069_msgClient.h"

#define MAX_PAIRS 16

static char values[MAX_PAIRS][TR069_PARAM_VALUE_SIZE];

static void print_values(int rc, int count) {
    printf("rc=%d\n", rc);
    for (int i = 0; i < count; ++i) printf("%d=%s\n", i, values[i]);
}

int main(int argc, char **argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: %s get|set|notify|changed|rawnotify|acslan SENDER ...\n", argv[0]);
        return 2;
    }
    const char *what = argv[1];
    int sender = atoi(argv[2]);
    char **args = argv + 3;
    int nargs = argc - 3;
    char *names[MAX_PAIRS];
    char *value_list[MAX_PAIRS];
    for (int i = 0; i < MAX_PAIRS; ++i) value_list[i] = values[i];

    if (strcmp(what, "get") == 0 || strcmp(what, "changed") == 0) {
        int count = nargs < MAX_PAIRS ? nargs : MAX_PAIRS;
        for (int i = 0; i < count; ++i) names[i] = args[i];
        if (strcmp(what, "get") == 0)
            print_values(getParamVaules_fromTr069(sender, names, value_list, count), count);
        else
            print_values(notifyValuesChanged_toTr069(sender, names, count), 0);
        return 0;
    }
    if (strcmp(what, "set") == 0 || strcmp(what, "notify") == 0) {
        int count = nargs / 2 < MAX_PAIRS ? nargs / 2 : MAX_PAIRS;
        for (int i = 0; i < count; ++i) {
            names[i] = args[2 * i];
            /* A value too long for the buffer goes as it is: the library
               must refuse it before anything is written back. */
            if (strlen(args[2 * i + 1]) < sizeof values[i])
                strcpy(values[i], args[2 * i + 1]);
            else
                value_list[i] = args[2 * i + 1];
        }
        if (strcmp(what, "set") == 0)
            print_values(setParamValues_toTr069(sender, names, value_list, count), count);
        else
            print_values(notifyChangedValues_toTr069(sender, names, value_list, count), 0);
        return 0;
    }
    if (strcmp(what, "rawnotify") == 0 && nargs == 2) {
        static unsigned char data[TR069_RAW_BLOCK_MAX + 16];
        TR069_RAW_BLOCK block;
        block.blockType = (uint32_t)strtoul(args[0], NULL, 10);
        block.pBlockData = data;
        block.blockLen = (uint32_t)strtoul(args[1], NULL, 10);
        print_values(notify_RawBlock_toTr09(sender, &block), 0);
        return 0;
    }
    if (strcmp(what, "acslan") == 0 && nargs == 1) {
        print_values(set_acs_lan(sender, atoi(args[0])), 0);
        return 0;
    }
    fprintf(stderr, "unknown request %s\n", what);
    return 2;
}
