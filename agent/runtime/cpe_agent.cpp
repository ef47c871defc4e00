/*
 * Brings the agent up in a fixed order and takes it down again. cpe_agent_main blocks the stop
 * signals, takes the lock file, reads the options and goes to the background before it prepares
 * the board, value store, session engine and services, because later stages use what earlier ones
 * set up. A stop signal is taken by one dedicated thread, which saves the value store if it is
 * marked, releases the lock and ends the process. tr069enable_flag splits the later stages: set,
 * the device configuration is restored; clear, the connection-request port is rejected.
 */
#include "runtime/cpe_agent.h"

#include <fcntl.h>
#include <getopt.h>
#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "datamodel/call_dev_func.h"
#include "datamodel/configFileInitCheck.h"
#include "datamodel/mib_instance.h"
#include "datamodel/mib_operation.h"
#include "datamodel/mib_save_xml.h"
#include "device/boot_version_control.h"
#include "device/device_classify.h"
#include "device/pre_config_patch.h"
#include "device/reserved_config.h"
#include "platform/board.h"
#include "platform/datamodel_refresh.h"
#include "platform/edition_custom.h"
#include "platform/registration.h"
#include "platform/rules.h"
#include "platform/voice.h"
#include "platform/wan_manager.h"
#include "runtime/TimerList.h"
#include "runtime/boot_file_select.h"
#include "runtime/call_dev_func_record.h"
#include "runtime/cmd_runner.h"
#include "runtime/edition_startup.h"
#include "runtime/global_res.h"
#include "runtime/gw_root.h"
#include "runtime/logger.h"
#include "runtime/mgmt_address.h"
#include "runtime/startup_services.h"
#include "runtime/sync_and_mutex.h"
#include "runtime/utils.h"

namespace {

const char kModule[] = "init";
const char kLockFile[] = "/qvconf/tr069.lock";
const char kDaemonDir[] = "/qvrom/qvconf/tr069/bin";
const char kVersionFile[] = "/qvconf/tr069_config_version";
const char kUpdateFlag[] = "/qvconf/tr069_update_flag";
const char kSerialFlag[] = "/qvconf/serialnumber";
const char kConnReqPortPath[] = "InternetGatewayDevice.X_ZOL_AGENT.X_ZOL_COM_connect_req_port";
const char kWcdPath[] = "InternetGatewayDevice.WANDevice.1.WANConnectionDevice.";

// Update scripts a previous release may have left behind.
const char *const kLeftoverScripts[] = {
    "/qvconf/tr069/bin/cpe_patch_update_control.sh",
    "/qvconf/tr069/bin/cpe_patch_update_process.sh",
    "/qvconf/tr069/bin/tr069_config_version_check.sh",
    "/qvconf/tr069/bin/runtime_default_qvcfg_fetch.sh",
};

// Stored value-store versions whose configuration must be reserved across an
// update, per edition; edition -1 holds every other edition's list.
struct ReserveVersions {
    // Compared with U_ISP_NAME; unused version slots are null and are skipped by the search.
    int edition;
    const char *versions[3];
};
// The -1 row must stay last, since is_upgrade_need_config_reserve takes the final element as its
// default before it looks for an exact edition.
const ReserveVersions kReserveVersions[] = {
    {907, {"201808211036", "202008211036", nullptr}},
    {887, {"201803091036", nullptr, nullptr}},
    {19, {"202008211036", nullptr, nullptr}},
    {921, {"201808211036", "202008211036", nullptr}},
    {-1, {"201608310855", "201806071646", nullptr}},
};

// check_agent_lock fills this in; release_agent_lock builds it only if it is still empty.
std::string lock_remove_line;  // "fileLock = rm -f <path>\n", made once

// After daemon_init standard output is /dev/null, so these lines are visible only before that
// point or when the agent stays in the foreground.
void print_line(const char *text) {
    fputs(text, stdout);
    fputc('\n', stdout);
    fflush(stdout);
}

bool exists(const char *abs) { return access(gw_path(abs).c_str(), F_OK) == 0; }

// Refuses a text that does not fit instead of cutting it, and leaves dst as it was. A text of
// exactly size characters is refused too, as the terminator needs a byte.
bool copy_arg(char *dst, size_t size, const char *arg) {
    if (strlen(arg) >= size) return false;
    strcpy_s(dst, arg, size);
    return true;
}

// SIGINT and SIGTERM are blocked in every thread and handled here, so the
// stop work runs on a thread that holds no lock of the agent.
void *stop_signal_thread(void *) {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    for (;;) {
        int signo = 0;
        // The call does not return, so the loop comes round again only when sigwait fails.
        if (sigwait(&set, &signo) == 0) save_cpe_mib_xml_and_exit(signo);
    }
    return nullptr;
}

// Blocked from the first instruction on, so that every thread any library
// starts inherits the mask; a stop asked for before the stop thread runs
// waits for it.
void block_stop_signals() {
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGINT);
    sigaddset(&stop, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);
}

