/* A gateway process using the named calls of libpalomet.so.

   client_api acs SENDER URL USER PASSWORD CRUSER CRPASSWORD ENABLE INTERVAL
                                          ("-" for a null text)
   client_api showacs SENDER
   client_api one FLAG SENDER PATH [VALUE]
   client_api channel OPERATION SERVICE IPMODE IFNAME
   client_api inform SENDER
   client_api crset SENDER PATH PORT
   client_api crshow SENDER
   client_api status SENDER
   client_api rpc
   client_api omci MODE
   client_api appcase

   Prints "rc=N", then "i=VALUE" for every value the call hands back. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "agent_status.h"
#include "client_shm.h"
#include "config_wrappers.h"
#include "keyword_notify.h"
#include "single_param.h"

#define TEXT 512

static char *text_or_null(char *arg) { return strcmp(arg, "-") == 0 ? NULL : arg; }

static void print_texts(int rc, char (*texts)[TEXT], int count) {
    printf("rc=%d\n", rc);
    for (int i = 0; i < count; ++i) printf("%d=%s\n", i, texts[i]);
}

int main(int argc, char **argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: %s acs|showacs|one|channel|inform|crset|crshow|status|rpc|omci|appcase ...\n",
                argv[0]);
        return 2;
    }
    const char *what = argv[1];
    char texts[8][TEXT];
    memset(texts, 0, sizeof texts);
    int rc;

    if (strcmp(what, "acs") == 0 && argc == 10) {
        char *a[8];
        for (int i = 0; i < 7; ++i) a[i] = text_or_null(argv[3 + i]);
        rc = set_acs_info_all(atoi(argv[2]), a[0], a[1], a[2], a[3], a[4], a[5], a[6]);
        print_texts(rc, texts, 0);
    } else if (strcmp(what, "showacs") == 0 && argc == 3) {
        rc = show_acs_info_all(atoi(argv[2]), texts[0], texts[1], texts[2], texts[3], texts[4],
                               texts[5], texts[6]);
        print_texts(rc, texts, 7);
    } else if (strcmp(what, "one") == 0 && (argc == 5 || argc == 6)) {
        if (argc == 6) snprintf(texts[0], TEXT, "%s", argv[5]);
        rc = general_set_or_get_one_param(atoi(argv[2]), atoi(argv[3]), argv[4], texts[0]);
        print_texts(rc, texts, 1);
    } else if (strcmp(what, "channel") == 0 && argc == 6) {
        rc = notify_tr069_manage_channel(atoi(argv[2]), atoi(argv[3]), atoi(argv[4]), argv[5]);
        print_texts(rc, texts, 0);
    } else if (strcmp(what, "inform") == 0 && argc == 3) {
        int seconds = -1;
        rc = manual_trigger_inform(atoi(argv[2]), &seconds);
        snprintf(texts[0], TEXT, "%d", seconds);
        print_texts(rc, texts, 1);
    } else if (strcmp(what, "crset") == 0 && argc == 5) {
        rc = set_TR069_connectionRequest_path_port(atoi(argv[2]), argv[3], argv[4]);
        print_texts(rc, texts, 0);
    } else if (strcmp(what, "crshow") == 0 && argc == 3) {
        rc = show_TR069_connectionRequest_path_port(atoi(argv[2]), texts[0], texts[1]);
        print_texts(rc, texts, 2);
    } else if (strcmp(what, "status") == 0 && argc == 3) {
        int inform = -1, connreq = -1;
        rc = show_TR069_remote_manage_status(atoi(argv[2]), &inform, &connreq, 0);
        snprintf(texts[0], TEXT, "%d", inform);
        snprintf(texts[1], TEXT, "%d", connreq);
        print_texts(rc, texts, 2);
    } else if (strcmp(what, "rpc") == 0) {
        rc = local_get_TR069_RPCMethods(0, texts[0]);
        printf("rc=%d\n", rc);
        fwrite(texts[0], 1, strlen(texts[0]), stderr);
    } else if (strcmp(what, "omci") == 0 && argc == 3) {
        print_texts(notify_omci_mode_when_boot(atoi(argv[2])), texts, 0);
    } else if (strcmp(what, "appcase") == 0) {
        int appcase = -1;
        rc = getTR069_final_appcase(&appcase);
        snprintf(texts[0], TEXT, "%d", appcase);
        print_texts(rc, texts, 1);
    } else {
        fprintf(stderr, "bad arguments\n");
        return 2;
    }
    return 0;
}
