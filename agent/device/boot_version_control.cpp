/*
 * Reads up to six name=value lines of the boot file into global text buffers, turns the edition
 * and sub-edition names into numeric codes, and runs the configuration scripts for the device and
 * user those values select. agent_version_branch_control drives this: parsing and the device name
 * come first, since the script arguments and the directory check are built from them.
 * sfu_hgu_init_configure is a separate entry that compares the device type in two other boot
 * files; it builds one path from the same globals, so they must be filled before it runs. The
 * globals are shared without a lock, and the getters hand out pointers into them.
 */
#include "device/boot_version_control.h"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "device/device_classify.h"
#include "platform/edition_custom.h"
#include "runtime/cmd_runner.h"
#include "runtime/gw_root.h"
#include "runtime/logger.h"
#include "runtime/utils.h"

// parse_boot_version_control empties these six buffers and refills them through kBootKeys, so a
// failed parse does not leave values of an earlier one behind.
char ISP_NAME[BOOT_PARAM_VALUE_SIZE];
char ISP_MINOR_NAME[BOOT_PARAM_VALUE_SIZE];
char ISP_USER[BOOT_PARAM_VALUE_SIZE];
char APP_CASE[BOOT_PARAM_VALUE_SIZE];
char DEVICETYPE[BOOT_PARAM_VALUE_SIZE];
char ISP_VOIP_PROTOCOL[BOOT_PARAM_VALUE_SIZE];

// Both codes are 0 until init_params_U_ISP has run. An unknown name then gives 99 here or 999 in
// U_ISP_MINOR_NAME, numbers that neither edition table uses.
int U_ISP_NAME = 0;
int U_ISP_MINOR_NAME = 0;
char VERSION_DEVICE_NAME[200];
int sfu_to_hgu = 0;