void install_signal_handlers() {
    // Runs after check_agent_lock has stored the lock path, which the crash handler needs in order
    // to remove the file.
    dev_func_record_init();

    pthread_attr_t attr;
    pthread_attr_init(&attr);
    // Nobody joins this thread; detached, it gives back its resources by itself.
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    pthread_t thread;
    if (pthread_create(&thread, &attr, stop_signal_thread, nullptr) != 0)
        LOG(kModule, 0, "create stop signal thread failed\n");
    pthread_attr_destroy(&attr);

    // Sessions send with MSG_NOSIGNAL; a lost peer must never stop the agent.
    signal(SIGPIPE, SIG_IGN);

    struct sigaction sa;
    memset(&sa, 0, sizeof sa);
    sa.sa_handler = periodic_wakeup_handler;
    // Restartable system calls interrupted by SIGUSR1 resume instead of failing with EINTR.
    sa.sa_flags = SA_RESTART;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGUSR1, &sa, nullptr);
}

void run_version_check_script() {
    // Edition 905 passes 0 without looking at the stored version; the others pass 1 when their
    // configuration is to be reserved.
    int arg = U_ISP_NAME == 905 ? 0 : is_upgrade_need_config_reserve();
    char arg_text[12];
    snprintf(arg_text, sizeof arg_text, "%d", arg);
    // The script is named relative to the working directory, which daemon_init sets to kDaemonDir.
    // In the foreground it is looked for wherever the agent was started.
    const char *argv[] = {"./tr069_config_version_check.sh", arg_text, nullptr};
    run_command(argv);
}

void remove_leftover_scripts() {
    for (const char *abs : kLeftoverScripts) {
        std::string path = gw_path(abs);
        // Absent files are passed over without a log line.
        if (access(path.c_str(), F_OK) != 0) continue;
        unlink(path.c_str());
        LOG(kModule, 4, "rm %s \n", path.c_str());
    }
}

void create_flag_file(const char *abs, mode_t mode, bool report) {
    std::string path = gw_path(abs);
    // There is no O_TRUNC, so an existing file keeps its contents. The mode counts only when the
    // file is created, and the umask still applies to it.
    int fd = open(path.c_str(), O_CREAT | O_RDWR | O_CLOEXEC, mode);
    if (fd >= 0) close(fd);
    if (!report) return;
    if (fd >= 0)
        LOG(kModule, 4, "create %s successful!\n", path.c_str());
    else
        LOG(kModule, 1, "create %s failed!\n", path.c_str());
}

void reject_conn_req_port(unsigned int port) {
    char port_text[12];
    snprintf(port_text, sizeof port_text, "%d", static_cast<int>(port));
    // -I puts the rule at the head of INPUT, ahead of rules that might accept the port. The reset
    // tells a peer at once that the connection is refused, where a silent drop would leave it
    // waiting.
    const char *argv[] = {"iptables", "-I",       "INPUT",         "-p",
                          "tcp",      "--dport",  port_text,       "-j",
                          "REJECT",   "--reject-with", "tcp-reset", nullptr};
    run_command(argv);
}

