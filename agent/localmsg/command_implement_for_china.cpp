/*
 * Registers a subscriber with credentials taken from a local message or from the device's own
 * store. Both paths write the credentials to the device, compare its attempt count with its limit,
 * mark the status as in progress and raise the bind event under process_inform_mutex_lock. They
 * then set register_flag and register_reboot_flag and start a background thread unless times_flag
 * says one is running. That thread posts SEM_INFORM for as long as register_flag stays 1, and does
 * not itself clear that flag. Once the count reaches the limit, it waits three minutes and sets
 * the count to zero.
 */
#include "localmsg/command_implement_for_china.h"

#include <pthread.h>
#include <semaphore.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include "cwmp/event.h"
#include "cwmp/session_sems.h"
#include "cwmp/tr069_param_change.h"
#include "datamodel/mib_operation.h"
#include "datamodel/param_result.h"
#include "device/boot_version_control.h"
#include "platform/devlib.h"
#include "platform/registration.h"
#include "runtime/detached_thread.h"
#include "runtime/logger.h"
#include "runtime/sync_and_mutex.h"
#include "runtime/utils.h"

int register_flag = 0;
int register_reboot_flag = 0;
int times_flag = 0;

namespace {

const char kMod[] = "tr069_msg";
const char kPasswordParam[] = "InternetGatewayDevice.X_RBSV_UserInfo.Password";
const char kRbsvUserInfo[] = "InternetGatewayDevice.X_RBSV_UserInfo.";
const char kPlumoraRegistInfo[] = "InternetGatewayDevice.X_PLUMORA_RegistInfo.";
const unsigned kInProgress = 99;
const unsigned kOverLimit = 103;
const int kEdition2 = 2;
const int kEdition4 = 4;
const int kSubEdition101 = 101;
const size_t kCredentialSize = 512;
const size_t kStoredCredentialSize = 128;

// The registration parameters of each operator: the names command 14 must
// carry, the status the user-name form records, and the bind event.
struct edition_registration {
    // A null username means that the edition has no user-name form, and a null status that it has
    // no path of its own here. Code using the table tests for null before it compares or copies.
    int edition;
    const char *username;
    const char *userid;
    const char *status;
    event_code_id bind_event;
};
const edition_registration kEditions[] = {
    {1, "InternetGatewayDevice.X_DW-NET_UserInfo.UserName", "InternetGatewayDevice.X_DW-NET_UserInfo.UserId",
     "InternetGatewayDevice.X_DW-NET_UserInfo.Status", EVENT_X_DW_NET_BIND},
    {2, "InternetGatewayDevice.X_RBSV_UserInfo.UserName", "InternetGatewayDevice.X_RBSV_UserInfo.UserId",
     "InternetGatewayDevice.X_RBSV_UserInfo.Status", EVENT_X_RBSV_BIND},
    {3, "InternetGatewayDevice.X_PY_UserInfo.UserName", "InternetGatewayDevice.X_PY_UserInfo.UserId",
     "InternetGatewayDevice.X_PY_UserInfo.Status", EVENT_X_PY_BIND},
    {4, nullptr, nullptr, nullptr, EVENT_X_PLUMORA_BIND},
};

// Any U_ISP_NAME outside 1 to 4 gives null, so callers must test the result. The pointer leads
// into the static table and needs no release.
const edition_registration *current_edition() {
    for (const edition_registration &e : kEditions)
        if (e.edition == U_ISP_NAME) return &e;
    return nullptr;
}

// The flags are plain ints in the header but are shared by the registering thread and the
// clear-times thread, so this file reads and writes them atomically.
int load_flag(const int *flag) { return __atomic_load_n(flag, __ATOMIC_SEQ_CST); }
void store_flag(int *flag, int value) { __atomic_store_n(flag, value, __ATOMIC_SEQ_CST); }

// The device accessors take 0 to read and 1 to write. Zeroing the target first leaves the caller
// with a defined number if the read fails without storing one.
int get_unsigned(int (*fn)(int, void *, int *), unsigned *out) {
    *out = 0;
    return fn(0, out, nullptr);
}

// Hands the accessor a zero-filled, writable copy, since its value argument is not const while the
// caller's text is.
int set_text(int (*fn)(int, void *, int *), const char *text) {
    char value[kCredentialSize];
    memset(value, 0, sizeof value);
    strcpy_s(value, text, sizeof value);
    return fn(1, value, nullptr);
}

// Step 3 of both forms: 0 when another attempt is allowed, 2 at the limit,
// else the device's code.
int check_attempts(unsigned *times, unsigned *limit) {
    // A count of 2 against a limit of 3 gives 0, a count of 3 gives 2, and a limit of 0 refuses
    // even the first attempt. The limit is not read when reading the count fails.
    int rc = get_unsigned(dev_X_UserInfo_Times, times);
    if (rc != 0) return rc;
    rc = get_unsigned(dev_X_UserInfo_Limit, limit);
    if (rc != 0) return rc;
    return *times >= *limit ? 2 : 0;
}

// Writes the value 99 twice: to the data model path first, then to the device's result. If the
// first write fails, the device's result is left as it was.
int mark_in_progress(const char *status_path) {
    unsigned status = kInProgress;
    int rc = setParamValue_u(status_path, &status);
    if (rc != 0) return rc;
    unsigned result = kInProgress;
    return dev_X_UserInfo_Result(1, &result, nullptr);
}

// The caller must hold process_inform_mutex_lock, as this function does not take it; both
// registration paths lock around the call.
void raise_platform_bind_event() {
    LOG("handler", 4, "lock process_inform_mutex_lock, call _func_addBindEvent\n");
    _func_addBindEvent();
    LOG("handler", 4, "_func_addBindEvent done, unlock process_inform_mutex_lock\n");
}

// Both forms end alike: flags for the Inform, and one clear-times thread.
void registration_started() {
    store_flag(&register_flag, 1);
    store_flag(&register_reboot_flag, 1);
    // Setting times_flag after the thread has started is workable because the thread clears it
    // only after its 180-second wait. If creation fails the flag stays 0, so the next registration
    // tries again.
    if (load_flag(&times_flag) == 0 && pthread_new_clear_times() == 0) store_flag(&times_flag, 1);
}

void copy_entry_name(tr069_msgbuf *msg, tr069_msgbuf *reply) {
    for (int i = 0; i < msg->num && i < TR069_MAX_PARAM_NUM; ++i)
        strcpy_s(reply->params[i].paramName, msg->params[i].paramName, TR069_PARAM_NAME_SIZE);
}

}  // namespace

