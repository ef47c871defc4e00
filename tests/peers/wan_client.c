/* A web server or command line managing WAN services through libpalomet.so.

   wan_client ipv4 TEXT | ipv6 TEXT        the library's address checks
   wan_client create SENDER VLAN           a bridged INTERNET service on LAN port 1
   wan_client index SENDER NAME            connection-device index of a WAN name
   wan_client active NAME                  LOWLAYER_WAN_ACTIVE

   Prints "rc=N" and, for index, "index=N" and "name=TEXT". */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "localmsg/client/wan_input_check.h"
#include "localmsg/client/wan_service_api.h"

int main(int argc, char **argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: %s ipv4|ipv6|create|index|active ...\n", argv[0]);
        return 2;
    }
    const char *what = argv[1];
    int rc;
    if (strcmp(what, "ipv4") == 0) {
        rc = check_valid_ipv4(argv[2]);
    } else if (strcmp(what, "ipv6") == 0) {
        rc = check_valid_ipv6(argv[2]);
    } else if (strcmp(what, "create") == 0 && argc == 4) {
        TR069_WAN_SERVICE_INFO wan;
        memset(&wan, 0, sizeof wan);
        wan.stWanServiceInfo.ucConnectMode = 1;
        wan.stWanServiceInfo.ucWanEnable = 1;
        wan.stWanServiceInfo.ucFeBind = 0x01;
        wan.stWanServiceInfo.usVlanId = (uint16_t)atoi(argv[3]);
        wan.ipv4_v6_mode = 1;
        rc = TR069_CreateSingleWanServiceApi(atoi(argv[2]), &wan);
    } else if (strcmp(what, "index") == 0 && argc == 4) {
        int index = -1;
        char name[TR069_WAN_INDEX_NAME_SIZE] = "";
        rc = remote_get_wan_index_by_wanname(atoi(argv[2]), argv[3], (int)strlen(argv[3]) + 1,
                                             &index, name, (int)sizeof name);
        printf("\nindex=%d\nname=%s\n", index, name);
    } else if (strcmp(what, "active") == 0) {
        rc = notifyWanActive(4, 1, argv[2]);
    } else {
        fprintf(stderr, "unknown request %s\n", what);
        return 2;
    }
    printf("\nrc=%d\n", rc);
    return 0;
}