void wait_for_voice_library() {
    const char *mod = "config_restore";
    char protocol[TR104_PROTOCOL_SIZE];
    int locate[4] = {0, 0, 0, 0};
    // Asks once a second for up to 30 rounds. Any answer other than NONE ends the wait, an empty
    // one included; a timeout is only logged, and the caller carries on.
    for (int round = 1; round <= 30; round++) {
        memset(protocol, 0, sizeof protocol);
        Tr104ProfileSignalingProtocol(0, protocol, locate);
        protocol[sizeof protocol - 1] = '\0';
        if (strcmp(protocol, "NONE") != 0) return;
        LOG(mod, 3, "wait Voip start ok\n");
        sleep(1);
    }
    LOG(mod, 1, "timeout!Voip start failed\n");
}

}  // namespace

// Options overwrite the defaults that the caller has set beforehand, so an option that is not
// given keeps its default. Returns -1 for a missing argument or an overlong text, else 0; unknown
// options are ignored.
extern "C" int parse_command_line(int argc, char **argv, int *daemon_flag) {
    opterr = 0;
    // getopt keeps its position in a global, and resetting it makes every call start from the
    // first argument.
    optind = 1;
    int c;
    bool too_long = false;
    // The leading colon makes getopt report a missing argument as ':' instead of '?', which
    // separates it from an unknown option.
    while ((c = getopt(argc, argv, ":F:M:P:L:S:X:m:D:")) != -1) {
        switch (c) {
        case 'F':
            // The error is remembered rather than returned here, so the remaining options are
            // still read before the call fails.
            too_long |= !copy_arg(conf_dir, sizeof conf_dir, optarg);
            break;
        case 'P':
            too_long |= !copy_arg(log_dir, sizeof log_dir, optarg);
            break;
        case 'L':
            def_level = atoi32(optarg);
            break;
        case 'M':
            log_out_mode = atoi32(optarg);
            break;
        case 'S':
            log_size = atoi32(optarg);
            break;
        case 'm':
            too_long |= !copy_arg(log_module, sizeof log_module, optarg);
            break;
        case 'D':
            if (daemon_flag != nullptr) *daemon_flag = atoi32(optarg);
            break;
        // Listed so that its argument is consumed along with it; the value has no effect.
        case 'X':
            (void)atoi32(optarg);
            break;
        case ':':
            print_line("Option requires a argument");
            return -1;
        default:
            break;
        }
    }
    // A cut directory or module list would silently mean something else.
    if (too_long) {
        print_line("Option argument too long");
        return -1;
    }
    return 0;
}

// Takes the lock before the process forks. A flock lock belongs to the open file, which forked
// children share, so it lasts through daemon_init as long as the final process keeps this
// descriptor open.
extern "C" void check_agent_lock(void) {
    gw_path(tr069_lock_path, sizeof tr069_lock_path, kLockFile);
    lock_remove_line = std::string("fileLock = rm -f ") + tr069_lock_path + "\n";
    // Close-on-exec: the commands the agent starts must not hold the lock.
    int fd = open(tr069_lock_path, O_RDWR | O_CREAT | O_CLOEXEC, 0640);
    if (fd < 0) {
        print_line("Fatal error:  open  agent lock file  error ");
        exit(-1);
    }
    // LOCK_NB makes a second agent give up at once rather than queue behind the running one.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        print_line("Fatal error:   can't  get   agent lock  ");
        exit(-1);
    }
    // Stored only once the lock is held, because daemon_init spares this descriptor and both exit
    // paths unlock through it.
    tr069_lock_fd = fd;
}

