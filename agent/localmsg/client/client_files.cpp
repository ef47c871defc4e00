/*
 * Stores a web certificate under a fixed directory and installs one of two shipped configuration
 * version files in user space. The two jobs share no state, and both pass their paths through
 * gw_path before touching the file system.
 */
#include "localmsg/client/client_files.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "runtime/gw_root.h"

namespace {

const struct {
    int version;
    const char *source;
} kConfigVersions[] = {
    {2602, "/qvrom/qvconf/tr069/qvconf/ZV8267D/PH_GRIV/tr069_config_version_201806071646"},
    {2613, "/qvrom/qvconf/tr069/qvconf/ZV8267D/PH_GRIV/tr069_config_version_201904181543"},
};

// Returns null for a number not in the table, which the caller treats as a refusal before it
// changes any file.
const char *version_source(int version) {
    for (const auto &row : kConfigVersions)
        if (row.version == version) return row.source;
    return nullptr;
}

const size_t kRootedSize = 128;

}  // namespace

extern "C" int web_ssl_certificate(char *data, char *name, int length) {
    // The name may not lead the file out of the certificate directory.
    if (data == nullptr || name == nullptr || name[0] == '\0' || strchr(name, '/') != nullptr ||
        length < 1 || length > CA_CERT_MAX_LEN) {
        printf("\r CA File is invalid\n");
        return -1;
    }
    std::string dir = gw_path(CA_CERT_PATH);
    struct stat st;
    // mkdir creates only the last level, so the parent directory must already exist.
    if (stat(dir.c_str(), &st) != 0 && mkdir(dir.c_str(), 0777) != 0) {
        printf("\r Make directory CA_CERT_PATH failed!, errno = %d\n", errno);
        return -1;
    }
    char cert[CA_CERT_PATH_SIZE];
    snprintf(cert, sizeof cert, "%s/%s", CA_CERT_PATH, name);
    // Opening with wb+ empties an existing certificate of the same name.
    FILE *f = fopen(gw_path(cert).c_str(), "wb+");
    if (f == nullptr) {
        printf("\r Can't open CA file\n");
        return -1;
    }
    // The data is written as one item of length bytes, so a partial write also returns 0 and
    // counts as a failure.
    if (fwrite(data, static_cast<size_t>(length), 1, f) == 0) {
        printf("\r Can't write num CA file\n");
        fclose(f);
        return -1;
    }
    fclose(f);
    return 0;
}

extern "C" int cp_tmp_tr069_config_version(int version) {
    const char *source = version_source(version);
    if (source == nullptr) {
        printf("[tr069]The version is neither 2602, nor 2613, return failed.\n");
        return -1;
    }
    char pre_version[kRootedSize];
    // Removal comes before the source is opened, so this file stays gone even if the copy then
    // fails.
    if (gw_path(pre_version, sizeof pre_version, TR069_PRE_CONFIG_SP_VERSION) == 0 &&
        access(pre_version, F_OK) == 0) {
        printf("[tr069] removing TR069_PRE_CONFIG_SP_VERSION\n");
        unlink(pre_version);
    }
    FILE *in = fopen(gw_path(source).c_str(), "r");
    if (in == nullptr) {
        printf("[tr069]open CONFIG_VERSION_201806071646 failed\n");
        return -1;
    }
    FILE *out = fopen(gw_path(CONFIG_VERSION_USER_SPACE).c_str(), "w");
    if (out == nullptr) {
        printf("[tr069]open CONFIG_VERSION_USER_SPACE failed\n");
        fclose(in);
        return -1;
    }
    char piece[200];
    // A line longer than 199 characters arrives in several pieces. It is still copied unchanged,
    // because fgets keeps the line feed and fputs adds none.
    while (fgets(piece, sizeof piece, in) != nullptr) {
        printf("[tr069]%s", piece);
        fputs(piece, out);
    }
    fclose(in);
    fclose(out);
    return 0;
}
