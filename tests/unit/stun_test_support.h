// Builds STUN messages byte by byte for the STUN tests, independently of the
// agent's encoder.
#pragma once
#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

#include "cwmp/sha1.h"

namespace stuntest {

using bytes = std::vector<uint8_t>;

// Network byte order, high byte first: 0x0115 goes out as 01 15.
inline void put16(bytes &b, uint16_t v) {
    b.push_back(static_cast<uint8_t>(v >> 8));
    b.push_back(static_cast<uint8_t>(v));
}

inline void put32(bytes &b, uint32_t v) {
    put16(b, static_cast<uint16_t>(v >> 16));
    put16(b, static_cast<uint16_t>(v));
}

// A message: header with the length of the attributes (plus length_delta).
struct message {
    uint16_t type;
    uint8_t txid[16];
    bytes attrs;
    // Added to the true attribute length, so a non-zero value makes the header disagree with the
    // bytes that follow.
    int length_delta = 0;

    explicit message(uint16_t t, const uint8_t *id = nullptr) : type(t) {
        for (int i = 0; i < 16; ++i) txid[i] = id != nullptr ? id[i] : static_cast<uint8_t>(0x40 + i);
    }
    // A negative declared means the value's real size. Any other number goes into the length field
    // while the value's bytes are appended unchanged, and no padding follows them.
    message &attr(uint16_t t, const bytes &value, int declared = -1) {
        put16(attrs, t);
        put16(attrs, static_cast<uint16_t>(declared >= 0 ? declared : static_cast<int>(value.size())));
        attrs.insert(attrs.end(), value.begin(), value.end());
        return *this;
    }
    // The value is 8 bytes: a zero, the family, the port and the address. Both ip and port are
    // passed in host order.
    message &address(uint16_t t, uint32_t ip, uint16_t port, uint8_t family = 1) {
        bytes v{0, family};
        put16(v, port);
        put32(v, ip);
        return attr(t, v);
    }
    message &error(uint8_t cls, uint8_t number, const std::string &reason = "", uint16_t reserved = 0) {
        bytes v;
        put16(v, reserved);
        v.push_back(cls);
        v.push_back(number);
        v.insert(v.end(), reason.begin(), reason.end());
        return attr(0x0009, v);
    }
    bytes header(size_t attr_len) const {
        bytes b;
        put16(b, type);
        put16(b, static_cast<uint16_t>(static_cast<int>(attr_len) + length_delta));
        b.insert(b.end(), txid, txid + 16);
        return b;
    }
    bytes build() const {
        bytes b = header(attrs.size());
        b.insert(b.end(), attrs.begin(), attrs.end());
        return b;
    }
    // Ends the message with MESSAGE-INTEGRITY as RFC 3489 computes it: over
    // the message before it, header length final, zero-padded to 64 bytes.
    bytes build_signed(const std::string &key) const {
        // The 24 is the attribute's own 4-byte header plus the 20-byte digest. It must be counted
        // before hashing, since the digest covers the length field.
        bytes b = header(attrs.size() + 24);
        b.insert(b.end(), attrs.begin(), attrs.end());
        bytes padded = b;
        // Rounds up to a multiple of 64: a bare 20-byte header becomes 64, 64 stays 64 and 65
        // becomes 128. Only this copy is padded; the message returned is not.
        padded.resize((padded.size() + 63) / 64 * 64, 0);
        uint8_t d[20];
        hmac_sha1(padded.data(), padded.size(), reinterpret_cast<const uint8_t *>(key.data()),
                  key.size(), d);
        put16(b, 0x0008);
        put16(b, 20);
        b.insert(b.end(), d, d + 20);
        return b;
    }
};

inline uint16_t get16(const uint8_t *p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }

}  // namespace stuntest