// Unlocks through the descriptor that holds the lock (a second descriptor on
// the file would not release it), then removes the file.
extern "C" void release_agent_lock(void) {
    int fd = tr069_lock_fd;
    if (fd < 0)
        LOG(kModule, 0, "Before Quit, Open TR069 lock file failed!\n");
    else if (flock(fd, LOCK_UN) == 0)
        LOG(kModule, 0, "release file lock OK!\n");
    else
        LOG(kModule, 0, "Before Quit, get TR069 lock failed!\n");
    if (lock_remove_line.empty())
        lock_remove_line = std::string("fileLock = rm -f ") + tr069_lock_path + "\n";
    LOG(kModule, 4, "%s", lock_remove_line.c_str());
    if (tr069_lock_path[0] != '\0') unlink(tr069_lock_path);
    if (fd >= 0) close(fd);
    // A repeated call then skips the unlock and the close.
    tr069_lock_fd = -1;
}

// Forks twice. The first child is no group leader, so setsid can succeed; the second is no session
// leader, so it cannot pick up a controlling terminal by opening one. Both parents leave with 0,
// so whoever started the agent sees success before the rest of start-up has run.
extern "C" int daemon_init(void) {
    // Text still buffered at the fork would otherwise exist in both processes and could be written
    // twice.
    fflush(nullptr);
    pid_t pid = fork();
    if (pid < 0) {
        print_line("Fatal error:  fork  error ");
        exit(-1);
    }
    if (pid > 0) _exit(0);
    if (setsid() < 0) return -1;

    struct sigaction sa;
    memset(&sa, 0, sizeof sa);
    sa.sa_handler = SIG_IGN;
    sigemptyset(&sa.sa_mask);
    // The session leader exits just below, which can send SIGHUP to its group, so the signal is
    // ignored before the second fork.
    sigaction(SIGHUP, &sa, nullptr);

    fflush(nullptr);
    pid = fork();
    if (pid < 0) {
        print_line("Fatal error:  fork  error ");
        exit(-1);
    }
    if (pid > 0) _exit(0);

    if (chdir(gw_path(kDaemonDir).c_str()) != 0) {
        // The directory belongs to the image; without it the daemon stays put.
    }
    // Closing the lock descriptor here would drop the lock, as the parent processes that shared it
    // are gone or about to go.
    for (int fd = 0; fd < 64; fd++)
        if (fd != tr069_lock_fd) close(fd);
    int fd = open("/dev/null", O_RDWR);
    if (fd < 0) {
        print_line("Fatal error:  open  /dev/null  error ");
        exit(-1);
    }
    // With the low descriptors just closed, open normally returns 0, and dup2 then fills 1 and 2.
    for (int std_fd = 0; std_fd <= 2; std_fd++)
        if (fd != std_fd) dup2(fd, std_fd);
    if (fd > 2) close(fd);
    return 0;
}

// Runs on the stop thread, not inside a signal handler, so it may take locks, allocate and write
// files. It does not return.
extern "C" void save_cpe_mib_xml_and_exit(int signo) {
    (void)signo;
    int mark = isTr069mib_need_save();
    LOG(kModule, 0, "TR069 Receive SIGTERM, or SIGKILL or SIGINT to save cpe_mib and exit \n");
    LOG(kModule, 0, "before exit , save mib mark=%d \n", mark);
    // Only a mark of 1 leads to a save; a failed save is logged and does not hold up the exit.
    if (mark == 1) {
        int result = save_cpe_mib_xml();
        LOG(kModule, 0, " save result=%d\n", result);
    }
    // Comes after the save, so that a new agent cannot take the lock while this one is still
    // writing the value store.
    release_agent_lock();
    // Other threads keep running: leave without running the static destructors
    // they may still use.
    fflush(nullptr);
    _exit(0);
}