// Edition 2 stores the first argument as the password and does not use userid; other editions
// store both values. The credentials are written before the limit is checked, so an attempt
// refused with 2 has already replaced the stored ones.
extern "C" int new_Add_BIND(const char *username, const char *userid) {
    if (username == nullptr || userid == nullptr) return -1;
    int rc;
    if (U_ISP_NAME == kEdition2) {
        rc = set_text(dev_X_RBSV_UserInfo_Password, username);
    } else {
        rc = set_text(dev_X_UserInfo_UserName, username);
        if (rc == 0) rc = set_text(dev_X_UserInfo_UserId, userid);
    }
    if (rc != 0) return rc;

    unsigned times = 0, limit = 0;
    rc = check_attempts(&times, &limit);
    if (rc == 2) {
        LOG(kMod, 0, "Agent: Failed, registered %d times already, exceed limits %d\n", times, limit);
        return 2;
    }
    if (rc != 0) return rc;

    const edition_registration *e = current_edition();
    char status[MIB_PATH_SIZE];
    snprintf(status, sizeof status, "%s", e != nullptr && e->status != nullptr ? e->status : "");
    // Editions without a status path, such as 4, and unknown editions fall back to the Status
    // entry under kRbsvUserInfo.
    if (status[0] == '\0') snprintf(status, sizeof status, "%s%s", kRbsvUserInfo, "Status");
    rc = mark_in_progress(status);
    if (rc != 0) return rc;

    // The event is raised before the flags are set, so whoever sees register_flag at 1 can rely on
    // the raise call having been made.
    pthread_mutex_lock(&process_inform_mutex_lock);
    raise_platform_bind_event();
    pthread_mutex_unlock(&process_inform_mutex_lock);
    registration_started();
    return 0;
}

