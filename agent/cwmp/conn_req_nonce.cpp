#include "cwmp/conn_req_nonce.h"

#include <pthread.h>
#include <string.h>

#include "cwmp/sha1.h"
#include "runtime/monotonic_clock.h"
#include "runtime/random_bytes.h"

extern "C" {
int64_t (*conn_req_nonce_clock_ms)(void) = monotonic_ms;
}

namespace {

const char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// A nonce is three runs of base64 digits: the issue time (big-endian, 66
// bits), random digits that make it unique, and the MAC of the first two.
const size_t kTimeDigits = 11;
const size_t kRandomDigits = 26;
const size_t kSignedDigits = kTimeDigits + kRandomDigits;
const size_t kMacDigits = CONN_REQ_NONCE_LEN - kSignedDigits;  // 156 of the 160 MAC bits
static_assert(kMacDigits * 6 <= SHA1_DIGEST_SIZE * 8, "the MAC fills the nonce");

// Innermost: nothing else is locked or called while one of them is held.
pthread_mutex_t key_lock = PTHREAD_MUTEX_INITIALIZER;
bool key_ready = false;
uint8_t key[32];

pthread_mutex_t used_lock = PTHREAD_MUTEX_INITIALIZER;
struct used_nonce {
    char nonce[CONN_REQ_NONCE_LEN + 1];  // empty: free
    int64_t issued_ms;
};
used_nonce used[CONN_REQ_USED_NONCES];

// Copies the key, drawing it on first use; false while there is no random source.
bool get_key(uint8_t out[sizeof key]) {
    pthread_mutex_lock(&key_lock);
    if (!key_ready) key_ready = random_bytes(key, sizeof key) == 0;
    if (key_ready) memcpy(out, key, sizeof key);
    pthread_mutex_unlock(&key_lock);
    return key_ready;
}

int digit_value(char c) {
    const char *p = c != '\0' ? strchr(kBase64Alphabet, c) : nullptr;
    return p != nullptr ? static_cast<int>(p - kBase64Alphabet) : -1;
}

// The MAC digits of the signed part of a nonce.
void mac_digits(const uint8_t k[sizeof key], const char *signed_part, char out[kMacDigits]) {
    uint8_t digest[SHA1_DIGEST_SIZE];
    hmac_sha1(reinterpret_cast<const uint8_t *>(signed_part), kSignedDigits, k, sizeof key, digest);
    for (size_t i = 0; i < kMacDigits; ++i) {
        size_t bit = i * 6;
        unsigned pair = static_cast<unsigned>(digest[bit / 8]) << 8;
        if (bit / 8 + 1 < sizeof digest) pair |= digest[bit / 8 + 1];
        out[i] = kBase64Alphabet[(pair >> (10 - bit % 8)) & 63];
    }
}

bool expired(int64_t issued_ms, int64_t now) {
    return issued_ms > now || now - issued_ms >= CONN_REQ_NONCE_LIFE_MS;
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

// The issue time of a nonce this process made; false for any other text.
bool check_nonce(const char *nonce, int64_t *issued_ms) {
    if (strnlen(nonce, CONN_REQ_NONCE_LEN + 1) != CONN_REQ_NONCE_LEN) return false;
    uint64_t t = 0;
    for (size_t i = 0; i < CONN_REQ_NONCE_LEN; ++i) {
        int v = digit_value(nonce[i]);
        if (v < 0) return false;
        if (i < kTimeDigits) t = (t << 6) | static_cast<unsigned>(v);
    }
    uint8_t k[sizeof key];
    if (!get_key(k)) return false;
    char expected[kMacDigits];
    mac_digits(k, nonce, expected);
    memset(k, 0, sizeof k);
    // Every digit is compared, so the time taken tells nothing of the MAC.
    unsigned char diff = 0;
    for (size_t i = 0; i < kMacDigits; ++i)
        diff |= static_cast<unsigned char>(expected[i] ^ nonce[kSignedDigits + i]);
    *issued_ms = static_cast<int64_t>(t);
    return diff == 0;
}

}  // namespace

extern "C" {

int gen_conn_req_nonce(char *out) {
    memset(out, 0, CONN_REQ_NONCE_LEN + 1);
    uint8_t k[sizeof key];
    uint8_t raw[kRandomDigits];
    if (!get_key(k)) return -1;
    if (random_bytes(raw, sizeof raw) != 0) {
        memset(k, 0, sizeof k);
        return -1;
    }

    uint64_t t = static_cast<uint64_t>(conn_req_nonce_clock_ms());
    for (size_t i = kTimeDigits; i-- > 0; t >>= 6) out[i] = kBase64Alphabet[t & 63];
    for (size_t i = 0; i < kRandomDigits; ++i) out[kTimeDigits + i] = kBase64Alphabet[raw[i] & 63];
    mac_digits(k, out, out + kSignedDigits);
    memset(k, 0, sizeof k);
    return 0;
}

int take_conn_req_nonce(const char *nonce, const char *nc) {
    // A nonce dies with its first answer, so the count only has to start
    // above zero to grow.
    if (nonce == nullptr || nc == nullptr || parse_nc(nc) < 1) return -1;
    int64_t issued_ms;
    if (!check_nonce(nonce, &issued_ms)) return -1;
    int64_t now = conn_req_nonce_clock_ms();
    if (expired(issued_ms, now)) return -1;

    int rc = -1;
    used_nonce *free_slot = nullptr;
    pthread_mutex_lock(&used_lock);
    bool replay = false;
    for (used_nonce &u : used) {
        bool live = u.nonce[0] != '\0' && !expired(u.issued_ms, now);
        if (!live) {
            if (free_slot == nullptr) free_slot = &u;
        } else if (strcmp(u.nonce, nonce) == 0) {
            replay = true;
            break;
        }
    }
    // With every slot live the answer is refused rather than a spent nonce
    // forgotten while it could still be replayed.
    if (!replay && free_slot != nullptr) {
        memcpy(free_slot->nonce, nonce, sizeof free_slot->nonce);
        free_slot->issued_ms = issued_ms;
        rc = 0;
    }
    pthread_mutex_unlock(&used_lock);
    return rc;
}

void clear_conn_req_nonces(void) {
    pthread_mutex_lock(&used_lock);
    memset(used, 0, sizeof used);
    pthread_mutex_unlock(&used_lock);
}

}  // extern "C"
