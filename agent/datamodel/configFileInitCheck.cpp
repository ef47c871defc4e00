/*
 * Chooses which copies of param.xml and cpe_mib.xml the process starts from, and moves or copies
 * them into place under /qvconf. One path handles start-up: it installs the factory param.xml when
 * there is none, or adopts waiting update files and keeps the replaced ones as backups. A second
 * path loads the value store and, when that fails, copies one older store after another over
 * cpe_mib.xml until one loads. A third path reacts to the loading of param.xml and steps through
 * fall-back stores from one start to the next. The files are the shared state, including two empty
 * marker files that carry progress across restarts.
 */
#include "datamodel/configFileInitCheck.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "datamodel/mib_xml_parse_to_objtree.h"
#include "device/boot_version_control.h"
#include "runtime/gw_root.h"
#include "runtime/logger.h"

namespace {

const char *const kMod = "tr069_mib";
const char *const kConfDir = "/qvconf";
const char *const kFactoryDir = "/qvconf/tr069/qvconf";

// Passes the directory through gw_path first, so callers hand over the plain constants such as
// kConfDir and must not root them themselves.
std::string in(const char *dir, const char *name) { return gw_path(dir) + "/" + name; }

// Tests existence alone: a file that exists but cannot be read still counts. Where the contents
// matter, readable() is used instead.
bool file_exists(const std::string &path) { return access(path.c_str(), F_OK) == 0; }

bool is_dir(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Really opens the file, because access() would judge by the real user id while open judges by the
// effective one.
bool readable(const std::string &path) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    close(fd);
    return true;
}

// cp -f: the target is replaced by the source's bytes, with the given mode.
int copy_file(const std::string &from, const std::string &to, mode_t mode) {
    // The source is opened before the target is truncated, so a missing or unreadable source
    // leaves the old target untouched.
    int in_fd = open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in_fd < 0) return -1;
    int out_fd = open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (out_fd < 0) {
        close(in_fd);
        return -1;
    }
    // The mode given to open applies only to a newly created file and is cut by the umask; fchmod
    // enforces it on an existing target too, which keeps a store copy at 0600.
    fchmod(out_fd, mode);
    int res = 0;
    char buf[65536];
    for (;;) {
        ssize_t n = read(in_fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            res = -1;
            break;
        }
        if (n == 0) break;
        // write may take fewer bytes than asked: if 65536 were read and 40000 written, off becomes
        // 40000 and the next round writes the remaining 25536.
        for (ssize_t off = 0; off < n;) {
            ssize_t w = write(out_fd, buf + off, static_cast<size_t>(n - off));
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) {
                res = -1;
                break;
            }
            off += w;
        }
        if (res != 0) break;
    }
    // Success is reported only once the data has been flushed to storage, since the copy may be
    // needed right after a power cut.
    if (res == 0 && fsync(out_fd) != 0) res = -1;
    close(in_fd);
    // close can still report a delayed write error, so its result counts as well.
    if (close(out_fd) != 0) res = -1;
    return res;
}

// mv -f: a rename, or a copy and removal across file systems.
int move_file(const std::string &from, const std::string &to) {
    // Within one file system the rename replaces the target in a single step. Only EXDEV, meaning
    // two file systems, leads to the copy; other errors end here with the source in place.
    if (rename(from.c_str(), to.c_str()) == 0) return 0;
    if (errno != EXDEV) return -1;
    struct stat st;
    if (stat(from.c_str(), &st) != 0) return -1;
    // The mask keeps the permission bits and drops the file type bits of st_mode. The source is
    // removed only after a complete copy, so a failed copy does not lose it.
    if (copy_file(from, to, st.st_mode & 07777) != 0) return -1;
    return unlink(from.c_str());
}

// The store's copies hold secrets: owner only.
int copy_store(const char *from_dir, const char *from, const char *to_dir, const char *to,
               const char *message) {
    const std::string src = in(from_dir, from);
    // A missing source gives -1 without a log line, which lets the fall-back chain pass quietly to
    // its next candidate.
    if (!file_exists(src)) return -1;
    int res = copy_file(src, in(to_dir, to), 0600);
    LOG_TEXT(kMod, 0, message);
    if (res != 0) LOG(kMod, 0, " copy %s/%s to %s/%s failed \n", from_dir, from, to_dir, to);
    return res;
}

// The marker's existence is the whole message, so nothing is written and an existing marker stays
// as it is.
int touch(const char *abs) {
    int fd = open(gw_path(abs).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd >= 0) close(fd);
    return 0;
}

// A marker that is already absent is no error, so clearing twice is harmless.
int remove_marker(const char *abs) {
    unlink(gw_path(abs).c_str());
    return 0;
}