namespace {

const char kModule[] = "init";

// These paths are relative to the gateway root. gw_path is applied only where a file is opened or
// a script is run, while the length checks and some messages use the bare form.
const char kBootFile[] = "/qvconf/cpepatch/boot_version_control";
const char kPreviousBootFile[] = "/qvconf/cpepatch/boot_version_control_tmp";
const char kEditionRoot[] = "/qvrom/qvconf/tr069/qvconf";
const char kPatchScript[] = "/qvrom/qvconf/tr069/bin/cpe_patch_update_control.sh";
const char kFetchScript[] = "/qvrom/qvconf/tr069/bin/runtime_default_qvcfg_fetch.sh";
const char kFetchLog[] = "/qvconf/default_qvcfg_fetch.log";

// The gateway builds its command lines and paths in 200-byte buffers.
const size_t kLineSize = 200;

// Operator editions (ISP_NAME).
const edition_code kEditions[] = {
    {"X_DW", 1},
    {"X_RBSV", 2},
    {"X_PY", 3},
    {"X_UVY", 4},
    {"X_ROMANIA", 5},
    {"PH_GRIV", 6},
    {"X_ECUADOR", 7},
    {"X_OSPREYA", 8},
    {"X_TANSY", 9},
    {"TH_7QK", 10},
    {"X_KB", 11},
    {"COLUMBIA_MORINA", 12},
    {"COLUMBIA_CALYX", 13},
    {"X_LINDQUAY", 14},
    {"PH_SOLVEN", 15},
    {"MALAY_WEPO", 16},
    {"SG_LARKSPINE", 17},
    {"PAK_HOLLOWAY", 18},
    {"BZ_PUKA", 19},
    {"THAILAND_VANE", 666},
    {"ES_FENRU", 885},
    {"MAR_DREX", 886},
    {"INDONESIA_OJ", 887},
    {"X_QV", 888},
    {"X_RUV", 889},
    {"CHILE_BOSKA", 890},
    {"BRAZIL_NEP", 891},
    {"INDONESIA_AZU", 892},
    {"X_INTL", 893},
    {"MEXICO_MIRABEAUX", 894},
    {"INDONESIA_VASHTI", 895},
    {"INDONESIA_VASHTI_HGU", 896},
    {"INTERNATIONAL", 897},
    {"X_RUSSIAN_PLOR", 898},
    {"TH_VANE", 899},
    {"PH_LINDQUAY", 900},
    {"BRAZIL", 902},
    {"BZ_NIMBE", 903},
    {"ALGERIA_HARBORN", 904},
    {"PH_GRIV_SFU", 905},
    {"CHILE_QEL", 906},
    {"BZ_BRAMWELL", 907},
    {"MALAY_KB", 911},
    {"CHILE_ZH", 912},
    {"PH_WINTHROP", 914},
    {"TH_YEB", 915},
    {"PH_TANSY", 916},
    {"TH_UVY", 917},
    {"JOR_KESTOV", 920},
    {"BZ_DUNMORIAN", 921},
    {"ESP_FARROWAY", 922},
    {"BZ_CORDWELL", 925},
};
// Adding or removing a row needs this count changed too. Codes must stay at 0 or above, because
// lookup reports a missing name as -1.
static_assert(sizeof kEditions / sizeof kEditions[0] == 52, "52 editions");

// Sub-editions (ISP_MINOR_NAME) beyond the editions themselves, which are
// sub-editions too (all but the maker's own, X_QV).
const edition_code kSubEditions[] = {
    {"X_DW_JIANGSU", 101},
    {"X_DW_GUANGXI", 103},
    {"X_DW_ANHUI", 104},
    {"X_DW_SHANXI", 105},
    {"X_DW_JIANGXI", 106},
    {"X_DW_YUNNAN", 107},
    {"X_DW_GUIZHOU", 108},
    {"X_DW_LIAONING", 109},
    {"X_DW_SHANDONG", 110},
    {"X_DW_JILIN", 111},
    {"X_DW_HEILONGJIANG", 112},
    {"X_DW_HEBEI", 113},
    {"X_DW_HEBEI_SPECIFY", 114},
    {"X_DW_SICHUAN", 115},
    {"X_DW_KELMAR", 116},
    {"X_DW_HGU", 199},
    {"X_RBSV_XINJIANG", 201},
    {"X_RBSV_SHANDONG", 202},
    {"X_RBSV_ANHUI", 203},
    {"X_RBSV_GUANGDONG", 204},
    {"X_RBSV_GANSU", 205},
    {"X_RBSV_SICHUAN", 206},
    {"X_RBSV_HLJ", 207},
    {"X_RBSV_SHANXI", 208},
    {"X_RBSV_HGU", 299},
    {"X_PY_FUJIAN", 301},
    {"X_PY_YUNNAN", 302},
    {"X_PY_LIAONING", 303},
    {"X_PY_XIAN", 304},
    {"X_PY_HENAN", 305},
    {"X_PY_NEIMENG", 306},
    {"X_PY_HEILONGJIANG", 307},
    {"X_PY_SICHUAN", 308},
    {"X_PY_ANHUI", 309},
    {"X_PY_NINGXIA", 310},
    {"X_PY_CHONGQING", 311},
    {"X_PY_HUBEI", 312},
    {"X_PY_GANSU", 313},
    {"X_PY_JIANGSU", 314},
    {"X_PY_ZHEJIANG", 315},
    {"X_PY_GUANGDONG", 316},
    {"X_PY_HGU", 399},
    {"X_GOSHAWK", 997},
    {"X_GENERAL", 998},
};
static_assert(sizeof kSubEditions / sizeof kSubEditions[0] == 44, "44 sub-editions of their own");

// Accepted as ISP_NAME (code 888) but refused as ISP_MINOR_NAME, so a boot file naming it must
// pair it with a different sub-edition.
const char kMakerEdition[] = "X_QV";

// Ties a key of the boot file to the global that receives its value. The target must hold
// BOOT_PARAM_VALUE_SIZE bytes, the size the copy in parse_boot_version_control passes.
struct BootKey {
    const char *name;
    char *value;
};

// The table must stay full: a missing row would leave a null name for strcmp to read.
// BOOT_PARAM_COUNT also sets how many lines read_pairs accepts.
const BootKey kBootKeys[BOOT_PARAM_COUNT] = {
    {"ISP_NAME", ISP_NAME},     {"ISP_MINOR_NAME", ISP_MINOR_NAME},
    {"ISP_USER", ISP_USER},     {"APP_CASE", APP_CASE},
    {"DEVICETYPE", DEVICETYPE}, {"ISP_VOIP_PROTOCOL", ISP_VOIP_PROTOCOL},
};

// Blanks, quotes, line ends and '/' are outside the set, so they end a run, and a value cannot
// hold a path separator. The '.' is needed for values such as H.248.
bool in_key_set(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           c == '_' || c == '-' || c == '.';
}

// Copies the first run of key-set characters at or after p (at most size - 1
// of them) into out.
void scan_run(const char *p, char *out, size_t size) {
    while (*p != '\0' && !in_key_set(*p)) p++;
    // With size 4 and the text "ABCDEF", A, B and C are kept and the rest of the run is passed
    // over. size must be at least 1, for the terminator.
    size_t n = 0;
    while (*p != '\0' && in_key_set(*p)) {
        if (n + 1 < size) out[n++] = *p;
        p++;
    }
    out[n] = '\0';
}

// Values name directories and script arguments: nothing that could climb out
// of a directory or read as an option.
bool value_refused(const char *value) {
    // Comparing with whole names is enough for the dots, since '/' cannot occur in a scanned
    // value. A leading '-' does pass in_key_set and has to be caught here.
    return strcmp(value, ".") == 0 || strcmp(value, "..") == 0 || value[0] == '-';
}

// The text as the gateway would format it; false when it would not fit.
bool fits_line(const std::string &text) { return text.size() < kLineSize; }

// Reads up to six pairs from an open file with reads of at most read_size - 1
// characters; calls keep(pair) after each parsed line. -1 on a line that does
// not parse.
template <typename Keep>
int read_pairs(FILE *fp, size_t read_size, boot_param_pair *pairs, Keep keep) {
    // fgets splits a line longer than read_size - 1 characters, and every piece then counts as a
    // line of its own. A later piece without '=' fails the whole read.
    std::vector<char> buf(read_size);
    int count = 0;
    while (fgets(buf.data(), static_cast<int>(read_size), fp) != nullptr) {
        if (buf[0] == '\0') continue;
        // Tested before parsing, so a seventh line is logged and ignored whatever it holds, and
        // the call still returns 0. Repeated keys use up places as well.
        if (count == BOOT_PARAM_COUNT) {
            LOG(kModule, 4, "There are too many boot Paras!\n");
            break;
        }
        // A blank line also ends here with -1: it holds "\n", not an empty string, and has no '='.
        if (getBootParaKeyValue(buf.data(), &pairs[count]) != 0) {
            LOG(kModule, 0, "get boot param failed!\n");
            return -1;
        }
        keep(pairs[count]);
        count++;
    }
    return 0;
}

// Exact, case-sensitive match; the first row with the name wins.
int lookup(const edition_code *table, size_t n, const char *name) {
    for (size_t i = 0; i < n; i++)
        if (strcmp(table[i].name, name) == 0) return table[i].code;
    return -1;
}

// DEVICETYPE of a boot file read the way the bootstrap reads it, logging each
// line with label. -1 on a line that does not parse.
int read_device_type(const std::string &path, const char *label, char *type) {
    // A file that is missing or cannot be opened returns 0 and leaves type untouched, so the
    // caller must set type to a default beforehand. label is used as a format and must take
    // exactly one string.
    if (access(path.c_str(), F_OK) != 0) {
        LOG(kModule, 0, "file  %s Non-existent!\n", path.c_str());
        return 0;
    }
    LOG(kModule, 0, "file  %s exit!\n", path.c_str());
    FILE *fp = fopen(path.c_str(), "r");
    if (fp == nullptr) {
        LOG(kModule, 0, "open %s failed!\n", path.c_str());
        return 0;
    }
    boot_param_pair pairs[BOOT_PARAM_COUNT];
    memset(pairs, 0, sizeof pairs);
    int rc = read_pairs(fp, 200, pairs, [&](const boot_param_pair &pair) {
        // This strcpy_s takes the size last, after the source. The log line below shows the type
        // as known so far, so it repeats for lines with other keys.
        if (strcmp(pair.name, "DEVICETYPE") == 0) strcpy_s(type, pair.value, BOOT_PARAM_VALUE_SIZE);
        LOG(kModule, 0, label, type);
    });
    fclose(fp);
    return rc;
}

// Runs the fetch script with its standard output kept in the fetch log.
void run_fetch_script(const std::string &device, const std::string &user) {
    std::string script = gw_path(kFetchScript);
    const char *argv[] = {script.c_str(), device.c_str(), user.c_str(), nullptr};
    // The vector starts zeroed, so strlen below finds an empty string if the runner stores
    // nothing. The log holds at most what fits in this buffer, and O_TRUNC replaces the log of the
    // run before.
    std::vector<char> out(64 * 1024);
    run_command_output(argv, out.data(), out.size());
    std::string log = gw_path(kFetchLog);
    int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return;
    size_t len = strlen(out.data());
    const char *p = out.data();
    while (len > 0) {
        // write may take only part of the text, hence the loop. An error just ends the log early:
        // neither the log nor the script's result affects the caller.
        ssize_t n = write(fd, p, len);
        if (n <= 0) break;
        p += n;
        len -= static_cast<size_t>(n);
    }
    close(fd);
}

}  // namespace

