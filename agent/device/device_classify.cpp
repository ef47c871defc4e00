/*
 * Turns the hardware word read from the board library into the device's capabilities and works out
 * the application case. init_device_capability reads the word, finds its row in a fixed table and
 * copies voice, Wi-Fi, port and PON data into globals that the small getters return. The
 * application case combines the boot file's APP_CASE with the current omci_mode, so it can change
 * whenever the mode is set. The voice protocol, by contrast, is not cached: each question goes to
 * the voice library. The globals are plain ints without a lock, so initialisation should finish
 * before other threads read them.
 */
#include "device/device_classify.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/reboot.h>
#include <unistd.h>

#include "device/boot_version_control.h"
#include "platform/board.h"
#include "platform/datamodel_refresh.h"
#include "platform/startup_extra.h"
#include "platform/voice.h"
#include "runtime/logger.h"
#include "runtime/utils.h"

int g_hardware_config = 0;
int g_voip_flag = 0;
int WifiFlag = 0;
int lan_port_num = 0;
int pots_port_num = 0;
// A starting value only: checkDeviceFunction replaces it with the type in the board's row, or with
// 0 for an unknown board.
int PonType = PON_TYPE_GPON;
int need_voip_flag = 1;
int g_multi_ssid_flag = 1;
int need_tr069_flag = 1;
int config_application_case = 0;
// -1 until set_omci_mode runs; get_application_case then answers 6, unless case 4 is configured.
int omci_mode = -1;
int period_query_mark = 0;
int agent_init_done = -1;

