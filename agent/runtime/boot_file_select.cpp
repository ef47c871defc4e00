/*
 * Picks the boot_version_control file that matches the board's device type and custom name and
 * installs it in the ROM directory and the writable patch directory. init_configure builds the
 * source path, falls back to the INTERNATIONAL directory when that file does not exist, and
 * compares the source with the ROM copy to decide whether to install. Paths are kept as the
 * gateway names them and go through gw_path just before they are used on files. init_configure
 * returns 0 on each path, so its caller cannot tell whether anything was installed.
 */
#include "runtime/boot_file_select.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/board.h"
#include "runtime/cmd_runner.h"
#include "runtime/edition_startup.h"
#include "runtime/gw_root.h"
#include "runtime/logger.h"
#include "runtime/utils.h"

namespace {

const char kModule[] = "init";
const char kBootFiles[] = "/qvrom/qvconf/tr069/qvconf";
const char kFallbackCustom[] = "INTERNATIONAL";
const char kBootName[] = "boot_version_control";
const char kRomDir[] = "/qvrom/qvconf/";
const char kPatchDir[] = "/qvconf/cpepatch/";
const char kRom[] = "/qvrom";

const size_t kBufSize = 200;  // content and path buffers of the gateway

// The board's texts become path components: nothing that climbs out of the
// directory or reads as an option.
bool name_refused(const char *name) {
    // Two dots are refused anywhere, so a name such as a..b fails as well.
    return strchr(name, '/') != nullptr || strstr(name, "..") != nullptr || name[0] == '-';
}

bool exists(const std::string &abs) { return access(gw_path(abs.c_str()).c_str(), F_OK) == 0; }

// Reads the file line by line into out (at most 199 characters), leaving out
// lines of one character. False when the file cannot be opened.
bool read_boot_text(const std::string &abs, const char *tag, char *out) {
    // Emptied first, so the caller has a valid string even when the file cannot be opened.
    out[0] = '\0';
    FILE *fp = fopen(gw_path(abs.c_str()).c_str(), "r");
    if (fp == nullptr) return false;
    char line[kBufSize];
    size_t used = 0;
    while (used < kBufSize - 1 && fgets(line, sizeof line, fp) != nullptr) {
        LOG(kModule, 4, "%s : %s\n", tag, line);
        // fgets keeps the newline, so a blank line has length 1.
        if (strlen(line) == 1) continue;
        size_t room = kBufSize - 1 - used;
        size_t n = strlen(line);
        // Cuts the last piece to fit: with 190 characters used, a 20-character line gives its
        // first 9 and the loop ends at 199.
        if (n > room) n = room;
        memcpy(out + used, line, n);
        used += n;
        out[used] = '\0';
        LOG(kModule, 4, "count : %d,remain_buf_size=%d\n", static_cast<int>(used),
            static_cast<int>(kBufSize - 1 - used));
    }
    fclose(fp);
    return true;
}

// Copies a file with file operations, replacing the target in one rename.
bool copy_file(const std::string &from_abs, const std::string &to_abs) {
    std::string from = gw_path(from_abs.c_str());
    std::string to = gw_path(to_abs.c_str());
    int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return false;
    // The temporary file lies beside the target, so the rename stays within one directory and the
    // old target remains until the new one is complete.
    std::string tmp = to + ".tmp";
    int out = open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (out < 0) {
        close(in);
        return false;
    }
    bool ok = true;
    char buf[4096];
    for (;;) {
        ssize_t n = read(in, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) ok = false;
        if (n <= 0) break;
        // write may take less than asked: after 1000 of 4096 bytes the next round sends the other
        // 3096.
        for (ssize_t off = 0; off < n;) {
            ssize_t w = write(out, buf + off, static_cast<size_t>(n - off));
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) {
                ok = false;
                break;
            }
            off += w;
        }
        if (!ok) break;
    }
    close(in);
    // Some write errors appear only at close, so its result also decides whether the rename may
    // happen.
    if (close(out) != 0) ok = false;
    if (ok && rename(tmp.c_str(), to.c_str()) != 0) ok = false;
    if (!ok) {
        unlink(tmp.c_str());
        LOG(kModule, 0, "copy %s to %s failed!\n", from_abs.c_str(), to_abs.c_str());
    }
    return ok;
}