// With minor set, both tables are searched, editions first: "X_DW" gives 1 and "X_DW_ANHUI" gives
// 104. With minor 0 only the editions count, so "X_DW_ANHUI" gives -1. A null name also gives -1.
extern "C" int edition_code_of(const char *name, int minor) {
    if (name == nullptr) return -1;
    if (!minor) return lookup(kEditions, sizeof kEditions / sizeof kEditions[0], name);
    if (strcmp(name, kMakerEdition) == 0) return -1;
    int code = lookup(kEditions, sizeof kEditions / sizeof kEditions[0], name);
    if (code >= 0) return code;
    return lookup(kSubEditions, sizeof kSubEditions / sizeof kSubEditions[0], name);
}

// Splits at the first '=' and takes one run of key-set characters from each side. "ISP_USER = abc
// def\n" gives the name ISP_USER and the value abc; the rest is ignored. An empty value is
// accepted. On a refused value the pair is already filled, so callers must go by the return code.
extern "C" int getBootParaKeyValue(char *line, boot_param_pair *pair) {
    if (line == nullptr || line[0] == '\0') {
        LOG(kModule, 0, "versionContent is null!\n");
        return -1;
    }
    if (pair == nullptr) {
        LOG(kModule, 0, "paramName is null!\n");
        return -1;
    }
    const char *eq = strchr(line, '=');
    if (eq == nullptr) {
        LOG(kModule, 0, "There is no param! inputBuf = %s\n", line);
        return -1;
    }
    scan_run(line, pair->name, sizeof pair->name);
    LOG(kModule, 4, "stName = %s********\n", pair->name);
    scan_run(eq + 1, pair->value, sizeof pair->value);
    LOG(kModule, 4, "stValue = %s********\n", pair->value);
    if (value_refused(pair->value)) {
        LOG(kModule, 0, "Refused param value %s = %s\n", pair->name, pair->value);
        return -1;
    }
    return 0;
}

