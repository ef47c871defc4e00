/*
 * Exchanges two integers with other processes through System V shared memory.
 * publish_tr069agent_struct creates one segment and stores the application case in its second
 * 32-bit word. block_for_get_basic_info polls for the segment under OMCI_MODE_SHM_ID, waits until
 * its first word is 0 or 1 and hands that to set_omci_mode; neither wait has a timeout, so the
 * calling thread stalls until both hold.
 */
#include "localmsg/block_for_get_basic_info.h"

#include <errno.h>
#include <stdint.h>
#include <string.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>

#include "device/device_classify.h"
#include "localmsg/client/client_shm.h"
#include "runtime/gw_root.h"
#include "runtime/logger.h"

namespace {

const char kMod[] = "init";
const unsigned kWaitSegment = 3;
const unsigned kWaitMode = 1;
const unsigned kWaitUnsetMode = 5;
const unsigned kWaitBeforeAdopt = 3;

}  // namespace

extern "C" int shareMemory_attach(void **addr, const char *path, int id) {
    if (addr == nullptr || path == nullptr) return -1;
    char rooted[128];
    key_t key = gw_path(rooted, sizeof rooted, path) == 0 ? ftok(rooted, id) : -1;
    // Size 0 without IPC_CREAT only finds an existing segment, so one not yet created comes back
    // as a failure the caller can retry.
    int shmid = key == static_cast<key_t>(-1) ? -1 : shmget(key, 0, 0);
    if (shmid < 0) {
        LOG(kMod, 4, "shareMemory_attach shmget failed: %s errno: %d\n", strerror(errno), errno);
        return -1;
    }
    void *mem = shmat(shmid, nullptr, 0);
    if (mem == reinterpret_cast<void *>(-1)) {
        LOG(kMod, 4, " shmat    path= %s proj_id=%d  shm  failed \n", path, id);
        return -1;
    }
    *addr = mem;
    return 0;
}

extern "C" int publish_tr069agent_struct(void) {
    void *mem = nullptr;
    if (shareMemoryInit(&mem, TR069_IPC_PATH, TR069_PUBLISH_SHM_ID, TR069_SHM_SIZE) != 0) {
        LOG(kMod, 0, " shareMemoryInit failed \n");
        return -1;
    }
    static_cast<volatile int32_t *>(mem)[1] = get_application_case();
    return 0;
}

extern "C" void block_for_get_basic_info(void) {
    void *mem = nullptr;
    while (shareMemory_attach(&mem, TR069_IPC_PATH, OMCI_MODE_SHM_ID) != 0) {
        LOG(kMod, 4, " waiting     .... share memory  \n");
        sleep(kWaitSegment);
    }
    volatile int32_t *word = static_cast<volatile int32_t *>(mem);
    int mode;
    while ((mode = word[0]) != 0 && mode != 1) {
        LOG(kMod, 4, " waiting     .... omci_mode \n");
        sleep(kWaitMode);
    }
    // Mode 0 is adopted after 5 + 3 = 8 seconds, mode 1 after 3.
    if (mode == 0) sleep(kWaitUnsetMode);
    sleep(kWaitBeforeAdopt);
    set_omci_mode(mode);
    // Only detaches; the segment itself stays for its other users.
    shmdt(mem);
}