// Returns 1 when the version file names a version in this edition's list, and 0 when the file is
// missing, has no CPE_MIB_VERSION line or names another version. For edition 907, a value of
// exactly 202008211036 gives 1 and 201806071646 gives 0, although the default list holds the
// latter.
extern "C" int is_upgrade_need_config_reserve(void) {
    FILE *fp = fopen(gw_path(kVersionFile).c_str(), "r");
    if (fp == nullptr) return 0;
    const ReserveVersions *list = &kReserveVersions[sizeof kReserveVersions /
                                                    sizeof kReserveVersions[0] - 1];
    for (const ReserveVersions &r : kReserveVersions)
        if (r.edition == U_ISP_NAME) {
            list = &r;
            break;
        }
    char line[256];
    int result = 0;
    while (fgets(line, sizeof line, fp) != nullptr) {
        if (line[0] == '\0') continue;
        char *eq = strchr(line, '=');
        if (eq == nullptr) continue;
        *eq = '\0';
        if (strcmp(line, "CPE_MIB_VERSION") != 0) continue;
        // The value as read, line end included: only an exact match counts.
        const char *value = eq + 1;
        for (const char *v : list->versions)
            if (v != nullptr && strcmp(value, v) == 0) result = 1;
        // The first CPE_MIB_VERSION line decides; later ones are not read.
        break;
    }
    fclose(fp);
    return result;
}

