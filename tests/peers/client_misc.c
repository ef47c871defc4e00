/* A gateway process using the id, profile and notification calls of
   libpalomet.so.

   client_misc ids SENDER ID...        read voice parameters by id
   client_misc profile SENDER OP PROFILE
   client_misc value SENDER FLAG PATH [VALUE]
   client_misc notify SENDER

   Prints "rc=N", then "i=VALUE" for every value the call hands back. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "account_vlan_client.h"
#include "acs_profile.h"
#include "param_id_access.h"

#define TEXT 512

int main(int argc, char **argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: %s ids|profile|value|notify SENDER ...\n", argv[0]);
        return 2;
    }
    const char *what = argv[1];
    int sender = atoi(argv[2]);
    static char texts[11][TEXT];
    int rc;

    if (strcmp(what, "ids") == 0 && argc >= 4 && argc <= 14) {
        uint32_t ids[11];
        char *values[11];
        int count = argc - 3;
        for (int i = 0; i < count; ++i) {
            ids[i] = (uint32_t)strtoul(argv[3 + i], NULL, 10);
            values[i] = texts[i];
        }
        rc = generalGetParamValuesToTr069(sender, ids, values, count);
        printf("rc=%d\n", rc);
        for (int i = 0; i < count; ++i) printf("%d=%s\n", i, texts[i]);
    } else if (strcmp(what, "profile") == 0 && argc == 5) {
        int profile = atoi(argv[4]);
        rc = modify_tr069_config_file(sender, atoi(argv[3]), &profile);
        printf("rc=%d\n0=%d\n", rc, profile);
    } else if (strcmp(what, "value") == 0 && (argc == 5 || argc == 6)) {
        if (argc == 6) snprintf(texts[0], TEXT, "%s", argv[5]);
        rc = tr069_gerenal_get_set_one_param_vlaue(sender, atoi(argv[3]), argv[4], texts[0], TEXT);
        printf("rc=%d\n0=%s\n", rc, texts[0]);
    } else if (strcmp(what, "notify") == 0 && argc == 3) {
        rc = config_module_notify_tr069(sender);
        printf("rc=%d\n", rc);
    } else {
        fprintf(stderr, "bad arguments\n");
        return 2;
    }
    return 0;
}
