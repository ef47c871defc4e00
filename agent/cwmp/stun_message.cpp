// Turns a set of flags plus the STUN settings into the bytes of a request, and turns received
// bytes into a stun_parsed_msg. The encoder appends to one fixed buffer while attr_len keeps the
// running size of the attributes; the header's length is patched in once that is known. On
// receipt, parse_msg splits off text requests by their first byte, copies the rest into the
// record, and walks the attributes using a table that says what each type means in each kind of
// response. A MESSAGE-INTEGRITY digest is only stored by that walk; check_hmac_from_server is the
// separate step that compares it with the STUN password.
#define LOG_SOURCE_FILE "stun_client.cpp"
#include "cwmp/stun_message.h"

#include <stdlib.h>
#include <string.h>
#include <sys/random.h>

#include "cwmp/sha1.h"
#include "cwmp/udp_conn_req.h"
#include "runtime/logger.h"

namespace {

const char kMod[] = "stun";

// Wire integers are big-endian: bytes 0x01 0x11 give 0x0111. The caller has checked that the bytes
// are there.
uint16_t get16(const uint8_t *p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }
// Each byte is widened before its shift, since a byte of 0x80 or more shifted left by 24 would not
// fit a signed int.
uint32_t get32(const uint8_t *p) {
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
           static_cast<uint32_t>(p[2]) << 8 | static_cast<uint32_t>(p[3]);
}

// Appends bytes to the request; false when the buffer is full.
bool put_bytes(stun_msg *msg, const void *bytes, int count) {
    // A refused append changes nothing. pos and buf_len both start at 0 and grow together, and pos
    // plus room stays at STUN_MSG_SIZE.
    if (count > msg->room) return false;
    // A count of 0 may come with a null pointer, as for the empty BINDING-CHANGE attribute, so
    // memcpy is left out then.
    if (count > 0) memcpy(msg->buf + msg->pos, bytes, static_cast<size_t>(count));
    msg->pos += count;
    msg->buf_len += count;
    msg->room -= count;
    return true;
}

bool put16(stun_msg *msg, uint16_t v) {
    const uint8_t b[2] = {static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
    return put_bytes(msg, b, 2);
}

// Writes type, length and value without padding. It leaves attr_len alone: the caller adds 4 plus
// the value length, or the header would announce too few bytes.
bool put_attr(stun_msg *msg, uint16_t type, const void *value, int len) {
    return put16(msg, type) && put16(msg, static_cast<uint16_t>(len)) && put_bytes(msg, value, len);
}

// Patches bytes 2 and 3 of the finished header in place, without moving pos. The 20 header bytes
// are not counted in attr_len.
void write_header_length(stun_msg *msg) {
    msg->buf[2] = static_cast<uint8_t>(msg->attr_len >> 8);
    msg->buf[3] = static_cast<uint8_t>(msg->attr_len);
}

// A transaction id from the kernel's random source; false when the source
// keeps failing, so that no request goes out with a guessable id.
bool new_transaction_id(uint8_t *id) {
    const int kFailures = 8;
    size_t got = 0;
    // getrandom may give fewer bytes than asked, so the rest is requested at the next offset: 10
    // bytes first, then 6. Errors and zero-byte results count towards the limit of 8, which is a
    // total and not a run of consecutive failures.
    for (int failed = 0; got < STUN_TRANSACTION_ID_SIZE && failed < kFailures;) {
        const ssize_t n = stun_random(id + got, STUN_TRANSACTION_ID_SIZE - got, 0);
        if (n > 0)
            got += static_cast<size_t>(n);
        else
            ++failed;
    }
    if (got == STUN_TRANSACTION_ID_SIZE) return true;
    LOG(kMod, 1, "no random source for the transaction id\n");
    memset(id, 0, STUN_TRANSACTION_ID_SIZE);
    return false;
}

// HMAC-SHA1 over text padded with zeros to a multiple of 64 bytes; false when
// the padded copy cannot be had.
bool padded_hmac(const uint8_t *text, int len, const char *key, uint8_t digest[20],
                 bool log_as_response) {
    // Rounds up to whole blocks: 60 bytes make 1 block (64), 64 stay 1, and 65 make 2 (128). The
    // padding is part of the hashed text, so both ends must pad alike for the digests to agree.
    const int multi = (len + 63) / 64;
    const int multi_len = multi * 64;
    if (log_as_response)
        LOG(kMod, 4, "buf_len=%d temp_resp_len=%d multi=%d multi_len=%d\n", len + 24, len, multi,
            multi_len);
    else
        LOG(kMod, 4, "msg->buf_len=%d, multi=%d, multi_len = %d\n", len, multi, multi_len);
    // calloc supplies the zero padding; the size of 1 avoids a zero-byte request, which may return
    // null.
    uint8_t *temp = static_cast<uint8_t *>(calloc(1, multi_len > 0 ? multi_len : 1));
    if (temp == nullptr) {
        LOG(kMod, 1, "malloc temp_buf failed\n");
        return false;
    }
    memcpy(temp, text, static_cast<size_t>(len));
    hmac_sha1(temp, static_cast<size_t>(multi_len), reinterpret_cast<const uint8_t *>(key),
              strlen(key), digest);
    free(temp);
    return true;
}

// out needs 2 * count + 1 bytes; the byte 0x3a becomes the characters 3 and a.
void to_hex(const uint8_t *bytes, int count, char *out) {
    static const char digits[] = "0123456789abcdef";
    for (int i = 0; i < count; ++i) {
        out[2 * i] = digits[bytes[i] >> 4];
        out[2 * i + 1] = digits[bytes[i] & 15];
    }
    out[2 * count] = '\0';
}

// The address record and presence flag an address attribute fills.
void address_slot(stun_parsed_msg *p, uint16_t type, stun_address **rec, uint8_t **flag) {
    // The default case stands for REFLECTED-FROM, the fourth type that kAttrRules marks
    // USE_ADDRESS. Another type given that use needs its own case here, or it would overwrite that
    // record.
    switch (type) {
    case STUN_ATTR_MAPPED_ADDRESS: *rec = &p->mapped_addr; *flag = &p->has_mapped_addr; break;
    case STUN_ATTR_SOURCE_ADDRESS: *rec = &p->source_addr; *flag = &p->has_source_addr; break;
    case STUN_ATTR_CHANGED_ADDRESS: *rec = &p->changed_addr; *flag = &p->has_changed_addr; break;
    default: *rec = &p->reflected_from; *flag = &p->has_reflected_from; break;
    }
}

// The checks every attribute passes before its own reader: it fits, and its
// value length is a non-zero multiple of 4.
bool attr_head_ok(const uint8_t *pos, int left, uint16_t *type, uint16_t *len) {
    if (left < 4) {
        LOG(kMod, 1, "Body length is small for attr\n");
        return false;
    }
    *type = get16(pos);
    *len = get16(pos + 2);
    // The sum is done in int, so a length of 65535 gives 65539 and cannot wrap round to pass the
    // test.
    if (*len + 4 > left) {
        LOG(kMod, 1, "Body length is small for attr\n");
        return false;
    }
    // This holds for skipped attributes too: one with length 0 or 5 ends the whole parse, even if
    // its type would be ignored.
    if (*len % 4 != 0 || *len == 0) {
        LOG(kMod, 1, "attr val length not module 4 or is NULL\n");
        return false;
    }
    return true;
}

// USE_REFUSE fails the whole message, while USE_SKIP steps over the attribute. The others name the
// reader that read_attr calls.
enum attr_use { USE_REFUSE, USE_SKIP, USE_ADDRESS, USE_INTEGRITY, USE_ERROR_CODE, USE_UNKNOWN_ATTRS };

// One row of the table: the same type can be read in one kind of response and refused in the
// other, as ERROR-CODE is.
struct attr_rule {
    uint16_t type;
    attr_use in_response;        // in a Binding Response
    attr_use in_error_response;  // in a Binding Error Response
};

// Types below 0x8000 that are not listed here are refused (RESPONSE-ADDRESS,
// CHANGE-REQUEST and PASSWORD among them: this client never sends them);
// from 0x8000 up they are skipped. An echoed USERNAME and the attributes
// that RFC 5389 servers add are not used here and skipped, so that such
// servers' answers are read.
const attr_rule kAttrRules[] = {
    {STUN_ATTR_MAPPED_ADDRESS, USE_ADDRESS, USE_REFUSE},
    {STUN_ATTR_SOURCE_ADDRESS, USE_ADDRESS, USE_REFUSE},
    {STUN_ATTR_CHANGED_ADDRESS, USE_ADDRESS, USE_REFUSE},
    {STUN_ATTR_REFLECTED_FROM, USE_ADDRESS, USE_REFUSE},
    {STUN_ATTR_MESSAGE_INTEGRITY, USE_INTEGRITY, USE_REFUSE},
    {STUN_ATTR_ERROR_CODE, USE_REFUSE, USE_ERROR_CODE},
    {STUN_ATTR_UNKNOWN_ATTRIBUTES, USE_REFUSE, USE_UNKNOWN_ATTRS},
    {STUN_ATTR_USERNAME, USE_SKIP, USE_SKIP},
    {STUN_ATTR_REALM, USE_SKIP, USE_SKIP},
    {STUN_ATTR_NONCE, USE_SKIP, USE_SKIP},
    {STUN_ATTR_XOR_MAPPED_ADDRESS, USE_SKIP, USE_SKIP},
};

// How one kind of response is walked, with the texts it logs.
struct walk_kind {
    bool response;           // Binding Response, else Binding Error Response
    const char *skipped;     // level 4
    const char *unknown;     // level 1
};
const walk_kind kResponseWalk = {true, "     Ignore attr!\n", "     Unknow attr!\n"};
const walk_kind kErrorWalk = {false, "Ignore attr\n", "unknow attr\n"};

// ERROR-CODE (0x0009) gives USE_REFUSE in a Binding Response and USE_ERROR_CODE in an error
// response. An unlisted 0x0002 is refused in both, an unlisted 0x8022 skipped in both.
attr_use use_of(uint16_t type, const walk_kind &kind) {
    for (const attr_rule &r : kAttrRules)
        if (r.type == type) return kind.response ? r.in_response : r.in_error_response;
    return type >= 0x8000 ? USE_SKIP : USE_REFUSE;
}

// Reads one attribute by its use; the bytes consumed, or -1.
int read_attr(const uint8_t *pos, int left, uint16_t type, uint16_t len, attr_use use,
              const walk_kind &kind, stun_parsed_msg *parsed) {
    switch (use) {
    case USE_SKIP: LOG(kMod, 4, "%s", kind.skipped); return len + 4;
    case USE_ADDRESS: {
        stun_address *rec;
        uint8_t *flag;
        address_slot(parsed, type, &rec, &flag);
        const int used = parse_stun_address(pos, left, rec);
        // The flag is set only after a full read, because a failed reader may leave the record
        // partly filled. Consumers must test the flag before using the record.
        if (used >= 0) *flag = 1;
        return used;
    }
    case USE_INTEGRITY: {
        // Only as the last attribute: the integrity covers all before it.
        if (left != 24) break;
        // With 24 bytes left, the reader accepts only a 20-byte value, so success ends the walk.
        // In any other position the attribute drops to the refusal below.
        const int used = parse_stun_msg_integrity(pos, left, &parsed->msg_integrity);
        if (used >= 0) parsed->has_msg_integrity = 1;
        return used;
    }
    case USE_ERROR_CODE: {
        const int used = parse_stun_error_code(pos, left, &parsed->error_code);
        if (used < 0) {
            LOG(kMod, 1, "parse stun error code fail!\n");
            return -1;
        }
        parsed->has_error_code = 1;
        return used;
    }
    case USE_UNKNOWN_ATTRS: {
        // A result of -2 for too many types passes through here; walk_attributes turns every
        // negative result into -1.
        const int used = parse_stun_unknown_attr(pos, left, &parsed->unknown_attrs);
        if (used >= 0) parsed->has_unknown_attrs = 1;
        return used;
    }
    case USE_REFUSE: break;
    }
    LOG(kMod, 1, "%s", kind.unknown);
    return -1;
}

// The attributes of a response, while bytes are left; 0 or -1.
int walk_attributes(const uint8_t *pos, int left, stun_parsed_msg *parsed, const walk_kind &kind) {
    // Every accepted attribute consumes at least 8 bytes and no more than are left, so the loop
    // ends at exactly 0. An empty body succeeds with no flag set, and a repeated address attribute
    // overwrites the earlier one.
    while (left > 0) {
        uint16_t type, len;
        if (!attr_head_ok(pos, left, &type, &len)) return -1;
        if (kind.response) LOG(kMod, 4, "     Receive attr %x with len %d\n", type, len);
        const int used = read_attr(pos, left, type, len, use_of(type, kind), kind, parsed);
        if (used < 0) return -1;
        pos += used;
        left -= used;
    }
    return 0;
}

}  // namespace

extern "C" {
ssize_t (*stun_random)(void *buf, size_t len, unsigned int flags) = getrandom;
}

// Listed character by character because the text fills all 20 bytes, its final space included, and
// leaves no room for a terminator. The length is already a multiple of 4.
extern "C" const uint8_t stun_conn_req_binding_value[20] = {'d', 's', 'l', 'f', 'o', 'r', 'u',
                                                            'm', '.', 'o', 'r', 'g', '/', 'T',
                                                            'R', '-', '1', '1', '1', ' '};

// The four flags must be set beforehand, as they are read but not initialised here. On -1 the
// buffer may hold a partial request that must not be sent. With all flags set and an 8-byte user
// name, attr_len becomes 24 + 4 + 12 + 24 = 64 and buf_len 84.
extern "C" int encode_binding_request_message(stun_msg *msg, const stun_conf *conf) {
    msg->pos = 0;
    msg->room = STUN_MSG_SIZE;
    msg->buf_len = 0;
    msg->attr_len = 0;

    if (!new_transaction_id(msg->transaction_id)) return -1;
    // The length goes out as 0 for now and is overwritten once the attributes are known. The id
    // stays in msg as well as in the buffer.
    bool ok = put16(msg, STUN_BINDING_REQUEST) && put16(msg, 0) &&
              put_bytes(msg, msg->transaction_id, STUN_TRANSACTION_ID_SIZE);

    if (ok && msg->conn_req_binding_flag) {
        ok = put_attr(msg, STUN_ATTR_CONNECTION_REQUEST_BINDING, stun_conn_req_binding_value,
                      sizeof stun_conn_req_binding_value);
        msg->attr_len += 24;
    }
    if (ok && msg->binding_change_flag) {
        ok = put_attr(msg, STUN_ATTR_BINDING_CHANGE, nullptr, 0);
        msg->attr_len += 4;
    }
    if (ok && msg->username_flag) {
        // Bounded to 255 bytes, so a field that lacks a terminator is not read past its end.
        const int n = static_cast<int>(strnlen(conf->stun_username, sizeof conf->stun_username - 1));
        LOG(kMod, 4, "stun username: %.*s\n", n, conf->stun_username);
        // Sent unpadded all the same: the server has the last word on it.
        if (n % 4 != 0) LOG(kMod, 1, "User name is not the module 4\n");
        ok = put_attr(msg, STUN_ATTR_USERNAME, conf->stun_username, n);
        msg->attr_len = static_cast<uint16_t>(msg->attr_len + 4 + n);
    }
    if (ok && msg->msg_integrity_flag) {
        char key[STUN_TEXT_SIZE];
        // A terminated copy is needed because padded_hmac takes the key's length with strlen, and
        // conf is const.
        memcpy(key, conf->stun_password, sizeof key);
        key[sizeof key - 1] = '\0';
        if (strlen(key) % 4 != 0) {
            LOG(kMod, 1, "Password is not the moudle 4\n");
            return -1;
        }
        // The integrity covers the header with its final length.
        msg->attr_len += 24;
        // Must come before the HMAC: the length already counts the 24 bytes of the attribute that
        // is appended after hashing. In the example with all flags, 60 bytes are hashed, padded to
        // 64, under a header length of 64.
        write_header_length(msg);
        uint8_t digest[SHA1_DIGEST_SIZE];
        if (!padded_hmac(msg->buf, msg->buf_len, key, digest, false)) return -1;
        ok = put_attr(msg, STUN_ATTR_MESSAGE_INTEGRITY, digest, sizeof digest);
    }
    if (!ok) return -1;
    // Needed for requests without integrity, whose length field is still 0; otherwise it writes
    // the same value again.
    write_header_length(msg);
    return 0;
}

extern "C" int parse_stun_header(const uint8_t *pos, int left, stun_header *header) {
    if (left < STUN_HEADER_SIZE) {
        LOG(kMod, 1, "Message too small for header\n");
        return -1;
    }
    header->type = get16(pos);
    header->length = get16(pos + 2);
    memcpy(header->transaction_id, pos + 4, STUN_TRANSACTION_ID_SIZE);
    // The datagram must hold exactly one message: 32 bytes received require a length field of 12.
    // Missing and trailing bytes are both refused, though header has been filled by then.
    if (STUN_HEADER_SIZE + header->length != left) {
        LOG(kMod, 1, "Message length is invalied\n");
        return -1;
    }
    return STUN_HEADER_SIZE;
}

extern "C" int parse_stun_address(const uint8_t *pos, int left, stun_address *addr) {
    // The size test comes first, so the length field is read only when its bytes exist. The reader
    // can therefore be called without attr_head_ok.
    if (left < 12 || get16(pos + 2) != 8) {
        LOG(kMod, 1, "The message attribute's length error!\n");
        return -1;
    }
    addr->type = get16(pos);
    addr->length = 8;
    addr->ignored = pos[4];
    addr->family = pos[5];
    if (addr->family != 0x01) {
        LOG(kMod, 1, "Can't support which family is not IPV4\n");
        return -1;
    }
    // Stored in host order: the bytes 0xC3 0x51 give port 50001.
    addr->port = get16(pos + 6);
    addr->addr = get32(pos + 8);
    return 12;
}

extern "C" int parse_stun_msg_integrity(const uint8_t *pos, int left, stun_msg_integrity *mi) {
    if (left < 24 || get16(pos + 2) != 20) {
        LOG(kMod, 1, "The message attribute's length error!\n");
        return -1;
    }
    mi->type = get16(pos);
    mi->length = 20;
    memcpy(mi->hmac, pos + 4, sizeof mi->hmac);
    return 24;
}

extern "C" int parse_stun_error_code(const uint8_t *pos, int left, stun_error_code *ec) {
    if (left < 8) {
        LOG(kMod, 1, "The message attribute's length error!\n");
        return -1;
    }
    const uint16_t len = get16(pos + 2);
    if (len < 4 || len + 4 > left) {
        LOG(kMod, 1, "The message attribute's length error!\n");
        return -1;
    }
    ec->type = get16(pos);
    ec->length = len;
    ec->reserved = get16(pos + 4);
    if (ec->reserved != 0) {
        LOG(kMod, 1, "error attr unused value is error\n");
        return -1;
    }
    // STUN splits the code into hundreds and remainder, so class 4 with number 1 means 401. Both
    // are stored as received, without a range check.
    ec->err_class = pos[6];
    ec->number = pos[7];
    const int reason_len = len - 4;
    // The longest reason that passes is 252 bytes, which leaves room for the terminator. A value
    // length of 4 gives an empty reason.
    if (reason_len % 4 != 0 || reason_len >= STUN_REASON_SIZE) {
        LOG(kMod, 1, "The reason length is invalid\n");
        return -1;
    }
    memcpy(ec->reason, pos + 8, static_cast<size_t>(reason_len));
    ec->reason[reason_len] = '\0';
    ec->reason_len = reason_len;
    return len + 4;
}

extern "C" int parse_stun_unknown_attr(const uint8_t *pos, int left, stun_unknown_attrs *ua) {
    // With fewer than 4 bytes left the length counts as 0, so the test below refuses it without
    // reading past the end.
    const uint16_t len = left >= 4 ? get16(pos + 2) : 0;
    if (left < 4 || len < 4 || len % 4 != 0 || len + 4 > left) {
        LOG(kMod, 1, "The unknown attr size must multiple of 4 bytes\n");
        return -1;
    }
    ua->type = get16(pos);
    ua->length = len;
    // Each type takes 2 bytes, so a length of 8 gives 4 types. The count is even because the
    // length is a multiple of 4.
    ua->attr_number = len / 2;
    if (ua->attr_number > STUN_MAX_UNKNOWN_ATTR) {
        LOG(kMod, 1, "ua->attr_number %d > STUN_MAX_UNKNOWN_ATTR\n", ua->attr_number);
        // Resetting the count keeps a later loop over attrs within its 20 entries; a length of 44
        // would give 22.
        ua->attr_number = 0;
        return -2;
    }
    for (int i = 0; i < ua->attr_number; ++i) ua->attrs[i] = get16(pos + 4 + 2 * i);
    return len + 4;
}

extern "C" int parse_binding_response(const uint8_t *pos, int left, stun_parsed_msg *parsed) {
    return walk_attributes(pos, left, parsed, kResponseWalk);
}

extern "C" int parse_binding_error_response(const uint8_t *pos, int left,
                                            stun_parsed_msg *parsed) {
    return walk_attributes(pos, left, parsed, kErrorWalk);
}

extern "C" int parse_msg(const uint8_t *bytes, int length, stun_parsed_msg *parsed) {
    if (bytes == nullptr || parsed == nullptr || length <= 0) return -1;
    // Keeps the copy within parsed->buf. A STUN message cut here normally fails the header's
    // length check afterwards.
    if (length > STUN_MSG_SIZE) length = STUN_MSG_SIZE;
    // The first byte is enough to tell the two apart: the response types 0x0101 and 0x0111 start
    // with 0x01, while an HTTP-style request starts with the letter of its method.
    const bool letter = (bytes[0] >= 'A' && bytes[0] <= 'Z') || (bytes[0] >= 'a' && bytes[0] <= 'z');
    if (letter) {
        // This path returns without writing to parsed, so its flags may still describe an earlier
        // message. They mean something only after a result of 0.
        if (check_udp_request(reinterpret_cast<const char *>(bytes), length) == 0) {
            LOG(kMod, 4, "process udp connection request success!\n");
            return 1;
        }
        LOG(kMod, 1, "process udp connection request fail!\n");
        return -1;
    }

    LOG(kMod, 4, "This is STUN message!\n");
    // Clear all but the received bytes, which may be the caller's datagram.
    memset(reinterpret_cast<uint8_t *>(parsed) + offsetof(stun_parsed_msg, len), 0,
           sizeof *parsed - offsetof(stun_parsed_msg, len));
    // From here on only the copy in parsed is read, so the records and buf describe the same
    // bytes.
    if (bytes != parsed->buf) memmove(parsed->buf, bytes, static_cast<size_t>(length));
    parsed->len = length;

    const int used = parse_stun_header(parsed->buf, length, &parsed->header);
    if (used < 0) {
        LOG(kMod, 1, "parse stun header failed!\n");
        return -1;
    }
    const uint8_t *body = parsed->buf + used;
    const int left = length - used;
    // A result of 0 says that the layout was readable, not that the digest matched or that a
    // mapped address was present.
    switch (parsed->header.type) {
    case STUN_BINDING_RESPONSE: return parse_binding_response(body, left, parsed) == 0 ? 0 : -1;
    case STUN_BINDING_ERROR_RESPONSE:
        return parse_binding_error_response(body, left, parsed) == 0 ? 0 : -1;
    default: LOG(kMod, 1, "msg type doesn't suport!\n"); return -1;
    }
}

// Takes the password in force at the time of the call, through a locked copy. The attribute's type
// and length are not looked at, so the caller must know from has_msg_integrity that the message
// ends with one.
extern "C" int check_hmac_from_server(const uint8_t *bytes, int length) {
    stun_conf conf;
    get_stun_conf(&conf);
    conf.stun_password[sizeof conf.stun_password - 1] = '\0';
    if (strlen(conf.stun_password) % 4 != 0) {
        LOG(kMod, 1, "Password is not the moudle 4!\n");
        return -1;
    }
    // The smallest message is a header plus the attribute, 44 bytes, so length - 24 below covers
    // at least the header.
    if (bytes == nullptr || length < STUN_HEADER_SIZE + 24) return -1;
    uint8_t digest[SHA1_DIGEST_SIZE];
    // For a 56-byte message the first 32 bytes are hashed, padded to 64, and the received digest
    // starts at offset 36. The header is hashed as it arrived, with its length counting the
    // attribute, as in the encoder.
    if (!padded_hmac(bytes, length - 24, conf.stun_password, digest, true)) return -1;
    // 40 digits and a terminator each. Hex text has no zero byte inside, so strcmp covers the
    // whole digest, which it would not do on raw bytes.
    char ours[41], theirs[41];
    to_hex(digest, SHA1_DIGEST_SIZE, ours);
    to_hex(bytes + length - 20, SHA1_DIGEST_SIZE, theirs);
    if (strcmp(ours, theirs) == 0) {
        LOG(kMod, 4, "MessageIntegrity is SUCCESS!\n");
        return 0;
    }
    LOG(kMod, 1, "MessageIntegrity is bad. Sending !\n");
    return -1;
}