// Together the markers count failed loads of param.xml: none set, then the first, then both. They
// are files so that the count survives a restart.
const char *const kLastOkMarker = "/qvconf/cpe_mib_last_ok_used";
const char *const kParamValidMarker = "/qvconf/cpe_mib_param_vaild_used";

// Adopts name from update_name, keeping the replaced file as backup_name.
void adopt_update(const char *name, const char *update_name, const char *backup_name, bool secret,
                  const char *backup_msg, const char *use_msg) {
    const std::string target = in(kConfDir, name);
    const std::string backup = in(kConfDir, backup_name);
    // The current file must move aside first, because the move of the update would overwrite it.
    // Without a current file the earlier backup stays as it was.
    if (file_exists(target)) {
        move_file(target, backup);
        // A rename carries the old permissions along, so secret files are narrowed to the owner
        // after each move.
        if (secret) chmod(backup.c_str(), 0600);
        LOG_TEXT(kMod, 3, backup_msg);
    }
    move_file(in(kConfDir, update_name), target);
    if (secret) chmod(target.c_str(), 0600);
    LOG_TEXT(kMod, 3, use_msg);
}

}  // namespace

extern "C" int new_configFileInitCheck(void) {
    const std::string conf = gw_path(kConfDir);
    const std::string factory = gw_path(kFactoryDir);
    // One unusable item is enough to treat the start as a first installation, in which case
    // waiting update files are not looked at.
    if (!is_dir(conf) || !readable(in(kConfDir, "cpe_mib.xml")) || !readable(in(kConfDir, "param.xml"))) {
        if (!is_dir(factory)) {
            LOG(kMod, 0, "  NO  CFG DIR  , EXIT.....\n");
            exit(1);
        }
        if (!file_exists(in(kFactoryDir, "param.xml"))) {
            LOG(kMod, 0, " the first time install  ,  \t\t\t\t\tnot found param.xml  under %s\n", kFactoryDir);
            exit(1);
        }
        // Without it the definition tree could never load; the factory copy
        // is the only one there is.
        const std::string param = in(kConfDir, "param.xml");
        // Only an absent param.xml is installed; one that exists is not overwritten here.
        if (!file_exists(param)) {
            int res = copy_file(in(kFactoryDir, "param.xml"), param, 0644);
            LOG(kMod, 0, "  install factory param.xml as %s/param.xml %s\n", kConfDir,
                res == 0 ? "" : "failed");
        }
        // Only the presence of the factory store is checked, and nothing is copied. It is the last
        // candidate of load_cpe_mib_with_fallbacks, which fetches it through useDefaultCfgFile.
        if (file_exists(in(kFactoryDir, "cpe_mib.xml"))) return 0;
        LOG(kMod, 0, " the first time install  ,  \t\t\t\t\tnot found cpe_mib.xml  under %s\n", kFactoryDir);
        exit(1);
    }

    // Updates delivered to the factory directory are first moved beside the live files, so they
    // take the same route as updates placed there directly. Because they are moved, the next start
    // does not adopt them again.
    if (file_exists(in(kFactoryDir, "update_cpe_mib.xml"))) {
        move_file(in(kFactoryDir, "update_cpe_mib.xml"), in(kConfDir, "update_cpe_mib.xml"));
        sleep(1);
    }
    if (file_exists(in(kFactoryDir, "update_param.xml"))) {
        move_file(in(kFactoryDir, "update_param.xml"), in(kConfDir, "update_param.xml"));
        sleep(1);
    }
    if (file_exists(in(kConfDir, "update_cpe_mib.xml"))) {
        adopt_update("cpe_mib.xml", "update_cpe_mib.xml", "backup_cpe_mib.xml", true,
                     "  backup  cpe_mib.xml   \n", "use update_cpe_mib.xml as cpe_mib.xml \n");
        if (U_ISP_NAME == 10) LOG(kMod, 0, "update_cpe_mib.xml is effect!\n");
    }
    if (file_exists(in(kConfDir, "update_param.xml"))) {
        adopt_update("param.xml", "update_param.xml", "backup_param.xml", false, "  backup  param.xml   \n",
                     "  use update_param.xml   param.xml \n");
    }
    // Checked again because adoption moves the live file away before the new one takes its name.
    if (!file_exists(in(kConfDir, "cpe_mib.xml"))) {
        LOG(kMod, 0, "  no  %s/%s  , EXIT.....\n", kConfDir, "cpe_mib.xml");
        exit(1);
    }
    if (!file_exists(in(kConfDir, "param.xml"))) {
        LOG(kMod, 0, "  no  %s/%s  , EXIT.....\n", kConfDir, "param.xml");
        exit(1);
    }
    return 0;
}

