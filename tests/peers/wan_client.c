/* A web server or command line managing WAN services through libpalomet.so.

   wan_client ipv4 TEXT | ipv6 TEXT        the library's address checks
   wan_client create SENDER VLAN           a bridged INTERNET service on LAN port 1
   wan_client index SENDER NAME            connection-device index of a WAN name
   wan_client active NAME                  LOWLAYER_WAN_ACTIVE
   wan_client add SENDER SPEC              a service as SPEC describes it
   wan_client modify SENDER OLD NEW        the service OLD changed into NEW
   wan_client delete SENDER SPEC           the service SPEC names
   wan_client portmap SENDER SLOT WAN      port-mapping slot SLOT: TCP 8080 to
                                           192.168.1.20:80 on WAN WAN

   SPEC: comma-separated key=value of the service record: name, mode
   (service type), type (0 bridged, 1 routed), ipmode (0 DHCP, 1 static,
   2 PPPoE), nat, enable, ports and ssids (bound bits), vlanmode, vlan, cos,
   ip, mask, gw, dns1, dns2 (dotted), v4v6 (IP version), mcvlan (multicast
   VLAN), user, pass, service (PPPoE texts), proxy, auth, trigger, idle
   (seconds).

   Prints "rc=N" and, for index, "index=N" and "name=TEXT". */
#define _POSIX_C_SOURCE 200809L
#include <arpa/inet.h>
#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "portmapping_client.h"
#include "wan_input_check.h"
#include "wan_service_api.h"

static uint32_t dotted(const char *text) {
    struct in_addr a;
    if (inet_pton(AF_INET, text, &a) != 1) {
        fprintf(stderr, "not an address: %s\n", text);
        exit(2);
    }
    return ntohl(a.s_addr);
}

/* One key of a SPEC: a byte of the record, a 16-bit field, an address or the
   IP version; the name is handled on its own. */
enum spec_kind { SPEC_U8, SPEC_U16, SPEC_BE16, SPEC_ADDRESS, SPEC_U32, SPEC_TEXT };
static const struct {
    const char *key;
    size_t offset;
    enum spec_kind kind;
    size_t size;  /* of a text, terminator included */
} kSpecKeys[] = {
    {"mode", offsetof(mas_wan_service_info, ucConnectMode), SPEC_U8, 0},
    {"type", offsetof(mas_wan_service_info, ucConnectType), SPEC_U8, 0},
    {"ipmode", offsetof(mas_wan_service_info, ucGetIpMode), SPEC_U8, 0},
    {"nat", offsetof(mas_wan_service_info, ucNatEnable), SPEC_U8, 0},
    {"enable", offsetof(mas_wan_service_info, ucWanEnable), SPEC_U8, 0},
    {"ports", offsetof(mas_wan_service_info, ucFeBind), SPEC_U8, 0},
    {"ssids", offsetof(mas_wan_service_info, ucSsidBind), SPEC_U8, 0},
    {"vlanmode", offsetof(mas_wan_service_info, ucVlanMode), SPEC_U8, 0},
    {"vlan", offsetof(mas_wan_service_info, usVlanId), SPEC_U16, 0},
    {"cos", offsetof(mas_wan_service_info, ucCos), SPEC_U8, 0},
    {"ip", offsetof(mas_wan_service_info, uiIpAddress), SPEC_ADDRESS, 0},
    {"mask", offsetof(mas_wan_service_info, uiNetMask), SPEC_ADDRESS, 0},
    {"gw", offsetof(mas_wan_service_info, uiGateway), SPEC_ADDRESS, 0},
    {"dns1", offsetof(mas_wan_service_info, uiPrimaryDns), SPEC_ADDRESS, 0},
    {"dns2", offsetof(mas_wan_service_info, uiSecondaryDns), SPEC_ADDRESS, 0},
    {"v4v6", offsetof(TR069_WAN_SERVICE_INFO, ipv4_v6_mode), SPEC_U32, 0},
    {"mcvlan", offsetof(TR069_WAN_SERVICE_INFO, multicastVlan), SPEC_U32, 0},
    {"user", offsetof(mas_wan_service_info, aucUserName), SPEC_TEXT, 32},
    {"pass", offsetof(mas_wan_service_info, aucPasswd), SPEC_TEXT, 32},
    {"service", offsetof(mas_wan_service_info, aucServiceName), SPEC_TEXT, 24},
    {"proxy", offsetof(mas_wan_service_info, ucProxyEnable), SPEC_U8, 0},
    {"auth", 175, SPEC_U8, 0},
    {"trigger", 176, SPEC_U8, 0},
    {"idle", 172, SPEC_BE16, 0},
};