// Follows the steps of new_Add_BIND with a single credential, and also records the password
// parameter as changed. The status path is the same for every edition.
extern "C" int new_Add_BIND_Passowrd(const char *password) {
    if (password == nullptr) return -1;
    char status[MIB_PATH_SIZE];
    snprintf(status, sizeof status, "%s%s", kRbsvUserInfo, "Status");
    int rc = set_text(dev_X_RBSV_UserInfo_Password, password);
    if (rc != 0) return rc;

    unsigned times = 0, limit = 0;
    rc = check_attempts(&times, &limit);
    if (rc == 2) {
        // Edition 4 also shows the refusal in its own State parameter as 103. The result of that
        // write is not used, so the caller gets 2 either way.
        if (U_ISP_NAME == kEdition4) {
            char state[MIB_PATH_SIZE];
            snprintf(state, sizeof state, "%s%s", kPlumoraRegistInfo, "State");
            unsigned over = kOverLimit;
            setParamValue_u(state, &over);
        }
        LOG(kMod, 0, "Agent: Failed, registered %d times already, exceed limits %d\n", times, limit);
        return 2;
    }
    if (rc != 0) return rc;
    rc = mark_in_progress(status);
    if (rc != 0) return rc;

    pthread_mutex_lock(&process_inform_mutex_lock);
    // The change is recorded under the same lock as the bind event, so no other holder of the lock
    // runs between the two. On failure the lock must be released before returning, and neither the
    // event nor the flags are set.
    if (add_changed_param(kPasswordParam) != 0) {
        LOG(kMod, 1, "Invoke add_changed_param(%s) failed.\n", kPasswordParam);
        pthread_mutex_unlock(&process_inform_mutex_lock);
        return -1;
    }
    LOG(kMod, 4, "Invoke add_changed_param(%s) success.\n", kPasswordParam);
    raise_platform_bind_event();
    pthread_mutex_unlock(&process_inform_mutex_lock);
    registration_started();
    return 0;
}

extern "C" int __cmd_opt_device_register_password(tr069_msgbuf *msg, tr069_msgbuf *reply) {
    copy_entry_name(msg, reply);
    // The name must match exactly before the value is used; otherwise nothing has been written to
    // the device.
    if (strcmp(msg->params[0].paramName, kPasswordParam) != 0) {
        LOG(kMod, 0, " new_Add_BIND_Passowrd name=%s, \n", msg->params[0].paramName);
        return MSG_PARAM_INVALID;
    }
    char password[kCredentialSize];
    memset(password, 0, sizeof password);
    strcpy_s(password, msg->params[0].paramValue, sizeof password);
    int rc = new_Add_BIND_Passowrd(password);
    // The local copy of the password is wiped as soon as it is no longer needed. A plain memset
    // could be optimised away here because the buffer is not read again.
    explicit_bzero(password, sizeof password);
    LOG(kMod, 4, "new_Add_BIND_Passowrd result %d\n", rc);
    return 0;
}

extern "C" int __cmd_opt_device_register(tr069_msgbuf *msg, tr069_msgbuf *reply) {
    LOG(kMod, 4, " enter into  __cmd_opt_device_register  \n");
    if (msg->num == 1) {
        LOG(kMod, 4, " Password authentication\n");
        return __cmd_opt_device_register_password(msg, reply);
    }
    // One entry selects the password form and two the user-name form; a count of 0 or 3, for
    // instance, ends here.
    if (msg->num != 2) return MSG_NUM_MISMATCH;
    copy_entry_name(msg, reply);
    const edition_registration *e = current_edition();
    // The order is fixed: user name first, user id second. Edition 4 has no names in the table, so
    // its two-entry requests are refused, and the null test must come before strcmp.
    if (e == nullptr || e->username == nullptr || strcmp(msg->params[0].paramName, e->username) != 0 ||
        strcmp(msg->params[1].paramName, e->userid) != 0)
        return MSG_PARAM_INVALID;
    char username[kCredentialSize], userid[kCredentialSize];
    memset(username, 0, sizeof username);
    memset(userid, 0, sizeof userid);
    strcpy_s(username, msg->params[0].paramValue, sizeof username);
    strcpy_s(userid, msg->params[1].paramValue, sizeof userid);
    LOG(kMod, 4, "  new_Add_Bind  username=%s,userid=%s\n", username, userid);
    new_Add_BIND(username, userid);
    return 0;
}

