/*
 * Keeps one pending transfer record on disk across a reboot, as a 32-bit flag followed by the raw
 * bytes of the struct that the flag selects. Writing goes to a temporary file that replaces the
 * real one by rename, and reading empties the file once the record is in the caller's memory.
 * read_dl_conf does not return the flag, so a caller that has to know which struct to supply asks
 * flag_dl_conf first, which leaves the file as it is.
 */
#include "runtime/dl_conf.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "runtime/logger.h"

namespace {

const char kModule[] = "tools";

// The log texts of one record kind together with its size in the file, so write_dl_conf can run
// one path for both kinds.
struct FlagTexts {
    const char *open_failed;
    const char *flag_failed;
    const char *flag_written;
    const char *record_failed;
    const char *record_written;
    size_t size;
};

const FlagTexts kDownload = {
    "Can't open or create dl configure file\n",
    "Can't write flag 0 into dl configure file\n",
    "Write flag 0 into dl configure file\n",
    "Can't write Download parameters into dl configure file\n",
    "Write Download parameters into dl configure file\n",
    sizeof(download_args),
};

const FlagTexts kTransferComplete = {
    "Can't open dl configure file\n",
    "Can't write flag 1 into dl configure file\n",
    "Write flag 1 into dl configure file\n",
    "Can't write TransferComplete parameters into dl configure file\n",
    "Write TransferComplete parameters into dl configure file\n",
    sizeof(transfer_complete_args),
};

// write may accept fewer bytes than asked, so the loop moves on by what was taken: if 1000 of 1656
// bytes go through, the next call offers the remaining 656. An interrupted call is repeated.
bool write_all(int fd, const void *data, size_t size) {
    const char *p = static_cast<const char *>(data);
    while (size > 0) {
        ssize_t n = write(fd, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// End of file before size bytes counts as failure, so a file cut short is refused rather than
// handed over partly filled.
bool read_all(int fd, void *data, size_t size) {
    char *p = static_cast<char *>(data);
    while (size > 0) {
        ssize_t n = read(fd, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

long file_size(int fd) {
    struct stat st;
    return fstat(fd, &st) == 0 ? static_cast<long>(st.st_size) : -1;
}

}  // namespace

// The record carries the download's credentials: the file is private, and it
// is replaced only once the new content is complete on disk, so a failure or
// a power cut never leaves half a record behind.
extern "C" int write_dl_conf(const char *path, int flag, const void *record) {
    const FlagTexts *t;
    if (flag == DL_CONF_FLAG_DOWNLOAD) {
        t = &kDownload;
    } else if (flag == DL_CONF_FLAG_TRANSFER_COMPLETE) {
        t = &kTransferComplete;
    } else {
        LOG(kModule, 1, "The flag write to dl configure file is not 0 or 1\n");
        return -1;
    }
    if (path == nullptr || record == nullptr) {
        LOG_TEXT(kModule, 1, t->open_failed);
        return -1;
    }
    std::string tmp = std::string(path) + ".tmp";
    int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        LOG_TEXT(kModule, 1, t->open_failed);
        return -1;
    }
    // The mode given to open applies only when the file is created, and a temporary file left by
    // an interrupted run would keep its old mode.
    fchmod(fd, 0600);
    int32_t flag32 = flag;
    bool ok = write_all(fd, &flag32, sizeof flag32);
    if (!ok) {
        LOG_TEXT(kModule, 1, t->flag_failed);
    } else {
        LOG_TEXT(kModule, 4, t->flag_written);
        ok = write_all(fd, record, t->size);
        if (!ok) LOG_TEXT(kModule, 1, t->record_failed);
    }
    if (ok && fsync(fd) != 0) {
        LOG_TEXT(kModule, 1, t->record_failed);
        ok = false;
    }
    // close comes first in the condition so that the descriptor is released after a failure too;
    // its own error is logged only when nothing failed before it.
    if (close(fd) != 0 && ok) {
        LOG_TEXT(kModule, 1, t->record_failed);
        ok = false;
    }
    if (ok && rename(tmp.c_str(), path) != 0) {
        LOG(kModule, 1, "Can't replace dl configure file\n");
        ok = false;
    }
    if (!ok) {
        unlink(tmp.c_str());
        return -1;
    }
    LOG_TEXT(kModule, 4, t->record_written);
    return 0;
}

extern "C" int read_dl_conf(const char *path, void *record) {
    // Write access is needed for the ftruncate that consumes the record.
    int fd = path != nullptr ? open(path, O_RDWR | O_CLOEXEC) : -1;
    if (fd < 0) {
        LOG(kModule, 1, "Can't open dl configure file\n");
        return -1;
    }
    if (file_size(fd) == 0) {
        LOG(kModule, 1, "dl confgiure file is empty\n");
        close(fd);
        return -1;
    }
    int32_t flag = 0;
    if (!read_all(fd, &flag, sizeof flag)) {
        LOG(kModule, 1, "Can't read flag from dl configure file\n");
        close(fd);
        return -1;
    }
    if (flag == DL_CONF_FLAG_DOWNLOAD || flag == DL_CONF_FLAG_TRANSFER_COMPLETE) {
        bool download = flag == DL_CONF_FLAG_DOWNLOAD;
        size_t size = download ? sizeof(download_args) : sizeof(transfer_complete_args);
        // On a failed read the function returns before the truncation, so the file keeps its
        // content.
        if (record == nullptr || !read_all(fd, record, size)) {
            if (download)
                LOG(kModule, 1, "Can't read Download parameters from dl configure file\n");
            else
                LOG(kModule, 1, "Can't read TransferComplete parameters from dl configure file\n");
            close(fd);
            return -1;
        }
    }
    // The record is consumed: it is delivered at most once.
    if (ftruncate(fd, 0) != 0) {
        LOG(kModule, 1, "Change dl configure file size to 0 failure\n");
        close(fd);
        return -1;
    }
    LOG(kModule, 4, "Change dl configure file size to 0 sucessfully\n");
    close(fd);
    return 0;
}

// Only the leading flag is read. The results -1 and -2 lie outside the two defined flags 0 and 1,
// so one int can carry the flag, an error or an empty file.
extern "C" int flag_dl_conf(const char *path) {
    int fd = path != nullptr ? open(path, O_RDONLY | O_CLOEXEC) : -1;
    if (fd < 0) {
        LOG(kModule, 1, "Can't open dl configure file\n");
        return -1;
    }
    if (file_size(fd) == 0) {
        LOG(kModule, 4, "dl confgiure file is empty\n");
        close(fd);
        return -2;
    }
    int32_t flag = 0;
    if (!read_all(fd, &flag, sizeof flag)) {
        LOG(kModule, 1, "Can't read flag from dl configure file\n");
        close(fd);
        return -1;
    }
    LOG(kModule, 4, "The flag read from dl configure file is %d\n", flag);
    close(fd);
    return flag;
}