namespace {

// Short names that keep each table row on one line. The word is the only key of the table: 19 and
// 20 share the ProductClass KX7708-01-A but have different version directories, while 86 and 107
// share the directory KX7708_04A5 under different ProductClass texts.
constexpr int G = PON_TYPE_GPON;
constexpr int E = PON_TYPE_EPON;

// word, ProductClass, version directory, voice, Wi-Fi, LAN, POTS, PON type
const device_model kDeviceModels[] = {
    {5, "ZV8265C", "ZV8265C", 1, 1, 4, 2, G},
    {6, "ZV8267D", "ZV8267D", 1, 1, 4, 2, G},
    {7, "ZV8027C", "ZV8027C", 1, 1, 4, 2, G},
    {8, "ZV8569C", "ZV8569C", 1, 1, 4, 1, G},
    {12, "ZV8157E", "ZV8157E", 1, 1, 4, 1, G},
    {13, "ZV8267P", "ZV8267P", 1, 1, 4, 2, G},
    {14, "ZV8266C", "ZV8266C", 1, 1, 4, 2, G},
    {16, "KX7708_01A", nullptr, 0, 0, 1, 0, G},
    {17, "KX7708_01B", nullptr, 1, 0, 1, 1, G},
    {18, "ZV8271A ", "ZV8271A", 1, 1, 4, 2, G},
    {19, "KX7708-01-A", "KX7708_01A2G", 0, 0, 1, 0, G},
    {20, "KX7708-01-A", "KX7708_01A6G", 0, 0, 1, 0, G},
    {21, "KX7708-01-B", "KX7708_01B6G", 1, 0, 1, 1, G},
    {22, "KX7708_01A", "KX7708_01A7G", 0, 0, 1, 0, G},
    {23, "KX7708_01B", "KX7708_01B7G", 1, 0, 1, 1, G},
    {24, "KX7708-01-A", "KX7708_01A8G", 0, 0, 1, 0, G},
    {26, "KX7708-01-A", "KX7708_01A9G", 0, 0, 1, 0, G},
    {31, "KX7708_01A2341", nullptr, 0, 0, 1, 0, G},
    {32, "KX7708_02A", nullptr, 0, 0, 2, 0, G},
    {33, "KX7708_02AKW", nullptr, 0, 0, 2, 0, G},
    {34, "KX7708-02-A", "KX7708_02A6G", 0, 0, 2, 0, G},
    {35, "KX7708-02-B", "KX7708_02B6G", 1, 0, 2, 1, G},
    {36, "KX7708-02-B", "KX7708_02B7G", 1, 0, 2, 1, G},
    {48, "KX7708-02D1G", "KX7708_02D1G", 0, 1, 2, 0, G},
    {49, "KX7708-02F1G", "KX7708_02F1G", 1, 1, 2, 1, G},
    {51, "KX7708_02D4G", "KX7708_02D4G", 0, 1, 2, 0, G},
    {63, "ZV8262A", "ZV8262A", 1, 0, 4, 2, G},
    {65, "KX7708_04B2U9", nullptr, 1, 0, 4, 2, G},
    {66, "KX7708_04A", nullptr, 0, 0, 4, 0, G},
    {67, "KX7708_04A1G", nullptr, 0, 0, 4, 0, G},
    {68, "KX7708_04C1", nullptr, 1, 0, 4, 2, G},
    {69, "KX7708_04F1", nullptr, 1, 1, 4, 2, G},
    {70, "KX7708_04G1", nullptr, 1, 1, 4, 2, G},
    {71, "KX7708_04A1G", nullptr, 0, 0, 4, 0, G},
    {72, "KX7708_04B2GOLD", nullptr, 1, 0, 4, 2, G},
    {73, "KX7708_04A1W", nullptr, 0, 0, 4, 0, G},
    {74, "KX7708_04B2G", nullptr, 1, 0, 4, 2, G},
    {75, "ZV8151D", "ZV8151D", 1, 1, 4, 1, G},
    {76, "KX7708_04B3", nullptr, 1, 0, 4, 2, G},
    {77, "ZV8570C", "ZV8570C", 1, 1, 4, 1, G},
    {78, "KX7708_04P", nullptr, 0, 0, 4, 0, G},
    {79, "KX7708_04B3N", nullptr, 1, 0, 4, 2, G},
    {80, "KX7708_04C1N", nullptr, 1, 0, 4, 2, G},
    {81, "KX7708_04A3N", nullptr, 0, 0, 4, 0, G},
    {82, "KX7708_04F2G", "KX7708_04F2G", 1, 1, 4, 2, G},
    {83, "KX7708_04A3G", nullptr, 0, 0, 4, 0, G},
    {84, "KX7708_04B3G", nullptr, 1, 0, 4, 2, G},
    {85, "KX7708_04B5E", nullptr, 1, 0, 4, 2, G},
    {86, "KX7708_04A5", "KX7708_04A5", 0, 0, 4, 0, G},
    {87, "KX7708-04-B", "KX7708_04B5G", 1, 0, 4, 2, G},
    {88, "KX7708_04F2E", "KX7708_04F2E", 1, 1, 4, 2, G},
    {89, "KX7708_04C2G", nullptr, 1, 0, 4, 2, G},
    {90, "KX7708_04G2G", "KX7708_04G2G", 1, 1, 4, 2, G},
    {91, "KX7708_04F2G", "KX7708_04F2G", 1, 1, 4, 2, G},
    {92, "KX7708_04D2G", "KX7708_04D2G", 0, 1, 4, 0, G},
    {97, "KX7104-04-D5G", "KX7104_04D5G", 0, 1, 4, 0, E},
    {103, "KX7708_04C3G", "KX7708_04C3G", 1, 0, 4, 2, G},
    {104, "KX7708-04-DG", "KX7708_04D4G", 0, 1, 4, 0, G},
    {105, "KX7708_04F4G", "KX7708_04F4G", 1, 1, 4, 2, G},
    {106, "KX7708_04G3G", "KX7708_04G3G", 1, 1, 4, 2, G},
    {107, "KX7708-04-A", "KX7708_04A5", 0, 0, 4, 0, G},
    {108, "KX7708-04-B", "KX7708_04B5G", 1, 0, 4, 2, G},
    {109, "KX7708-04-B", "KX7708_04B5G", 1, 0, 4, 2, G},
    {112, "KX7708_04F4G_AC", "KX7708_04F4G_AC", 1, 1, 4, 2, G},
    {113, "KX7708-01-A", "KX7708-01-A", 0, 0, 1, 0, G},
    {114, "KX7708-02-B", "KX7708-02-B", 1, 0, 2, 1, G},
    {115, "KX7708_04F1A", "KX7708_04F1A", 1, 1, 4, 2, G},
    {116, "KX7708_04FAT", "KX7708_04FAT1", 1, 1, 4, 2, G},
    {117, "KX7708-04A03", "KX7708_04A03", 0, 0, 4, 0, G},
    {118, "KX7708-04BC03", "KX7708_04BC03", 1, 0, 4, 1, G},
    {119, "KX7708-04BG03", "KX7708_04BG03", 1, 0, 4, 2, G},
    {120, "KX7342", "KX7342", 1, 1, 4, 2, E},
    {121, "KX7840", "KX7840", 1, 1, 4, 2, G},
    {122, "KX7840T", "KX7840T", 1, 1, 4, 2, G},
    {128, "ZV8151D3", "ZV8151D3", 1, 1, 4, 1, G},
    {134, "KX7852T", "KX7852T", 1, 1, 5, 2, G},
    {136, "KX7840Q", "KX7840Q", 1, 1, 4, 2, G},
    {224, "KX7104-01-A", "KX7104_01A6G", 0, 0, 1, 0, E},
    {225, "KX7104-01-B", "KX7104_01B6G", 1, 0, 1, 1, E},
    {226, "KX7104_02C", "KX7104_02A6G", 0, 0, 2, 0, E},
    {227, "KX7104-02-B", "KX7104_02B6G", 1, 0, 2, 1, E},
};

// Stops the build when a row is added or lost without changing the count. It does not notice a
// repeated word, for which the lookup would return the first row.
static_assert(sizeof kDeviceModels / sizeof kDeviceModels[0] == 81, "81 boards");

// Reported for a word without a row. It is no row's ProductClass, and such a board still gets zero
// for every capability.
const char kUnknownProductClass[] = "KX7708_04F2";

}  // namespace