// A failure that start-up cannot do without ends in exit or a return of -1, while others are only
// logged and the next stage runs. The order of the calls matters more than their grouping, so a
// step should not be moved without checking what it reads.
extern "C" int cpe_agent_main(int argc, char **argv) {
    block_stop_signals();
    // Checked ahead of check_agent_lock, which builds the first rooted path here.
    if (gw_root_too_long()) {
        print_line("Fatal error:  AGENT_ROOT longer than 24 characters ");
        exit(-1);
    }
    // 1-2: build switch and registration with the board.
    if (isDeviceNeedTr069() == 0) {
        print_line(" TR069 not need  ... exit ");
        exit(0);
    }
    print_line("Begin  start  tr069 ......");
    qv_bsp_version_export("agent", "10.0.0.0", __DATE__, __TIME__, 0, 0);

    // 3: one agent at a time.
    check_agent_lock();

    // 4-5: logging defaults, command line, daemon.
    def_level = 4;
    log_out_mode = 0;
    log_size = 30;
    strcpy_s(log_module, "all", sizeof log_module);
    conf_dir[0] = '\0';
    log_dir[0] = '\0';
    // The agent goes to the background unless -D gives a value other than 1.
    int daemon_flag = 1;
    if (parse_command_line(argc, argv, &daemon_flag) != 0) return -1;
    // Without -P the logs go to the -F directory; with neither option both stay empty.
    if (log_dir[0] == '\0') strcpy_s(log_dir, conf_dir, sizeof log_dir);
    if (daemon_flag == 1) {
        LOG(kModule, 4, " Daemon tr069 ....\n");
        daemon_init();
    }

    // 6-7: WAN manager, signals.
    MAS_Init(MAS_MODULE_AGENT);
    LOG("tr069_devfun", 4, " end MAS_Init\n");
    initWanConnChangeRecordTbl();
    // Must follow daemon_init: fork copies only the calling thread, so a stop thread started
    // earlier would be missing from the daemon. A stop signal sent in the meantime stays pending,
    // because it is already blocked.
    install_signal_handlers();

    // 8-11: board, boot file, edition.
    init_device_capability();
    init_configure();
    if (agent_version_branch_control() != 0) {
        LOG(kModule, 0, "agent version control failed! exit....\n");
        exit(-1);
    }
    if (U_ISP_NAME == 916) decryption_pre_config();

    // 12-15: configuration files, version check, locks, value store.
    new_configFileInitCheck();
    run_version_check_script();
    if (init_cpe_mib_tree_lock() != 0) {
        LOG(kModule, 0, " init cpe mib tree lock failed\n");
        exit(-1);
    }
    // The message-server mutex has to exist before that thread starts and before the restore below
    // takes it.
    if (init_sync_mutex_locks() != 0) {
        LOG(kModule, 0, " init msgserver_tr069_mutex_lock  failed\n");
        exit(-1);
    }
    if (load_cpe_mib_with_fallbacks() != 0) exit(-1);

    // 16-20: edition jobs on the loaded store.
    if (U_ISP_NAME == 899) sync_wan_config();
    set_default_dev_lib_path();
    load_cpe_xml_patch_mib();
    restoreReservedKeyConfig();
    initGlobeParam();
    init_application_case();
    if (confirmDeviceInfoInMib() != 0) LOG(kModule, 1, " Renew cpe_mib with device ifo failed ! \n");
    remove_leftover_scripts();
    if (tr098_port_init() != 0) LOG(kModule, 1, "Invoke tr098_port_init() failed\n");
    update_number_in_cpe_mib();
    if (init_manager() != 0) LOG("stun", 1, "Invoke init_manager() failed\n");

    // 21: session engine core.
    int rc = init_cpe();
    // Logged before rc is tested, so the count appears even when init_cpe fails.
    LOG(kModule, 0, " access obj tree wcd num=%d\n", check_trobj_instance_num(kWcdPath));
    if (rc != 0) {
        LOG("all", 1, "Initialize global variables failed\n");
        return -1;
    }
    LOG("all", 4, "Initialize global variables success\n");

    // 22-26: WAN start-up work.
    char ppp_user[PPP_ACCOUNT_SIZE] = "";
    char ppp_password[PPP_ACCOUNT_SIZE] = "";
    // Edition 10 carries its PPP account across the WAN work in these two buffers and puts it back
    // once the timers run, if management is enabled. For the other editions they stay empty.
    if (U_ISP_NAME == 10) wan_ppp_account_backup(ppp_user, ppp_password);
    tr069_wan_config_flag();
    rc = sfu_hgu_init_configure();
    if (rc != 0) LOG(kModule, 1, "sfu_hgu_init_configure failed!...... result is %d\n", rc);
    LOG(kModule, 0, "wan_config_flag : %d, sfu_to_hgu : %d\n", wan_config_flag, sfu_to_hgu);
    if (sfu_to_hgu == 1) {
        sfu_hgu_init_sync_wan_config();
        if (U_ISP_NAME == 895) set_custom_ntp_param();
    }
    if (U_ISP_NAME == 921) tr069_syn_wan_configure();
    // The flag file makes this a one-time job. It is created after the password step, so a stop
    // between the two makes the step run again at the next boot.
    if (U_ISP_NAME == 895 && !exists(kUpdateFlag)) {
        LOG(kModule, 4, "This is the 1st boot after update!\n");
        web_user_password_configure();
        create_flag_file(kUpdateFlag, 0640, true);
    }
    if (U_ISP_NAME == 912 || U_ISP_NAME == 922) {
        LOG(kModule, 4, "init_catv_enable start.....\n");
        init_catv_enable();
    }

    // 27-31: message server, OMCI mode, voice, restore, start-up done.
    tr069MsgServer_pthread();
    LOG(kModule, 4, "  tr069 Msg server start ...\n");
    print_line("  _________________tr069 Msg server start ...________________________ ...");
    const char *device_type = get_DEVICETYPE();
    // Only device types containing HGU have their mode set here: GPON gets OMCI_MODE_STD, any
    // other PON type gets 2.
    if (device_type[0] != '\0' && strstr(device_type, "HGU") != nullptr)
        set_omci_mode(getDevicePonType() == PON_TYPE_GPON ? OMCI_MODE_STD : 2);
    LOG(kModule, 0, " ################### OMCI_MODE = %d\n", get_omci_mode());
    LOG(kModule, 0, " ################### app_case in config file is %d\n",
        get_config_application_case());
    LOG(kModule, 0, " ################### final app_case is %d\n", get_application_case());
    // With management enabled voice starts here; the block for a flag of 0 starts it further down
    // instead.
    if (tr069enable_flag == 1 && isDeviceWithVoIP() == 1 && isDeviceNeedVoip() == 1) voip_init();
    if (tr069enable_flag == 1) {
        timerInit();
        if (U_ISP_NAME == 10) wan_ppp_account_restore(ppp_user, ppp_password);
        if (U_ISP_NAME == 899) wan_ppp_username_configure();
        // The message server has already been started, so the restore and the port mapping set-up
        // run under the mutex shared with it.
        pthread_mutex_lock(&msgserver_tr069_mutex_lock);
        dev_config_restore(0);
        init_portmapping_info();
        pthread_mutex_unlock(&msgserver_tr069_mutex_lock);
    }
    memset(ppp_password, 0, sizeof ppp_password);
    // Set after the restore block, whether or not management is enabled.
    set_agent_init_done(1);
    saveCpeMib_pthread();

    // 32-33: connection-request port, configuration hook.
    unsigned int port = 0;
    char port_path[200];
    // The lookup gets a writable copy, so it cannot alter the constant. port remains 0 if no value
    // is stored.
    strcpy_s(port_path, kConnReqPortPath, sizeof port_path);
    getParamValue_u(port_path, &port);
    LOG("tr069_devfun", 4, "port_value = %d\n", static_cast<int>(port));
    gl3_firewall_set_tr069_rule(static_cast<int>(port));
    LOG("tr069_devfun", 4, "tr069enable_flag = %d\n", tr069enable_flag);
    if (tr069enable_flag == 0) reject_conn_req_port(port);
    sleep(2);
    register_config_hook();

    // 34-36: resumed tasks, pending TransferComplete, listener. A task file
    // that holds no task (1) is no reason to stop.
    rc = init_unfinished_task();
    // 0 and 1 count as success, and 2 is logged but start-up goes on; any other result ends it.
    if (rc == 0 || rc == 1) {
        LOG("all", 4, "Initialize for unfinished task success\n");
    } else if (rc == 2) {
        LOG("all", 1, "Can't get task num\n");
    } else {
        LOG("all", 1, "Initialize for unfinished task failed\n");
        return -1;
    }
    if (init_download_phase2() != 0) {
        LOG("all", 1, "Initialize for download phase2 failed\n");
        return -1;
    }
    LOG("all", 4, "Initialize for download phase2 success\n");
    if (init_CRS() != 0) {
        LOG("all", 1, "Invoke init_CRS() failed\n");
        return -1;
    }
    LOG("all", 4, "Invoke init_CRS() success\n");

    // 37-40: edition flags, registration timer, management address, watcher.
    if (U_ISP_NAME == 1) {
        LOG("tr069_devfun", 4, "get  tr069 serialnumber init\n");
        // Only a missing file is created, and nothing is logged about the outcome.
        if (!exists(kSerialFlag)) create_flag_file(kSerialFlag, 0644, false);
    }
    if (U_ISP_MINOR_NAME == 104) RegisteStatusTimerHandleTask();
    if (strcmp(get_ISP_USER(), "X_DW_NEIMENGGU") == 0) RegisteStatusTimerHandleTask();
    // A failure here is logged and start-up continues without the start message.
    if (tr069IPInit() == 0) {
        device_logger(3, "TR069 start OK!\n");
        print_line("TR069 start OK! ");
    } else {
        LOG(kModule, 1, "init cpe  ,  check_wan_ip  error \n");
    }
    if (U_ISP_MINOR_NAME == 106 || g_hardware_config == 20 || g_hardware_config == 224)
        pthread_handle_special_obj();

    // 41-43: voice when management is disabled, edition voice, Wi-Fi.
    if (tr069enable_flag == 0) {
        LOG("config_restore", 4, "init Voip start ok\n");
        voip_init();
        // The wait is needed only when the boot file names a voice protocol and the pre-start flag
        // is 0. The private protocol is enabled afterwards even if the wait timed out.
        if (isVoipProtocolInBootFile() == 1 && voip_pre_start_flag == 0) wait_for_voice_library();
        int enable = 1;
        Tr104PrivateProtocolEnable(1, &enable);
    }
    if (U_ISP_NAME == 892 || U_ISP_NAME == 903) {
        print_line("voip_Configuration is start ...................");
        voip_Configuration();
        print_line("voip_Configuration is stop .....................");
    }
    init_wifi_configure();

    // 44: the session loop.
    if (init_event() != 0) {
        LOG("all", 1, "Invoke event module failed\n");
        return -1;
    }
    LOG("all", 4, "Invoke event module success\n");
    return 0;
}
