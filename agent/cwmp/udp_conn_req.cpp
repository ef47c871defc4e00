// Checks a datagram as a signed connection request and, if it passes, asks for a session.
// check_udp_request takes the first line, lets check_http_header cut out the path and
// paser_oui_path split its query, then tests the timestamp, message ID, user name and HMAC
// signature in that order. Only a request that passes them all becomes the new replay reference,
// queues the event and posts SEM_INFORM.
#define LOG_SOURCE_FILE "udp.cpp"
#include "cwmp/udp_conn_req.h"

#include <semaphore.h>
#include <string.h>

#include "cwmp/event.h"
#include "cwmp/remote_manage_status.h"
#include "cwmp/session_sems.h"
#include "cwmp/sha1.h"
#include "cwmp/stun_client.h"
#include "runtime/agent_conf.h"
#include "runtime/logger.h"
#include "runtime/utils.h"

namespace {

const char kMod[] = "stun";

// Replay guard, kept for the life of the process. Only the STUN client's
// thread touches it.
char last_udp_ts[256];
char last_udp_id[256];

// Copies [from, to) into out (UDP_REQ_PATH_SIZE bytes); empty when to < from.
void copy_span(const char *from, const char *to, char *out) {
    // A span of 250 characters is cut to 199 plus the terminator. to lies before from when the
    // query keys arrive in another order than expected, and the value is then empty.
    size_t n = to > from ? static_cast<size_t>(to - from) : 0;
    if (n > UDP_REQ_PATH_SIZE - 1) n = UDP_REQ_PATH_SIZE - 1;
    memcpy(out, from, n);
    out[n] = '\0';
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool all_digits(const char *s) {
    // An empty string has no character that fails the test, so it counts as all digits.
    for (; *s != '\0'; ++s)
        if (*s < '0' || *s > '9') return false;
    return true;
}

// The user name and key requests are signed with, read afresh each time.
void credentials(char *user, size_t user_size, char *key, size_t key_size) {
    stun_conf conf;
    get_stun_conf(&conf);
    // Terminators are forced before the fields are used as strings, so that a completely filled
    // field cannot be read past its end.
    conf.stun_username[sizeof conf.stun_username - 1] = '\0';
    conf.stun_password[sizeof conf.stun_password - 1] = '\0';
    // Only the user name has a fallback, the agent's own; the key is the STUN password in either
    // case, even when that is empty.
    if (conf.stun_username[0] != '\0') {
        strcpy_s(user, conf.stun_username, user_size);
    } else {
        agent_conf ac;
        get_agent_conf(&ac);
        ac.username[sizeof ac.username - 1] = '\0';
        strcpy_s(user, ac.username, user_size);
    }
    strcpy_s(key, conf.stun_password, key_size);
    memset(&conf, 0, sizeof conf);
}

}  // namespace

// Expects "GET /path HTTP/1.1" and tolerates extra blanks before the method and before the path. A
// blank must follow the path, so "GET /path" alone is refused, while the text after that blank is
// not looked at.
extern "C" int check_http_header(const char *line, char *path) {
    LOG(kMod, 4, "first line: %s\n", line);
    const char *p = line;
    while (*p == ' ') ++p;
    const char *blank = strchr(p, ' ');
    if (blank == nullptr) {
        LOG(kMod, 1, "can not find http method.\n");
        return -1;
    }
    // Such a method would fail the GET test below as well; this test only gives it a log message
    // of its own.
    if (blank - p > UDP_REQ_METHOD_MAX) {
        LOG(kMod, 1, "method is too long.\n");
        return -1;
    }
    if (blank - p != 3 || strncmp(p, "GET", 3) != 0) {
        LOG(kMod, 1, "NOT GET request.\n");
        return -1;
    }
    p = blank;
    while (*p == ' ') ++p;
    blank = strchr(p, ' ');
    if (blank == nullptr) {
        LOG(kMod, 1, "can not find http path.\n");
        return -1;
    }
    // A path of 200 characters or more is refused here, so copy_span never has to shorten it.
    if (blank - p > UDP_REQ_PATH_SIZE - 1) {
        LOG(kMod, 1, "path is too longer!\n");
        return -1;
    }
    copy_span(p, blank, path);
    LOG(kMod, 4, "UDP Connection request path is : %s\n", path);
    return 0;
}

// Each value runs from its key to the next key of the list, and nothing is decoded.
// "/x?ts=5&id=7&un=a&cn=b&sig=ff" gives 5, 7, a, b and ff. A foreign parameter between two keys
// becomes part of the value before it: "?ts=5&z=1&id=7" gives the ts "5&z=1". Each key is searched
// from the start of the path, and its first occurrence counts.
extern "C" int paser_oui_path(const char *path, char *ts, char *id, char *un, char *cn, char *sig) {
    static const char *const keys[] = {"?ts=", "&id=", "&un=", "&cn=", "&sig="};
    const char *at[5];
    for (int i = 0; i < 5; ++i) {
        at[i] = strstr(path, keys[i]);
        if (at[i] == nullptr) return -1;
    }
    char *const out[] = {ts, id, un, cn};
    for (int i = 0; i < 4; ++i) copy_span(at[i] + strlen(keys[i]), at[i + 1], out[i]);
    const char *s = at[4] + strlen(keys[4]);
    copy_span(s, s + strlen(s), sig);
    LOG(kMod, 4, "ts = %s, id = %s, un = %s, cn = %s, sig = %s.\n", ts, id, un, cn, sig);
    return 0;
}

extern "C" int check_sig_digest(const uint8_t *digest, const char *sig) {
    for (int i = 0; i < SHA1_DIGEST_SIZE; ++i) {
        const int hi = hex_value(sig[2 * i]);
        if (hi < 0) return -1;  // also the terminator of a short sig
        const int lo = hex_value(sig[2 * i + 1]);
        // The characters "a3" give hi 10 and lo 3, and 10 << 4 | 3 is 163, which must equal the
        // digest byte.
        if (lo < 0 || (hi << 4 | lo) != digest[i]) return -1;
    }
    return 0;
}

extern "C" int verify_udp_req(const char *text, int text_len, const char *key, int key_len,
                              uint8_t *digest, const char *sig) {
    hmac_sha1(reinterpret_cast<const uint8_t *>(text), static_cast<size_t>(text_len),
              reinterpret_cast<const uint8_t *>(key), static_cast<size_t>(key_len), digest);
    if (check_sig_digest(digest, sig) != 0) {
        LOG(kMod, 1, "check HMAC-SHM1 fail!\n");
        return -1;
    }
    return 0;
}

extern "C" int check_udp_request(const char *bytes, int length) {
    char line[UDP_REQ_LINE_MAX + 1];
    int n = 0;
    // bytes need not be terminated, since length bounds the scan. A line over 400 characters is
    // cut, not refused, and a length of zero or less leaves n at 0, which is rejected below.
    while (n < length && n < UDP_REQ_LINE_MAX && bytes[n] != '\r' && bytes[n] != '\n' &&
           bytes[n] != '\0')
        ++n;
    memcpy(line, bytes, static_cast<size_t>(n));
    line[n] = '\0';
    if (n == 0) {
        LOG(kMod, 1, "get http packet first line fail!\n");
        return -1;
    }

    char path[UDP_REQ_PATH_SIZE];
    if (check_http_header(line, path) != 0) {
        LOG(kMod, 1, "Paser http fail!\n");
        return -1;
    }
    char ts[UDP_REQ_PATH_SIZE], id[UDP_REQ_PATH_SIZE], un[UDP_REQ_PATH_SIZE],
        cn[UDP_REQ_PATH_SIZE], sig[UDP_REQ_PATH_SIZE];
    if (paser_oui_path(path, ts, id, un, cn, sig) != 0) {
        LOG(kMod, 1, "Paser path fail!\n");
        return -1;
    }

    LOG(kMod, 4, "New Timestamp :%s, Old Timestamp :%s\n", ts, last_udp_ts);
    // The timestamps are compared as text, which follows numeric order while both have the same
    // number of digits: "1700000100" passes after "1700000099". An empty ts never passes, and with
    // an empty reference every other ts does.
    if (strcmp(ts, last_udp_ts) <= 0) {
        LOG(kMod, 1, "Timestamp is not greater than old Timestamp!\n");
        return -1;
    }
    LOG(kMod, 4, "Old message ID:%s, New message ID:%s\n", last_udp_id, id);
    if (!all_digits(id)) {
        LOG(kMod, 1, "Message is not conist of digit!\n");
        return -1;
    }
    if (strcmp(id, last_udp_id) == 0) {
        LOG(kMod, 1, "Message ID is equal to the recently recevied Message ID!\n");
        return -1;
    }

    char user[STUN_TEXT_SIZE], key[UDP_REQ_KEY_MAX + 1];
    credentials(user, sizeof user, key, sizeof key);
    LOG(kMod, 4, "received user name: %s, configured user name: %s\n", un, user);
    if (strcmp(un, user) != 0) {
        // The key has been read by now, so this exit clears it just as the main path does after
        // the HMAC.
        memset(key, 0, sizeof key);
        LOG(kMod, 1, "check UDP CON REQ name is fail!\n");
        return -1;
    }
    LOG(kMod, 4, "check UDP CON REQ name is success!\n");

    // Four values of at most 199 characters need 797 bytes with the terminator, so nothing is cut.
    // The signature covers them joined in this order without separators: 5, 7, a and b are signed
    // as "57ab".
    char text[4 * UDP_REQ_PATH_SIZE];
    text[0] = '\0';
    const char *const parts[] = {ts, id, un, cn};
    for (const char *part : parts) strcat_s(text, part, sizeof text);
    uint8_t digest[SHA1_DIGEST_SIZE];
    const int rc = verify_udp_req(text, static_cast<int>(strlen(text)), key,
                                  static_cast<int>(strlen(key)), digest, sig);
    memset(key, 0, sizeof key);
    if (rc != 0) {
        LOG(kMod, 1, "UDP CON REQ HMAC SHA1 authenticate failed!\n");
        // Only a wrong signature is recorded as a failed connection request; the earlier refusals
        // are just logged.
        write_hgstatus_conn_req(1);
        ReverseConnFailedEventHandle();
        LOG(kMod, 1, "verify the request failed.\n");
        return -1;
    }
    LOG(kMod, 4, "UDP CON REQ HMAC SHA1 authenticate success!\n");

    // Stored only after the signature has passed, so that an unsigned request with a far-off
    // timestamp cannot push the reference ahead and shut out real ones. It is stored before the
    // event is queued, so a request counts as used even if queueing fails.
    strcpy_s(last_udp_ts, ts, sizeof last_udp_ts);
    strcpy_s(last_udp_id, id, sizeof last_udp_id);
    write_hgstatus_conn_req(2);
    ReverseConnSucceedEventHandle();
    if (add_event(event_code(EVENT_CONNECTION_REQUEST), "") != 0) {
        LOG(kMod, 1, "Add Connection Request node in event_list failed\n");
        return -1;
    }
    LOG(kMod, 4, "Add Connection Request node in event_list success\n");
    sem_post(&SEM_INFORM);
    return 0;
}

extern "C" void reset_udp_replay_guard(void) {
    last_udp_ts[0] = '\0';
    last_udp_id[0] = '\0';
}
