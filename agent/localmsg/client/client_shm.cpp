#include "localmsg/client/client_shm.h"

#include <errno.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include "runtime/gw_root.h"

namespace {

const size_t kAppCaseWord = 1;

int shm_key(const char *path, int id, key_t *key) {
    char rooted[128];
    if (path == nullptr || gw_path(rooted, sizeof rooted, path) != 0) return -1;
    key_t k = ftok(rooted, id);
    if (k == static_cast<key_t>(-1)) return -1;
    *key = k;
    return 0;
}

void *attach(int shmid) {
    void *addr = shmat(shmid, nullptr, 0);
    return addr == reinterpret_cast<void *>(-1) ? nullptr : addr;
}

// Size of an existing segment, 0 when unknown.
size_t segment_size(int shmid) {
    struct shmid_ds ds;
    return shmctl(shmid, IPC_STAT, &ds) == 0 ? ds.shm_segsz : 0;
}

// Attaches an existing segment; its size too, so a reader never copies past
// a segment smaller than it expects.
int attach_existing(const char *path, int id, void **addr, size_t *size) {
    key_t key;
    int shmid = -1;
    if (shm_key(path, id, &key) == 0) shmid = shmget(key, 0, 0);
    void *mem = shmid >= 0 ? attach(shmid) : nullptr;
    if (mem == nullptr) {
        printf(" shmget    path= %s proj_id=%d  shm  failed \n", path != nullptr ? path : "", id);
        return -1;
    }
    *addr = mem;
    if (size != nullptr) *size = segment_size(shmid);
    return 0;
}

}  // namespace

extern "C" int shareMemoryInit(void **addr, const char *path, int id, int length) {
    if (addr == nullptr || length <= 0) return -1;
    key_t key;
    int shmid = -1;
    if (shm_key(path, id, &key) == 0) {
        shmid = shmget(key, static_cast<size_t>(length), IPC_CREAT | IPC_EXCL | 0666);
        if (shmid < 0 && errno == EEXIST) shmid = shmget(key, 0, 0);
    }
    // An older, smaller segment cannot take the clearing below.
    if (shmid < 0 || segment_size(shmid) < static_cast<size_t>(length)) {
        printf(" shmget    path= %s proj_id=%d  shm  failed \n", path != nullptr ? path : "", id);
        return -1;
    }
    void *mem = attach(shmid);
    if (mem == nullptr) {
        printf(" shmat    path= %s proj_id=%d  shm  failed \n", path, id);
        return -1;
    }
    memset(mem, 0, static_cast<size_t>(length));
    *addr = mem;
    return 0;
}

extern "C" int client_shareMemory_attach(void **addr, const char *path, int id) {
    if (addr == nullptr) return -1;
    return attach_existing(path, id, addr, nullptr);
}

extern "C" int notify_omci_mode_when_boot(int omci_mode) {
    void *mem = nullptr;
    if (shareMemoryInit(&mem, TR069_IPC_PATH, OMCI_MODE_SHM_ID, TR069_SHM_SIZE) != 0) {
        printf(" shareMemoryInit failed \n");
        return -1;
    }
    static_cast<volatile int32_t *>(mem)[0] = omci_mode;
    return 0;
}

extern "C" int get_tr069agent_publish_struct(void *dest) {
    if (dest == nullptr) return -1;
    void *mem = nullptr;
    size_t size = 0;
    if (attach_existing(TR069_IPC_PATH, TR069_PUBLISH_SHM_ID, &mem, &size) != 0) {
        printf(" Can't  get   tr069 agent     .... share memory  \n");
        return -1;
    }
    int rc = -1;
    if (size >= TR069_PUBLISH_COPY_SIZE) {
        memcpy(dest, mem, TR069_PUBLISH_COPY_SIZE);
        rc = 0;
    }
    shmdt(mem);
    return rc;
}

extern "C" int getTR069_final_appcase(int *appcase) {
    if (appcase == nullptr) return -1;
    int32_t words[TR069_PUBLISH_COPY_SIZE / sizeof(int32_t)];
    if (get_tr069agent_publish_struct(words) != 0) return -1;
    *appcase = words[kAppCaseWord];
    return 0;
}
