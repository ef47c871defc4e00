/*
 * Turns session outcomes into two status words and a marker file. Each Inform outcome handler
 * stores its status first and then settles the marker: success creates it, the others remove it.
 * The connection-request handlers change only their own status word. The store file is written
 * separately by the two write functions, which take the status from the caller rather than from
 * memory.
 */
#include "cwmp/remote_manage_status.h"

#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include "cwmp/global_res.h"
#include "platform/status_store.h"
#include "platform/wan_manager.h"
#include "runtime/gw_root.h"
#include "runtime/logger.h"
#include "runtime/utils.h"

int informStatus = 0;
int connReqStatus = 0;

namespace {

// Relaxed order is enough for a word that is read by itself. It does not order the marker, so a
// reader may see the new status before the file changes.
void set_inform_status(int value) { __atomic_store_n(&informStatus, value, __ATOMIC_RELAXED); }
void set_conn_req_status(int value) { __atomic_store_n(&connReqStatus, value, __ATOMIC_RELAXED); }

std::string marker_path() { return gw_path("/var/inform_success"); }

void create_inform_success(void) {
    std::string marker = marker_path();
    // A marker left by an earlier success is kept; its presence is what counts, as nothing is
    // written into it.
    if (access(marker.c_str(), F_OK) == 0) {
        LOG("comm", 4, "inform_success file already exist! \n");
        return;
    }
    LOG("comm", 4, "touch /var/inform_success \n");
    int fd = open(marker.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd >= 0) close(fd);
}

// The returned pointer refers to the holder's text, so it is valid only while the caller keeps the
// holder unchanged.
const char *hgstatus_file(std::string &holder) {
    holder = gw_path("/var/hgstatus");
    return holder.c_str();
}

}  // namespace

extern "C" void remove_inform_success(void) {
    std::string marker = marker_path();
    if (access(marker.c_str(), F_OK) != 0) return;
    LOG("init", 0, "rm /var/inform_success \n");
    unlink(marker.c_str());
}

extern "C" int wanConnConfigCheck(void) {
    char ip[MAS_WAN_INFO_SIZE] = {0};
    char gateway[MAS_WAN_INFO_SIZE] = {0};
    char netmask[MAS_WAN_INFO_SIZE] = {0};
    char ifname[MAS_WAN_INFO_SIZE] = {0};
    int ret = GetTr069WanInfo(ip, gateway, netmask, ifname);
    // A failed query says nothing about the address, so this path leaves the marker alone.
    if (ret != 0) {
        LOG("comm", 4, " can't Tr069WanIpGet result : %d\n", ret);
        return -1;
    }
    // Ensures that the comparison below stops inside the array.
    ip[sizeof ip - 1] = '\0';
    if (ip[0] != '\0' && strcmp(ip, "0.0.0.0") != 0) return 11;
    remove_inform_success();
    LOG("comm", 4, "ip addr is not exist\n");
    return 2;
}

extern "C" void noAcsURLEventHandle(void) {
    set_inform_status(4);
    remove_inform_success();
    LOG("comm", 4, "no acs url event\n");
}

extern "C" void AcsURLDnsParseFailedEventHandle(void) {
    int check = wanConnConfigCheck();
    // With an address present the name lookup itself is to blame, giving 7. Otherwise the check's
    // own result is stored: 2 without an address, -1 when the query failed.
    int status = check == 11 ? 7 : check;
    set_inform_status(status);
    remove_inform_success();
    LOG("comm", 4, "acs dns parse failed informStatus:%d\n", status);
}

extern "C" void noCpeIPEventHandle(void) {
    int check = wanConnConfigCheck();
    // The check may find an address after all; then the status goes back to 0 instead of 11.
    int status = check == 11 ? 0 : check;
    set_inform_status(status);
    remove_inform_success();
    LOG("comm", 4, "no cpe ip event informStatus:%d\n", status);
}

extern "C" void commFailedEventHandle(void) {
    set_inform_status(8);
    remove_inform_success();
    LOG("comm", 4, "comm failed event informStatus:%d\n", 8);
}

extern "C" void informFailedEventHandle(void) {
    set_inform_status(9);
    remove_inform_success();
    LOG("comm", 4, "inform failed event informStatus:%d\n", 9);
}

extern "C" void informSucceedEventHandle(void) {
    set_inform_status(10);
    create_inform_success();
    LOG("comm", 4, "inform succeed event informStatus:%d\n", 10);
}

extern "C" void ReverseConnFailedEventHandle(void) {
    set_conn_req_status(1);
    LOG("comm", 4, "reverse conn failed connReqStatus:%d\n", 1);
}

extern "C" void ReverseConnSucceedEventHandle(void) {
    set_conn_req_status(2);
    LOG("comm", 4, "reverse conn succeed connReqStatus:%d\n", 2);
}

extern "C" int getInformStatus(void) { return __atomic_load_n(&informStatus, __ATOMIC_RELAXED); }

extern "C" int getConnReqStatus(void) { return __atomic_load_n(&connReqStatus, __ATOMIC_RELAXED); }

extern "C" void getFarAcsIp(char *buffer) {
    if (buffer == nullptr) {
        LOG("comm", 0, "input para error\n");
        return;
    }
    strcpy_s(buffer, acs_ip, ACS_IP_SIZE);
}

extern "C" int write_hgstatus_inform(int status, int with_handlestatus) {
    std::string holder;
    const char *file = hgstatus_file(holder);
    // Room for any 32-bit value: "-2147483648" takes 11 characters and a terminator.
    char value[16];
    snprintf(value, sizeof value, "%d", status);
    int ret = setcfgx(file, "informstatus", value);
    // The second key is written even when the first write failed, and either failure makes the
    // result -1.
    if (with_handlestatus && setcfgx(file, "handlestatus", "0") != 0) ret = -1;
    return ret == 0 ? 0 : -1;
}

extern "C" int write_hgstatus_conn_req(int status) {
    std::string holder;
    const char *file = hgstatus_file(holder);
    char value[16];
    snprintf(value, sizeof value, "%d", status);
    return setcfgx(file, "connectionrequeststatus", value) == 0 ? 0 : -1;
}