// The result points into the constant table, so it stays valid for the life of the process and
// must not be freed. Word 0, the value before the hardware is read, has no row and gives nullptr.
extern "C" const device_model *find_device_model(int word) {
    for (const device_model &m : kDeviceModels)
        if (m.word == word) return &m;
    return nullptr;
}

extern "C" void get_hardware_config(void) {
    g_hardware_config = qv_bsp_get_hwcfg();
    LOG("all", 0, "The device hardware configration value ((0x%x))\n", g_hardware_config);
}

// Works from the stored word, so get_hardware_config must come first. Word 118, for example, gives
// voice 1, Wi-Fi 0, four LAN ports, one POTS port and GPON.
extern "C" void checkDeviceFunction(void) {
    const device_model *m = find_device_model(g_hardware_config);
    if (m != nullptr) {
        g_voip_flag = m->voip;
        WifiFlag = m->wifi;
        lan_port_num = m->lan_ports;
        pots_port_num = m->pots_ports;
        PonType = m->pon_type;
        LOG("handler", 3, " Device %s : voip=%d,wifi=%d, lan port=%d pots_port=%d\n",
            m->product_class, g_voip_flag, WifiFlag, lan_port_num, pots_port_num);
    } else {
        // Every capability is cleared, so values from an earlier call cannot survive for a board
        // that is not recognised.
        g_voip_flag = WifiFlag = lan_port_num = pots_port_num = PonType = 0;
        LOG("all", 0, " Device unknown \n");
    }
    LOG("all", 0, " Device Capability : voip=%d,wifi=%d, lan port=%d pots_port=%d ,ponType=%d\n",
        g_voip_flag, WifiFlag, lan_port_num, pots_port_num, PonType);
}

extern "C" void init_device_capability(void) {
    get_hardware_config();
    checkDeviceFunction();
}

// The caller must provide 16 bytes. The longest texts, such as KX7708_04B2GOLD, have 15 characters
// and fill them exactly with the terminator, so a new row may not be longer. A null out returns 0,
// the same as success.
extern "C" int get_ProductClass_new(char *out) {
    if (out == nullptr) return 0;
    const device_model *m = find_device_model(g_hardware_config);
    const char *product_class = kUnknownProductClass;
    if (m != nullptr) {
        product_class = m->product_class;
        LOG("handler", 3, " Device %s \n", product_class);
    } else {
        LOG("all", 0, " Device type unknown \n");
    }
    // Every text of the table fits the 16 bytes the caller provides.
    strcpy_s(out, product_class, 16);
    LOG("init", 4, " inform  deviceProductClass =%s \n", out);
    return 0;
}

