/*
 * Fills a buffer through getrandom, which may deliver fewer bytes than asked, so the loop
 * continues behind what came; a call interrupted by a signal is repeated.
 */
#include "runtime/random_bytes.h"

#include <errno.h>
#include <sys/random.h>

extern "C" int random_bytes(void *buf, size_t size) {
    unsigned char *out = static_cast<unsigned char *>(buf);
    size_t got = 0;
    while (got < size) {
        ssize_t n = getrandom(out + got, size - got, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return -1;
        got += static_cast<size_t>(n);
    }
    return 0;
}