static void parse_spec(const char *spec, TR069_WAN_SERVICE_INFO *wan) {
    char work[512];
    memset(wan, 0, sizeof *wan);
    snprintf(work, sizeof work, "%s", spec);
    unsigned char *bytes = (unsigned char *)wan;
    for (char *save = NULL, *item = strtok_r(work, ",", &save); item != NULL;
         item = strtok_r(NULL, ",", &save)) {
        char *eq = strchr(item, '=');
        if (eq == NULL) {
            fprintf(stderr, "not key=value: %s\n", item);
            exit(2);
        }
        *eq = '\0';
        const char *value = eq + 1;
        if (strcmp(item, "name") == 0) {
            snprintf(wan->stWanServiceInfo.aucName, sizeof wan->stWanServiceInfo.aucName, "%s", value);
            continue;
        }
        size_t i = 0;
        while (i < sizeof kSpecKeys / sizeof kSpecKeys[0] && strcmp(kSpecKeys[i].key, item) != 0) i++;
        if (i == sizeof kSpecKeys / sizeof kSpecKeys[0]) {
            fprintf(stderr, "unknown key: %s\n", item);
            exit(2);
        }
        if (kSpecKeys[i].kind == SPEC_TEXT) {
            snprintf((char *)bytes + kSpecKeys[i].offset, kSpecKeys[i].size, "%s", value);
            continue;
        }
        unsigned long n = kSpecKeys[i].kind == SPEC_ADDRESS ? dotted(value) : strtoul(value, NULL, 0);
        if (kSpecKeys[i].kind == SPEC_U8) {
            bytes[kSpecKeys[i].offset] = (unsigned char)n;
        } else if (kSpecKeys[i].kind == SPEC_BE16) {
            bytes[kSpecKeys[i].offset] = (unsigned char)(n >> 8);
            bytes[kSpecKeys[i].offset + 1] = (unsigned char)n;
        } else if (kSpecKeys[i].kind == SPEC_U16) {
            uint16_t v = (uint16_t)n;
            memcpy(bytes + kSpecKeys[i].offset, &v, sizeof v);
        } else {
            uint32_t v = (uint32_t)n;
            memcpy(bytes + kSpecKeys[i].offset, &v, sizeof v);
        }
    }
}

int main(int argc, char **argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: %s ipv4|ipv6|create|index|active|add|modify|delete|portmap ...\n", argv[0]);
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
    } else if (strcmp(what, "add") == 0 && argc == 4) {
        TR069_WAN_SERVICE_INFO wan;
        parse_spec(argv[3], &wan);
        rc = TR069_CreateSingleWanServiceApi(atoi(argv[2]), &wan);
    } else if (strcmp(what, "modify") == 0 && argc == 5) {
        TR069_WAN_SERVICE_INFO old_wan, new_wan;
        parse_spec(argv[3], &old_wan);
        parse_spec(argv[4], &new_wan);
        rc = TR069_ModifySingleWanServiceApi(atoi(argv[2]), &old_wan, &new_wan);
    } else if (strcmp(what, "delete") == 0 && argc == 4) {
        TR069_WAN_SERVICE_INFO wan;
        parse_spec(argv[3], &wan);
        rc = TR069_DelSingleWanServiceApi(atoi(argv[2]), &wan);
    } else if (strcmp(what, "portmap") == 0 && argc == 5) {
        MAS_PORT_MAPPING_INFO rule;
        memset(&rule, 0, sizeof rule);
        rule.iused = rule.ienable = 1;
        rule.iport_start = rule.iport_end = 8080;
        rule.iport_start_local = rule.iport_end_local = 80;
        rule.iprotocol = 1;
        snprintf(rule.wanname, sizeof rule.wanname, "%s", argv[4]);
        snprintf(rule.aclocal_ip, sizeof rule.aclocal_ip, "192.168.1.20");
        rc = remote_set_portmapping(atoi(argv[2]), atoi(argv[3]), &rule);
    } else if (strcmp(what, "active") == 0) {
        rc = notifyWanActive(4, 1, argv[2]);
    } else {
        fprintf(stderr, "unknown request %s\n", what);
        return 2;
    }
    printf("\nrc=%d\n", rc);
    return 0;
}