extern "C" int isDeviceWithVoIP(void) { return g_voip_flag; }
extern "C" int isDeviceWithWifi(void) { return WifiFlag; }
extern "C" int getOnuPotsPortNum(void) { return pots_port_num; }
// Sets the flag before answering, so the result is 1 whatever need_voip_flag held; whether voice
// is restored at start-up therefore depends on the board's voice flag and the later checks.
extern "C" int isDeviceNeedVoip(void) {
    need_voip_flag = 1;
    return need_voip_flag;
}
extern "C" int isDeviceNeedWifi(void) { return g_multi_ssid_flag; }
extern "C" int isDeviceNeedTr069(void) { return need_tr069_flag; }
extern "C" int getDevicePonType(void) { return PonType; }
extern "C" int deviceIsEponType(void) { return PonType == PON_TYPE_EPON ? 1 : 0; }

// Gives 1 for SIP, 2 for H.248, 0 for any other text, including the "NONE" of a service not yet
// up, and -1 when the read fails. The comparison is exact, so "H248" without the dot counts as 0.
extern "C" int getVoipProtocolType(void) {
    char protocol[TR104_PROTOCOL_SIZE];
    int locate[4] = {0, 0, 0, 0};
    memset(protocol, 0, sizeof protocol);
    int rc = Tr104ProfileSignalingProtocol(0, protocol, locate);
    protocol[sizeof protocol - 1] = '\0';
    LOG("config_restore", 4, "read Tr104ProfileSignalingProtocol() res=%d , protocolType =%s\n",
        rc, protocol);
    if (rc != 0) return -1;
    if (strcmp(protocol, "SIP") == 0) return 1;
    if (strcmp(protocol, "H.248") == 0) return 2;
    return 0;
}

// Both this and isVoipUse_H248 turn a failed read into 0, so two negative answers do not prove
// that the device has no voice protocol.
extern "C" int isVoipUse_SIP(void) { return getVoipProtocolType() == 1 ? 1 : 0; }
extern "C" int isVoipUse_H248(void) { return getVoipProtocolType() == 2 ? 1 : 0; }

// Needs APP_CASE from the boot file, so it runs after the file is parsed. A value outside 1 to 5
// ends the whole process instead of returning an error.
extern "C" void init_application_case(void) {
    config_application_case = atoi32(APP_CASE);
    if (config_application_case < 1 || config_application_case > 5) {
        printf("in china can't support this application case = %d and exit!\n",
               config_application_case);
        fflush(stdout);
        exit(-1);
    }
    // Only a configured 4 can make get_application_case return 4, so this test is right even
    // before the OMCI mode is known.
    if (get_application_case() == 4) tr098_guangxi_version(1);
}

extern "C" int get_config_application_case(void) { return config_application_case; }

// A configured 4 wins over every mode; otherwise the mode decides, and the configured value counts
// only under OMCI_MODE_STD. A configured 2 gives 2 in that mode but 3 when omci_mode is 0, while a
// configured 1, 3 or 5 gives 1 in that mode. Modes not listed give 6.
extern "C" int get_application_case(void) {
    if (config_application_case == 4) return 4;
    if (omci_mode == 0) return 3;
    if (omci_mode == OMCI_MODE_STD) return config_application_case == 2 ? 2 : 1;
    if (omci_mode == 2) return 5;
    return 6;
}

extern "C" int get_omci_mode(void) { return omci_mode; }
// Takes any value without a range check and returns 0. The next get_application_case call already
// uses it, which also affects whether a restore of kept values includes the WAN area.
extern "C" int set_omci_mode(int mode) {
    omci_mode = mode;
    return 0;
}
extern "C" void set_period_query_mark(int value) { period_query_mark = value; }
extern "C" int get_period_query_mark(void) { return period_query_mark; }
extern "C" void set_agent_init_done(int value) { agent_init_done = value; }
extern "C" int get_agent_init_done(void) { return agent_init_done; }

// Blocks the caller for two seconds between the LED call and the reboot. The last log line is
// reached only if gw_reboot returns, so callers must be ready for either outcome.
extern "C" void tr069_reboot(void) {
    qv_set_wifi_led_down();
    sleep(2);
    LOG("tr069_mib", 4, "\nbef reboot RB_AUTOBOOT =%d \n", RB_AUTOBOOT);
    int rc = gw_reboot(RB_AUTOBOOT);
    LOG("tr069_mib", 4, "\nreboot nRet=%d\n", rc);
}
