// Binding Requests as the client builds them and the responses it accepts
// or refuses.
#include <gtest/gtest.h>
#include <errno.h>
#include <string.h>
#include <sys/random.h>

#include <algorithm>
#include <string>
#include <vector>

#include "cwmp/stun_client.h"
#include "cwmp/stun_message.h"
#include "startup_test_support.h"
#include "stun_test_support.h"

namespace {

using stuntest::bytes;
using stuntest::get16;
using stuntest::message;

// Zeroes the whole record first, so that every setting other than the two strings is 0. The copies
// are unbounded: both arguments must fit their fields, terminator included. The encoder takes the
// result as an argument, while check_hmac_from_server() sees it only after set_stun_conf().
stun_conf conf_with(const char *user, const char *password) {
    stun_conf c;
    memset(&c, 0, sizeof c);
    strcpy(c.stun_username, user);
    strcpy(c.stun_password, password);
    return c;
}

// Only the four flags that choose the attributes are set. Everything else starts at 0, so the
// lengths, room and transaction ID that a test reads afterwards come from the encoder.
stun_msg request(bool crb, bool change, bool user, bool integrity) {
    stun_msg m;
    memset(&m, 0, sizeof m);
    m.conn_req_binding_flag = crb;
    m.binding_change_flag = change;
    m.username_flag = user;
    m.msg_integrity_flag = integrity;
    return m;
}

// Attribute types in order, walking by the lengths the message declares.
std::vector<uint16_t> attr_types(const stun_msg &m) {
    std::vector<uint16_t> out;
    // Starts behind the 20-byte header and steps by 4 bytes of type and length plus the declared
    // value length, without rounding up to 4. A value of 5 bytes thus puts the next attribute 9
    // bytes on. The walk ends once fewer than 4 bytes are left.
    for (int at = 20; at + 4 <= m.buf_len; at += 4 + get16(m.buf + at + 2)) out.push_back(get16(m.buf + at));
    return out;
}

// The body lengths add up from the attributes: 4 + 20 for 0xC001 and 4 + 4 for the user name
// "abcd" give 32. MESSAGE-INTEGRITY adds 4 + 20, which makes 56, and BINDING-CHANGE has no value
// and adds just its 4-byte head. The types are compared in order, so moving an attribute in the
// encoder fails here even if the lengths stay the same.
TEST(StunMsgEncode, LengthsAndAttributesByFlags) {
    const stun_conf conf = conf_with("abcd", "pass");
    struct Case {
        bool crb, change, user, integrity;
        int header_len;
        std::vector<uint16_t> types;
    } cases[] = {
        {false, false, false, false, 0, {}},
        {true, false, true, false, 32, {0xC001, 0x0006}},
        {true, false, true, true, 56, {0xC001, 0x0006, 0x0008}},
        {true, true, true, true, 56 + 4, {0xC001, 0xC002, 0x0006, 0x0008}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.header_len);
        stun_msg m = request(c.crb, c.change, c.user, c.integrity);
        ASSERT_EQ(0, encode_binding_request_message(&m, &conf));
        EXPECT_EQ(0x0001, get16(m.buf));
        // The length in the header leaves out the header itself, whereas buf_len counts it: the
        // last case has 60 here and 80 in buf_len.
        EXPECT_EQ(c.header_len, get16(m.buf + 2));
        EXPECT_EQ(c.header_len, m.attr_len);
        EXPECT_EQ(20 + c.header_len, m.buf_len);
        EXPECT_EQ(STUN_MSG_SIZE - m.buf_len, m.room);
        // The ID fills bytes 4 to 19 of the header. The copy in the record must match what is
        // sent, since an answer is recognised by it.
        EXPECT_EQ(0, memcmp(m.buf + 4, m.transaction_id, 16));
        EXPECT_EQ(c.types, attr_types(m));
    }
}

TEST(StunMsgEncode, ConnectionRequestBindingValueAndUnpaddedUsername) {
    startuptest::log_to_file();
    const stun_conf conf = conf_with("abcde", "pass");
    stun_msg m = request(true, false, true, true);
    ASSERT_EQ(0, encode_binding_request_message(&m, &conf));
    // The first attribute has its type at byte 20, its length at 22 and its value at 24. The 20
    // characters include the trailing space, which is part of the value and keeps its length a
    // multiple of 4.
    EXPECT_EQ(std::string("dslforum.org/TR-111 "), std::string(reinterpret_cast<char *>(m.buf + 24), 20));
    EXPECT_EQ(20, get16(m.buf + 22));
    // USERNAME of 5 bytes, and MESSAGE-INTEGRITY right behind its 5th byte.
    const uint8_t *user = m.buf + 44;
    EXPECT_EQ(0x0006, get16(user));
    EXPECT_EQ(5, get16(user + 2));
    EXPECT_EQ(0, memcmp(user + 4, "abcde", 5));
    // 4 bytes of head and 5 of value put the next type at offset 9. With padding to 4 it would be
    // at 12, and both the header length and buf_len below would be 3 higher.
    EXPECT_EQ(0x0008, get16(user + 9));
    EXPECT_EQ(20, get16(user + 11));
    EXPECT_EQ(24 + 4 + 5 + 24, get16(m.buf + 2));
    EXPECT_EQ(20 + 24 + 4 + 5 + 24, m.buf_len);
    // An odd user name length is only logged and the request is still built, unlike an odd
    // password length, which makes the encoder fail when integrity is asked for.
    EXPECT_TRUE(startuptest::logged("User name is not the module 4\n"));
    EXPECT_TRUE(startuptest::logged("stun username: abcde\n"));
}

TEST(StunMsgEncode, IntegrityCoversTheFinalHeaderPaddedTo64) {
    startuptest::log_to_file();
    const stun_conf conf = conf_with("abcd", "s3cr3t-pw-12");
    stun_msg m = request(true, true, true, true);
    ASSERT_EQ(0, encode_binding_request_message(&m, &conf));
    // The hash covers everything before the 24-byte integrity attribute, here 80 - 24 = 56 bytes,
    // filled up with zeros to 64. These bytes are taken from the finished message, so its length
    // field already counts the integrity attribute (60, not 36). An encoder that hashed before
    // setting the final length would give another digest.
    bytes padded(m.buf, m.buf + m.buf_len - 24);
    padded.resize(64, 0);
    uint8_t d[20];
    hmac_sha1(padded.data(), padded.size(), reinterpret_cast<const uint8_t *>("s3cr3t-pw-12"), 12, d);
    // The digest is the last 20 bytes of the message, behind the 4-byte head of its attribute.
    EXPECT_EQ(0, memcmp(d, m.buf + m.buf_len - 20, 20));
    EXPECT_FALSE(startuptest::logged("s3cr3t"));
}

TEST(StunMsgEncode, PasswordNotMultipleOfFourRefusesIntegrity) {
    startuptest::log_to_file();
    const stun_conf conf = conf_with("abcd", "12345");
    stun_msg m = request(true, false, true, true);
    EXPECT_EQ(-1, encode_binding_request_message(&m, &conf));
    EXPECT_TRUE(startuptest::logged("Password is not the moudle 4\n"));
    // The same 5-character password does no harm once integrity is off: its length matters only
    // when it is used as the key. The record of the failed attempt can be encoded again without
    // being reset.
    m.msg_integrity_flag = 0;
    EXPECT_EQ(0, encode_binding_request_message(&m, &conf));
}

TEST(StunMsgEncode, EveryRequestGetsANewTransactionId) {
    const stun_conf conf = conf_with("abcd", "");
    stun_msg m = request(true, false, true, false);
    ASSERT_EQ(0, encode_binding_request_message(&m, &conf));
    uint8_t first[16];
    memcpy(first, m.transaction_id, 16);
    // Encodes into the same record on purpose: the ID left there by the first call must be
    // replaced, both in the record and in the buffer.
    ASSERT_EQ(0, encode_binding_request_message(&m, &conf));
    EXPECT_NE(0, memcmp(first, m.transaction_id, 16));
    EXPECT_EQ(0, memcmp(m.buf + 4, m.transaction_id, 16));
}

// Random sources for the transaction ID: each call gives the next scripted
// result (a byte count, or -1), then keeps failing.
std::vector<int> random_script;
int random_calls = 0;
// Stands in for getrandom() through the stun_random hook and keeps its contract: a byte count that
// may be less than asked for, or -1 with errno set. The script and the call counter are globals,
// so each case has to set both before it encodes.
ssize_t scripted_random(void *buf, size_t len, unsigned int) {
    const int i = random_calls++;
    const int n = i < static_cast<int>(random_script.size()) ? random_script[static_cast<size_t>(i)] : -1;
    if (n <= 0) {
        errno = EIO;
        return -1;
    }
    // Never writes more than the caller asked for, even if the script names a larger count. A
    // caller that collects 16 bytes in steps asks for fewer each time.
    const size_t give = std::min(len, static_cast<size_t>(n));
    memset(buf, 0x5A, give);
    return static_cast<ssize_t>(give);
}

// The ID needs 16 bytes. In the second case 4 + 4 + 4 + 4 reach that despite a failure in between,
// so a failure must not discard what was already read. In the last case 15 bytes are not enough,
// and the encoder has to return -1 instead of sending an ID that is partly unset.
TEST(StunMsgEncode, TransactionIdGivesUpWhenTheRandomSourceKeepsFailing) {
    const stun_conf conf = conf_with("abcd", "");
    struct Case {
        const char *name;
        std::vector<int> script;
        int result;
    } cases[] = {
        {"fails a few times, then gives", {-1, -1, -1, 16}, 0},
        {"short reads add up", {4, -1, 4, 4, 4}, 0},
        {"keeps failing", {}, -1},
        {"gives part, then keeps failing", {15}, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        startuptest::log_to_file();
        random_script = c.script;
        random_calls = 0;
        stun_random = scripted_random;
        stun_msg m = request(true, false, true, false);
        const int rc = encode_binding_request_message(&m, &conf);
        // Puts the real source back before anything is checked, as the hook is global and would
        // otherwise feed the scripted bytes to later tests.
        stun_random = getrandom;
        EXPECT_EQ(c.result, rc);
        // Allows 8 calls beyond the script. With the empty script that means at most 8 failures in
        // a row before the encoder gives up; after the single 15-byte read it means at most 9
        // calls in all.
        EXPECT_LE(random_calls, static_cast<int>(c.script.size()) + 8);  // bounded, never a spin
        EXPECT_EQ(c.result != 0, startuptest::logged("no random source for the transaction id\n"));
        if (c.result == 0) {
            // Looks at the last byte of the ID in the message, which holds the fill value only if
            // the short reads were joined up to the 16th byte.
            EXPECT_EQ(0x5A, m.buf[4 + 15]);
        }
    }
}

const uint32_t kIp = 0xC0000207;  // 192.0.2.7

// Returns the builder and not the bytes, so that a case can append attributes behind the valid
// MAPPED-ADDRESS. A refusal is then due to what was appended, not to a missing address.
message mapped_response() { return message(0x0101).address(0x0001, kIp, 40000); }

// Each type takes 2 bytes, counting up from 0x0100. An even count gives a value length that is a
// multiple of 4, an odd one does not: 22 types are 44 bytes and can only be refused for their
// number, while 3 types are 6 bytes and are refused for their length.
bytes unknown_attrs(int count) {
    bytes v;
    for (int i = 0; i < count; ++i) stuntest::put16(v, static_cast<uint16_t>(0x0100 + i));
    return v;
}

TEST(StunMsgParse, EdgeCases) {
    startuptest::log_to_file();
    // Each case pairs the return value with a log text, because -1 alone doesn't tell which check
    // refused the datagram. Unknown types from 0x8000 up are skipped, whereas 0x0022 below that
    // makes the whole message fail. The types accepted depend on the message type: MAPPED-ADDRESS
    // is refused in an error response, ERROR-CODE in a normal one.
    struct Case {
        const char *name;
        bytes datagram;
        int result;
        const char *log;
    } cases[] = {
        {"binding response", mapped_response().build(), 0, "This is STUN message!\n"},
        {"all address kinds and a vendor attribute",
         mapped_response()
             .address(0x0004, 1, 2)
             .address(0x0005, 3, 4)
             .address(0x000B, 5, 6)
             .attr(0x8022, bytes(8, 0))
             .attr(0xC001, bytes(20, 'x'))
             .build(),
         0, "     Ignore attr!\n"},
        {"header too small", bytes{0x01, 0x01, 0, 0}, -1, "Message too small for header\n"},
        {"length 4 short", [] { message m = mapped_response(); m.length_delta = -4; return m.build(); }(), -1,
         "Message length is invalied\n"},
        {"request type", message(0x0001).build(), -1, "msg type doesn't suport!\n"},
        {"integrity not last", mapped_response().attr(0x0008, bytes(20, 0)).address(0x0004, 1, 2).build(), -1,
         "     Unknow attr!\n"},
        {"comprehension-required unknown", mapped_response().attr(0x0022, bytes(4, 0)).build(), -1,
         "     Unknow attr!\n"},
        {"IPv6 family", message(0x0101).address(0x0001, kIp, 1, 2).build(), -1,
         "Can't support which family is not IPV4\n"},
        {"BINDING-CHANGE in response", mapped_response().attr(0xC002, {}).build(), -1,
         "attr val length not module 4 or is NULL\n"},
        {"echoed USERNAME and RFC 5389 attributes skipped",
         mapped_response()
             .attr(0x0006, bytes(8, 'u'))
             .address(0x0020, 0x7F000001 ^ 0x2112A442, 50001 ^ 0x2112)
             .attr(0x0014, bytes(8, 'r'))
             .attr(0x0015, bytes(12, 'n'))
             .build(),
         0, "     Receive attr 20 with len 8\n"},
        {"RESPONSE-ADDRESS in response", mapped_response().address(0x0002, 1, 2).build(), -1, "     Unknow attr!\n"},
        {"CHANGE-REQUEST in response", mapped_response().attr(0x0003, bytes(4, 0)).build(), -1, "     Unknow attr!\n"},
        {"PASSWORD in response", mapped_response().attr(0x0007, bytes(4, 'p')).build(), -1, "     Unknow attr!\n"},
        {"ERROR-CODE in response", mapped_response().error(4, 1).build(), -1, "     Unknow attr!\n"},
        {"attribute past the end", mapped_response().attr(0x8001, bytes(4, 0), 8).build(), -1,
         "Body length is small for attr\n"},
        {"401 with empty reason", message(0x0111).error(4, 1).build(), 0, "This is STUN message!\n"},
        {"error with reason and vendor attr", message(0x0111).error(5, 0, "Busy").attr(0x8050, bytes(4, 0)).build(), 0,
         "Ignore attr\n"},
        {"3-byte reason", message(0x0111).error(4, 1, "abc").build(), -1,
         "attr val length not module 4 or is NULL\n"},
        {"reserved bits set", message(0x0111).error(4, 1, "", 0x0100).build(), -1,
         "error attr unused value is error\n"},
        {"20 unknown attributes", message(0x0111).error(4, 20).attr(0x000A, unknown_attrs(20)).build(), 0, ""},
        {"22 unknown attributes", message(0x0111).attr(0x000A, unknown_attrs(22)).build(), -1,
         "ua->attr_number 22 > STUN_MAX_UNKNOWN_ATTR\n"},
        {"mapped address in error response", message(0x0111).address(0x0001, kIp, 1).build(), -1, "unknow attr\n"},
        {"401 with REALM, NONCE and an echoed USERNAME",
         message(0x0111).error(4, 1).attr(0x0014, bytes(4, 'r')).attr(0x0015, bytes(8, 'n')).attr(0x0006, bytes(4, 'u')).build(),
         0, "Ignore attr\n"},
        {"PASSWORD in error response", message(0x0111).error(4, 1).attr(0x0007, bytes(4, 'p')).build(), -1,
         "unknow attr\n"},
        {"letter first: a connection request", bytes{'G', 'E', 'T', ' ', 'x'}, -1,
         "process udp connection request fail!\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Empties the log for each case, so that a line written by an earlier one can't satisfy
        // the check below.
        startuptest::log_to_file();
        stun_parsed_msg parsed;
        EXPECT_EQ(c.result, parse_msg(c.datagram.data(), static_cast<int>(c.datagram.size()), &parsed));
        EXPECT_TRUE(startuptest::logged(c.log)) << startuptest::log_text();
    }
}

// One record serves all the messages of this test, so the later checks also show that a parse
// starts from a clear state.
TEST(StunMsgParse, ReadsValuesInHostOrder) {
    stun_parsed_msg parsed;
    bytes d = mapped_response().address(0x0005, 0x0A000001, 3479).build();
    ASSERT_EQ(0, parse_msg(d.data(), static_cast<int>(d.size()), &parsed));
    EXPECT_EQ(0x0101, parsed.header.type);
    EXPECT_EQ(static_cast<int>(d.size()), parsed.len);
    EXPECT_TRUE(parsed.has_mapped_addr);
    EXPECT_EQ(kIp, parsed.mapped_addr.addr);
    EXPECT_EQ(40000, parsed.mapped_addr.port);
    EXPECT_TRUE(parsed.has_changed_addr);
    EXPECT_EQ(0x0A000001u, parsed.changed_addr.addr);
    EXPECT_EQ(0x40, parsed.header.transaction_id[0]);

    d = message(0x0111).error(4, 20, "Stale").attr(0x000A, unknown_attrs(3)).build();
    // Three types are 6 bytes: not a multiple of 4.
    EXPECT_EQ(-1, parse_msg(d.data(), static_cast<int>(d.size()), &parsed));
    // The code 432 travels as class 4 and number 32, and the two stay apart in the record. The
    // 4-byte reason has no terminator in the datagram, so the parser must add one for the string
    // comparison below to hold.
    d = message(0x0111).error(4, 32, "Bad!").attr(0x000A, unknown_attrs(2)).build();
    ASSERT_EQ(0, parse_msg(d.data(), static_cast<int>(d.size()), &parsed));
    EXPECT_TRUE(parsed.has_error_code);
    EXPECT_EQ(4, parsed.error_code.err_class);
    EXPECT_EQ(32, parsed.error_code.number);
    EXPECT_STREQ("Bad!", parsed.error_code.reason);
    EXPECT_EQ(2, parsed.unknown_attrs.attr_number);
    EXPECT_EQ(0x0101, parsed.unknown_attrs.attrs[1]);
    // The first message of this test set this flag in the same record.
    EXPECT_FALSE(parsed.has_mapped_addr);
}

// A Binding Response as Debian's stund sends it: RFC 3489 addresses, the
// echoed USERNAME, XOR-MAPPED-ADDRESS and its SERVER attribute.
TEST(StunMsgParse, StundAnswerGivesItsMappedAddress) {
    // The value of 0x0020 differs from the MAPPED-ADDRESS and comes after it, so a parser that let
    // it overwrite mapped_addr would fail the checks below. The 0x8022 text is 15 characters and a
    // zero, which makes 16 bytes.
    const bytes answer = message(0x0101)
                             .address(0x0001, 0x7F000001, 50001)
                             .address(0x0004, 0x7F000001, 3478)
                             .address(0x0005, 0x7F000003, 3479)
                             .attr(0x0006, bytes{'s', 't', 'u', 'n', 'u', 's', 'e', 'r'})
                             .address(0x0020, 0x3EB7A5C3, 0x0F4A)
                             .attr(0x8022, bytes{'V', 'o', 'v', 'i', 'd', 'a', '.', 'o', 'r', 'g', ' ', '0', '.', '9', '7', 0})
                             .build();
    stun_parsed_msg parsed;
    ASSERT_EQ(0, parse_msg(answer.data(), static_cast<int>(answer.size()), &parsed));
    EXPECT_TRUE(parsed.has_mapped_addr);
    EXPECT_EQ(0x7F000001u, parsed.mapped_addr.addr);
    EXPECT_EQ(50001, parsed.mapped_addr.port);
    EXPECT_EQ(0x7F000003u, parsed.changed_addr.addr);
}

TEST(StunMsgParse, NothingOfAnEarlierMessageSurvives) {
    stun_parsed_msg parsed;
    bytes d = mapped_response().build();
    ASSERT_EQ(0, parse_msg(d.data(), static_cast<int>(d.size()), &parsed));
    // A valid response that carries only a skipped attribute: it parses without error and brings
    // no address of its own, so any address found afterwards would be left over from the message
    // before.
    d = message(0x0101).attr(0x8001, bytes(4, 0)).build();
    // Received straight into the record, as the client does.
    memcpy(parsed.buf, d.data(), d.size());
    // The input lies inside the record that is being filled. The parser must therefore clear the
    // parsed fields but leave buf alone; zeroing the whole record would wipe the message before it
    // is read.
    ASSERT_EQ(0, parse_msg(parsed.buf, static_cast<int>(d.size()), &parsed));
    EXPECT_FALSE(parsed.has_mapped_addr);
    EXPECT_EQ(0u, parsed.mapped_addr.addr);
}

TEST(StunMsgParse, UnknownAttributeReaderRefusesMoreThanTwenty) {
    bytes v = message(0x0111).attr(0x000A, unknown_attrs(22)).build();
    stun_unknown_attrs ua;
    // Called directly, the reader is given the attribute from its type on, so the 20-byte header
    // is stepped over. It returns -2 for too many types, and otherwise the bytes it used: 4 of
    // head + 20 * 2 = 44.
    EXPECT_EQ(-2, parse_stun_unknown_attr(v.data() + 20, static_cast<int>(v.size()) - 20, &ua));
    v = message(0x0111).attr(0x000A, unknown_attrs(20)).build();
    EXPECT_EQ(44, parse_stun_unknown_attr(v.data() + 20, static_cast<int>(v.size()) - 20, &ua));
    EXPECT_EQ(20, ua.attr_number);
}

TEST(StunMsgIntegrity, ServerIntegrityCheckedWithThePassword) {
    startuptest::log_to_file();
    stun_conf c = conf_with("user", "pass1234");
    // check_hmac_from_server() has no password argument and takes it from the current settings, so
    // they must be stored before the check.
    set_stun_conf(&c);
    bytes good = mapped_response().build_signed("pass1234");
    stun_parsed_msg parsed;
    ASSERT_EQ(0, parse_msg(good.data(), static_cast<int>(good.size()), &parsed));
    EXPECT_TRUE(parsed.has_msg_integrity);
    EXPECT_EQ(0, check_hmac_from_server(good.data(), static_cast<int>(good.size())));
    EXPECT_TRUE(startuptest::logged("MessageIntegrity is SUCCESS!\n"));

    bytes bad = good;
    // MESSAGE-INTEGRITY is the last attribute, so this flips one bit of the digest and leaves the
    // covered bytes as they were.
    bad[bad.size() - 1] ^= 1;
    EXPECT_EQ(-1, check_hmac_from_server(bad.data(), static_cast<int>(bad.size())));
    EXPECT_TRUE(startuptest::logged("MessageIntegrity is bad. Sending !\n"));
    // The key has the same length as the configured password, so the refusal comes from the digest
    // and not from the check for a multiple of 4.
    bytes other_key = mapped_response().build_signed("pass5678");
    EXPECT_EQ(-1, check_hmac_from_server(other_key.data(), static_cast<int>(other_key.size())));

    // With 7 characters the password is refused before the digest matters: the datagram is the one
    // that passed above.
    c = conf_with("user", "pass123");
    set_stun_conf(&c);
    EXPECT_EQ(-1, check_hmac_from_server(good.data(), static_cast<int>(good.size())));
    EXPECT_TRUE(startuptest::logged("Password is not the moudle 4!\n"));
    // The log was last emptied at the start of the test, and "pass123" is also the beginning of
    // "pass1234", so this covers both configured passwords.
    EXPECT_FALSE(startuptest::logged("pass123"));
}

}  // namespace