// Works on ISP_NAME and ISP_MINOR_NAME as they stand, so they must be filled first. An unknown
// edition stops before the sub-edition is looked up, leaving U_ISP_NAME at 99 and U_ISP_MINOR_NAME
// at 0.
extern "C" int init_params_U_ISP(void) {
    U_ISP_NAME = 0;
    U_ISP_MINOR_NAME = 0;
    int code = edition_code_of(ISP_NAME, 0);
    if (code < 0) {
        U_ISP_NAME = 99;
        LOG(kModule, 0, "ISP_NAME is illegal! ISP_NAME = %s\n", ISP_NAME);
        return -2;
    }
    U_ISP_NAME = code;
    code = edition_code_of(ISP_MINOR_NAME, 1);
    if (code < 0) {
        U_ISP_MINOR_NAME = 999;
        LOG(kModule, 0, "ISP_MINOR_NAME is illegal! ISP_MINOR_NAME = %s\n", ISP_MINOR_NAME);
        return -2;
    }
    U_ISP_MINOR_NAME = code;
    return 0;
}

// Returns -1 for every failure, including the -2 of init_params_U_ISP. If the file cannot be
// opened or parsed, the six texts are empty but the two numeric codes keep their earlier values,
// since they are set only at the end.
extern "C" int parse_boot_version_control(void) {
    for (const BootKey &k : kBootKeys) k.value[0] = '\0';
    std::string path = gw_path(kBootFile);
    FILE *fp = fopen(path.c_str(), "r");
    if (fp == nullptr) {
        LOG(kModule, 0, "open %s failed!\n", path.c_str());
        return -1;
    }
    boot_param_pair pairs[BOOT_PARAM_COUNT];
    // Places no line fills keep an empty name, which matches no key in the loop below.
    memset(pairs, 0, sizeof pairs);
    if (read_pairs(fp, 256, pairs, [](const boot_param_pair &) {}) != 0) {
        fclose(fp);
        return -1;
    }
    // Values reach the globals only after the whole file has parsed, so one bad line leaves all
    // six empty. Pairs are taken in file order, so for a repeated key the later value wins.
    for (const boot_param_pair &pair : pairs) {
        bool known = false;
        for (const BootKey &k : kBootKeys) {
            if (strcmp(pair.name, k.name) == 0) {
                strcpy_s(k.value, pair.value, BOOT_PARAM_VALUE_SIZE);
                known = true;
                break;
            }
        }
        if (!known) LOG(kModule, 0, "Illegal param %s = %s\n", pair.name, pair.value);
    }
    LOG(kModule, 0,
        "ISP_NAME: %s, ISP_MINOR_NAME: %s, ISP_USER: %s, APP_CASE: %s, DEVICETYPE: %s, "
        "ISP_VOIP_PROTOCOL: %s\n",
        ISP_NAME, ISP_MINOR_NAME, ISP_USER, APP_CASE, DEVICETYPE, ISP_VOIP_PROTOCOL);
    fclose(fp);
    int rst = init_params_U_ISP();
    if (rst != 0) {
        LOG(kModule, 0, "rst = %d, read agent version branch param failed!\n", rst);
        return -1;
    }
    return 0;
}