void remount_rom(const char *mode) {
    std::string rom = gw_path(kRom);
    const char *argv[] = {"mount", "-o", mode, rom.c_str(), nullptr};
    run_command(argv);
}

}  // namespace

extern "C" int init_configure(void) {
    char custom[kBufSize];
    char device_type[kBufSize];
    memset(custom, 0, sizeof custom);
    memset(device_type, 0, sizeof device_type);

    if (get_custom(custom) != 0) LOG(kModule, 0, "get_custom is fail\n");
    custom[sizeof custom - 1] = '\0';
    init_wan_param_name(custom);
    if (qv_get_device_type(device_type) != 0) LOG(kModule, 0, "qv_get_device_type is fail\n");
    device_type[sizeof device_type - 1] = '\0';
    LOG(kModule, 0, "custom_info : %s, buf : %s \n", custom, device_type);

    if (name_refused(custom) || name_refused(device_type)) {
        LOG(kModule, 0, "refused device type %s or custom name %s\n", device_type, custom);
        return 0;
    }
    std::string dir = std::string(kBootFiles) + "/" + device_type + "/";
    std::string source = dir + custom + "/" + kBootName;
    std::string fallback = dir + kFallbackCustom + "/" + kBootName;
    // The gateway's longest command, the copy into /qvconf/cpepatch/, must fit
    // its buffer; a cut path would name another file.
    auto fits = [](const std::string &path) {
        // The text around the path takes 24 characters, so a path of up to 175 passes.
        return ("cp -f " + path + " " + kPatchDir).size() < kBufSize;
    };
    if (!fits(source)) {
        LOG(kModule, 0, "device type %s and custom name %s too long\n", device_type, custom);
        return 0;
    }
    if (!exists(source)) {
        LOG(kModule, 0, "file  %s Non-existent!\n", source.c_str());
        source = fallback;
        // The length is checked again because INTERNATIONAL may be longer than the custom name: a
        // 170-character path with a 3-character name becomes 180 and is refused.
        if (!fits(source) || !exists(source)) {
            LOG(kModule, 0, "file  %s Non-existent!\n", source.c_str());
            return 0;
        }
    }
    LOG(kModule, 0, "file  %s exit!\n", source.c_str());

    char wanted[kBufSize];
    char installed[kBufSize];
    if (read_boot_text(source, "tmp1", wanted))
        LOG(kModule, 0, "buffer1 : %s\r\n", wanted);
    else
        LOG(kModule, 0, "open %s failed!\n", source.c_str());

    std::string rom_copy = std::string(kRomDir) + kBootName;
    std::string patch_copy = std::string(kPatchDir) + kBootName;
    // Stays empty when there is no ROM copy, so any wanted text then differs and gets installed.
    installed[0] = '\0';
    if (exists(rom_copy)) {
        LOG(kModule, 0, "file  %s exit!\n", rom_copy.c_str());
        if (read_boot_text(rom_copy, "tmp2", installed))
            LOG(kModule, 0, "buffer2 : %s\r\n", installed);
        else
            LOG(kModule, 0, "open %s failed!\n", rom_copy.c_str());
    } else {
        LOG(kModule, 0, "file  %s Non-existent!\n", rom_copy.c_str());
    }

    // Compares the text that read_boot_text kept, so blank lines alone do not count as a
    // difference.
    if (strcmp(wanted, installed) == 0) {
        LOG(kModule, 0, " boot_version_control is OK !\n");
        // The bootstrap reads the writable copy: a lost one is put back.
        if (!exists(patch_copy)) copy_file(source, patch_copy);
        return 0;
    }
    LOG(kModule, 0, " boot_version_control is difference !\n");
    // The ROM is made writable just for this one copy, and the read-only remount follows even when
    // the copy fails.
    remount_rom("rw,remount");
    copy_file(source, rom_copy);
    remount_rom("ro,remount");
    // Copied from source and not from the ROM copy, so it does not depend on the step before.
    copy_file(source, patch_copy);
    return 0;
}
