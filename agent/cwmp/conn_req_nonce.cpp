#include "cwmp/conn_req_nonce.h"

#include <pthread.h>
#include <string.h>

#include "runtime/monotonic_clock.h"
#include "runtime/random_bytes.h"

extern "C" {
uint32_t conn_req_nonce_life_ms = 60000;
}

namespace {

const char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

struct nonce_slot {
    char nonce[CONN_REQ_NONCE_LEN + 1];  // empty: free
    int64_t issued_ms;
};

// Innermost: nothing else is locked or called while it is held.
pthread_mutex_t nonce_lock = PTHREAD_MUTEX_INITIALIZER;
nonce_slot slots[CONN_REQ_NONCE_SLOTS];

bool expired(const nonce_slot &s, int64_t now) {
    return now - s.issued_ms >= static_cast<int64_t>(conn_req_nonce_life_ms);
}

// A free or expired slot, else the oldest. Caller holds nonce_lock.
nonce_slot *slot_for_new(int64_t now) {
    nonce_slot *oldest = &slots[0];
    for (nonce_slot &s : slots) {
        if (s.nonce[0] == '\0' || expired(s, now)) return &s;
        if (s.issued_ms < oldest->issued_ms) oldest = &s;
    }
    return oldest;
}

// 1 to 8 hexadecimal digits and nothing else; -1 otherwise.
int64_t parse_nc(const char *nc) {
    size_t len = strlen(nc);
    if (len == 0 || len > 8) return -1;
    int64_t value = 0;
    for (size_t i = 0; i < len; ++i) {
        char c = nc[i];
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return -1;
        value = value * 16 + digit;
    }
    return value;
}

}  // namespace

extern "C" {

int gen_conn_req_nonce(char *out) {
    memset(out, 0, CONN_REQ_NONCE_LEN + 1);
    unsigned char raw[CONN_REQ_NONCE_LEN];
    if (random_bytes(raw, sizeof raw) != 0) return -1;
    for (size_t i = 0; i < sizeof raw; ++i) out[i] = kBase64Alphabet[raw[i] & 63];
    memset(raw, 0, sizeof raw);

    int64_t now = monotonic_ms();
    pthread_mutex_lock(&nonce_lock);
    nonce_slot *s = slot_for_new(now);
    memcpy(s->nonce, out, sizeof s->nonce);
    s->issued_ms = now;
    pthread_mutex_unlock(&nonce_lock);
    return 0;
}

int take_conn_req_nonce(const char *nonce, const char *nc) {
    // A nonce dies with its first answer, so the count only has to start
    // above zero to grow.
    if (nonce == nullptr || nonce[0] == '\0' || nc == nullptr || parse_nc(nc) < 1) return -1;
    int64_t now = monotonic_ms();
    int rc = -1;
    pthread_mutex_lock(&nonce_lock);
    for (nonce_slot &s : slots) {
        if (strncmp(s.nonce, nonce, sizeof s.nonce) != 0) continue;
        if (!expired(s, now)) rc = 0;
        memset(&s, 0, sizeof s);
        break;
    }
    pthread_mutex_unlock(&nonce_lock);
    return rc;
}

void clear_conn_req_nonces(void) {
    pthread_mutex_lock(&nonce_lock);
    memset(slots, 0, sizeof slots);
    pthread_mutex_unlock(&nonce_lock);
}

}  // extern "C"