// Looks up the directory name by g_hardware_config. A model without a version_dir counts as
// unknown: the name stays empty and the result is -1.
extern "C" int initVersionDevName(void) {
    VERSION_DEVICE_NAME[0] = '\0';
    const device_model *m = find_device_model(g_hardware_config);
    int rc = 0;
    if (m != nullptr && m->version_dir != nullptr) {
        strcpy_s(VERSION_DEVICE_NAME, m->version_dir, sizeof VERSION_DEVICE_NAME);
    } else {
        LOG("handler", 0, "Device unknown 0x%x ... \n", g_hardware_config);
        rc = -1;
    }
    LOG(kModule, 0, " VERSION_DEVICE_NAME=%s \n", VERSION_DEVICE_NAME);
    return rc;
}

// Returns 0 when the path exists and -1 when it does not, so the result must not be read as a
// boolean. The length is checked on the path without the gateway root, the access on the path with
// it.
extern "C" int isDeviceVersionDirExisted(void) {
    std::string dir = std::string(kEditionRoot) + "/" + VERSION_DEVICE_NAME + "/" + ISP_USER;
    if (!fits_line(dir) || access(gw_path(dir.c_str()).c_str(), F_OK) != 0) {
        LOG(kModule, 0, " FATAL :can't access  deviceVersionDir=%s  \n", dir.c_str());
        return -1;
    }
    return 0;
}