extern "C" int useLastOkCfgFile(void) {
    return copy_store(kConfDir, "cpe_mib.xml_lastok", kConfDir, "cpe_mib.xml",
                      "  use   cpe_mib.xml_lastok   as  cpe_mib.xml  \n");
}

extern "C" int use_last_param_vaild_cfgfile(void) {
    return copy_store(kConfDir, "cpe_mib.xml_last_param_vaild", kConfDir, "cpe_mib.xml",
                      "  use   cpe_mib.xml_last_param_vaild   as  cpe_mib.xml  \n");
}

extern "C" int useBackupCfgFile(void) {
    return copy_store(kConfDir, "backup_cpe_mib.xml", kConfDir, "cpe_mib.xml",
                      " perpare use backup_cpe_mib.xml \n");
}

extern "C" int useDefaultCfgFile(void) {
    return copy_store(kFactoryDir, "cpe_mib.xml", kConfDir, "cpe_mib.xml",
                      "  use    factory config file:   as  cpe_mib.xml  \n");
}

extern "C" int backup_last_error_config_file(void) {
    return copy_store(kConfDir, "cpe_mib.xml", kConfDir, "cpe_mib.xml_lasterror",
                      "  cp    cpe_mib.xml   as  cpe_mib.xml_lasterror  \n");
}

extern "C" int backup_cpe_mib_vaild_by_param_xml(void) {
    // With no store there is nothing to keep, and that counts as success, whereas copy_store would
    // return -1.
    if (!file_exists(in(kConfDir, "cpe_mib.xml"))) return 0;
    return copy_store(kConfDir, "cpe_mib.xml", kConfDir, "cpe_mib.xml_last_param_vaild",
                      "  cp    cpe_mib.xml   as  cpe_mib.xml_last_param_vaild  \n");
}

extern "C" int mark_last_ok_used(void) { return touch(kLastOkMarker); }
extern "C" int unmark_last_ok_used(void) { return remove_marker(kLastOkMarker); }
extern "C" int mark_param_vaild_used(void) { return touch(kParamValidMarker); }
extern "C" int unmark_param_vaild_used(void) { return remove_marker(kParamValidMarker); }
extern "C" int is_last_ok_used(void) { return file_exists(gw_path(kLastOkMarker)) ? 1 : 0; }
extern "C" int is_param_vaild_used(void) { return file_exists(gw_path(kParamValidMarker)) ? 1 : 0; }

// Each fall-back overwrites cpe_mib.xml and then loads it again. The && skips the load when the
// copy failed, since the file would still be the one that did not load.
extern "C" int load_cpe_mib_with_fallbacks(void) {
    if (load_main_cpe_xml_mib() == 0) {
        LOG("init", 3, "load  cpe mib success  ...\n");
        return 0;
    }
    // Must come before the fall-backs, which overwrite the failing cpe_mib.xml; afterwards the
    // evidence would be gone.
    backup_last_error_config_file();
    LOG("init", 0, " load cpe xml mib   failed   ,so  try  other file \n");
    if (useLastOkCfgFile() == 0 && load_main_cpe_xml_mib() == 0) return 0;
    if (use_last_param_vaild_cfgfile() == 0 && load_main_cpe_xml_mib() == 0) return 0;
    LOG("init", 0, " load cpe_mib.xml_lastok    failed   ,so  try  other file \n");
    if (useBackupCfgFile() == 0 && load_main_cpe_xml_mib() == 0) return 0;
    LOG("init", 0, " load backup cfg    failed   ,so  try  other file \n");
    if (useDefaultCfgFile() == 0 && load_main_cpe_xml_mib() == 0) return 0;
    LOG("init", 0, " try all   cpe_mib.xml     failed  , exit  \n");
    return -1;
}

// Over successive failures the choice moves on: the first takes _lastok, the second
// _last_param_vaild, the third and later ones the factory store. A successful load in between
// starts the sequence afresh.
extern "C" void select_cpe_mib_after_param_load(int loaded) {
    if (loaded) {
        unmark_last_ok_used();
        unmark_param_vaild_used();
        // The store in use now is kept as the candidate for a second failure, so it must be copied
        // while the load is known to have worked.
        backup_cpe_mib_vaild_by_param_xml();
        return;
    }
    if (!is_last_ok_used()) {
        LOG("init", 0, "useLastOkCfgFile\n");
        useLastOkCfgFile();
        mark_last_ok_used();
    } else if (!is_param_vaild_used()) {
        LOG("init", 0, "use_last_param_vaild_cfgfile\n");
        mark_param_vaild_used();
        use_last_param_vaild_cfgfile();
    } else {
        LOG("init", 0, "useDefaultCfgFile\n");
        useDefaultCfgFile();
    }
}