extern "C" int raiseXPYBindEvent(void) {
    LOG(kMod, 4, "  raiseXPYBindEvent  \n");
    char username[kStoredCredentialSize], userid[kStoredCredentialSize];
    memset(username, 0, sizeof username);
    memset(userid, 0, sizeof userid);
    dev_X_UserInfo_UserName(0, username, nullptr);
    dev_X_UserInfo_UserId(0, userid, nullptr);
    // The last byte is forced to zero so that both texts end inside their 128 bytes, even if the
    // accessor filled the whole buffer.
    username[sizeof username - 1] = '\0';
    userid[sizeof userid - 1] = '\0';
    return new_Add_BIND(username, userid);
}

extern "C" int raiseXRBSVBindEvent(void) {
    LOG(kMod, 4, "  raiseXRBSVBindEvent  \n");
    char password[kStoredCredentialSize];
    memset(password, 0, sizeof password);
    dev_X_RBSV_UserInfo_Password(0, password, nullptr);
    password[sizeof password - 1] = '\0';
    int rc = new_Add_BIND_Passowrd(password);
    explicit_bzero(password, sizeof password);
    return rc;
}

// Runs detached and alternates between two waits: for register_flag to leave 1, then for the count
// to reach the limit. With count 1 and limit 3 it sleeps five seconds and starts over, which lets
// it serve a later registration too.
extern "C" void *new_clear_times(void *) {
    for (;;) {
        while (load_flag(&register_flag) == 1) {
            sem_post(&SEM_INFORM);
            sleep(3);
        }
        unsigned times = 0, limit = 0;
        get_unsigned(dev_X_UserInfo_Times, &times);
        get_unsigned(dev_X_UserInfo_Limit, &limit);
        // If both reads fail without storing a number, the comparison is 0 >= 0 and the loop ends
        // as well.
        if (times >= limit) break;
        sleep(5);
    }
    printf("start to clear register times after 3 minutes\n");
    fflush(stdout);
    sleep(180);
    unsigned zero = 0;
    dev_X_UserInfo_Times(1, &zero, nullptr);
    printf("clear register times success\n");
    fflush(stdout);
    // Cleared last, so that no second thread is started while this one still has the count to
    // reset.
    store_flag(&times_flag, 0);
    return nullptr;
}

extern "C" int pthread_new_clear_times(void) {
    // Static because the texts are passed by address to the start of a detached thread.
    static const detached_texts texts = {"Thread attribute create failed\n", "set detached attribute failed \n",
                                         "Thread clear_limit create failed \n"};
    return START_DETACHED(kMod, 4, &texts, new_clear_times, nullptr, nullptr) == 0 ? 0 : -1;
}

extern "C" int func_addBindEvent(void) {
    const edition_registration *e = current_edition();
    if (e == nullptr) return -1;
    event_code_id code = e->bind_event;
    // Only edition 1 has a second bind event, chosen by minor edition 101; the others use the
    // table's event unchanged.
    if (code == EVENT_X_DW_NET_BIND && U_ISP_MINOR_NAME == kSubEdition101) code = EVENT_X_DW_NET_BIND2;
    if (add_event(event_code(code), "") != 0) {
        LOG(kMod, 1, "Add X DW-NET BIND node in event_list failed\n");
        return -1;
    }
    LOG(kMod, 4, "Add X DW-NET BIND node in event_list success\n");
    return 0;
}