// Startup sequence in which a failed step ends the run, except that the results of the two scripts
// are not looked at. Most failures give -1, but those of the custom parameter calls are passed on
// unchanged, so callers should test for nonzero.
extern "C" int agent_version_branch_control(void) {
    if (parse_boot_version_control() != 0) {
        LOG(kModule, 0, "parse boot_version_control failed!\n");
        return -1;
    }
    if (initVersionDevName() != 0) {
        LOG(kModule, 0, " can't  get device_name by  hardware config word \n");
        return -1;
    }
    std::string device = VERSION_DEVICE_NAME;
    std::string user = ISP_USER;
    // Command lines that would not fit the gateway's buffers are refused, not
    // cut: a cut line would name another configuration set.
    std::string patch_line = std::string(kPatchScript) + " " + device + " " + user;
    // Built only to measure its length, redirection included; the script itself gets an argument
    // array and run_fetch_script writes the log.
    std::string fetch_line = std::string(kFetchScript) + " " + device + " " + user + "  > " +
                             kFetchLog;
    if (!fits_line(patch_line) || !fits_line(fetch_line)) {
        LOG(kModule, 0, " FATAL :command line too long for ISP_USER=%s  \n", ISP_USER);
        return -1;
    }
    std::string script = gw_path(kPatchScript);
    // The array borrows the text of script, device and user, which must live until the call
    // returns; the null entry marks its end.
    const char *argv[] = {script.c_str(), device.c_str(), user.c_str(), nullptr};
    run_command(argv);

    // Checked after the patch script, so it sees the tree as that script left it.
    if (isDeviceVersionDirExisted() != 0) return -1;

    // 895 is INDONESIA_VASHTI in kEditions; the HGU edition, 896, does not take this branch. The
    // first call that fails skips the remaining ones and the fetch script.
    if (U_ISP_NAME == 895) {
        int rst = get_custom_acs_param();
        if (rst != 0) {
            LOG(kModule, 0, " can't  get get_custom_acs_param rst is %d\n", rst);
            return rst;
        }
        rst = get_custom_ntp_param();
        if (rst != 0) {
            LOG(kModule, 0, " can't  get_custom_ntp_param rst is %d\n", rst);
            return rst;
        }
        rst = get_custom_lan_param();
        if (rst != 0) {
            LOG(kModule, 0, " can't  get_custom_lan_param rst is %d\n", rst);
            return rst;
        }
    }
    run_fetch_script(device, user);
    return 0;
}

// Sets sfu_to_hgu to 1 only for a change from exactly SFU to exactly HGU; the opposite change
// gives 0. A missing file leaves its type empty and so gives 0 too. When a line does not parse,
// the function returns -1 and the flag keeps its earlier value.
extern "C" int sfu_hgu_init_configure(void) {
    LOG(kModule, 0, "sfu_hgu_init_configure enter ....................... \r\n");
    char previous[BOOT_PARAM_VALUE_SIZE] = "";
    char current[BOOT_PARAM_VALUE_SIZE] = "";
    if (read_device_type(gw_path(kPreviousBootFile), "devicetype1 is : %s\n", previous) != 0)
        return -1;
    std::string edition_file = std::string(kEditionRoot) + "/" + VERSION_DEVICE_NAME + "/" +
                               ISP_USER + "/boot_version_control";
    // A path too long for the gateway's buffers is skipped, not treated as an error: current stays
    // empty and the flag becomes 0.
    if (fits_line(edition_file) &&
        read_device_type(gw_path(edition_file.c_str()), "devicetype2 is : %s\n", current) != 0)
        return -1;
    LOG(kModule, 0, "devicetype1 is : %s ; devicetype2 is : %s\n", previous, current);
    if (strcmp(previous, "SFU") == 0 && strcmp(current, "HGU") == 0) {
        sfu_to_hgu = 1;
        LOG(kModule, 0, " DEVICETYPE is difference  need  Syn configuration sfu_to_hgu : %d !\n",
            sfu_to_hgu);
    } else {
        sfu_to_hgu = 0;
        LOG(kModule, 0, " not need  Syn configuration sfu_to_hgu : %d !\n", sfu_to_hgu);
    }
    LOG(kModule, 4, "sfu_hgu_init_configure ending ....................... \r\n");
    return 0;
}

// These getters return the global buffers themselves, not copies, so the text behind a kept
// pointer changes with the next parse or device lookup.
extern "C" const char *get_ISP_NAME(void) { return ISP_NAME; }
extern "C" const char *get_ISP_USER(void) { return ISP_USER; }
extern "C" const char *getVersionDevName(void) { return VERSION_DEVICE_NAME; }
extern "C" const char *get_DEVICETYPE(void) { return DEVICETYPE; }

// Exact, case-sensitive match, so an empty value, as after a failed parse, gives 0.
extern "C" int isVoipProtocolInBootFile(void) {
    return strcmp(ISP_VOIP_PROTOCOL, "SIP") == 0 || strcmp(ISP_VOIP_PROTOCOL, "H.248") == 0 ? 1
                                                                                           : 0;
}
