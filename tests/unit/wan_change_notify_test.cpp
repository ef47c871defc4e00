/*
 * Sends WAN change notifications through message queues and reads the raw blocks back to check
 * their byte layout. Each test creates the queues in its own IPC namespace and takes every
 * accepted message off with next_block before it sends another, so blocks cannot be mixed up.
 * Refused arguments must return -1 and leave the request queue empty.
 */
#include "localmsg/client/wan_change_notify.h"

#include <gtest/gtest.h>
#include <string.h>

#include <string>

#include "localmsg_test_support.h"

namespace {

// False means that no message of the fixed full length was received, or that it was of another
// class. In the second case the message has already left the queue.
bool next_block(tr069_msgbuf *got) {
    if (lmtest::receive(lmtest::request_queue(), 0, got, 200) != TR069_MSG_LEN) return false;
    return got->msgclass == MSG_CLASS_RAW_BLOCK_NOTIFY;
}

TEST(WanChangeNotify, ServiceChangeBlock) {
    LMTEST_ENTER_IPC_NAMESPACE();
    lmtest::create_queues();
    mas_wan_service_info old_service, new_service;
    // Different fill bytes tell the two records apart, so swapped or shifted copies fail the
    // comparisons.
    memset(&old_service, 0x11, sizeof old_service);
    memset(&new_service, 0x22, sizeof new_service);
    tr069_msgbuf got;

    // A create without an old record: 264 zero bytes in its place.
    ASSERT_EQ(0, notifyWanServiceChangeApi(2, 5, 0, nullptr, &new_service));
    ASSERT_TRUE(next_block(&got));
    EXPECT_EQ(2, got.mtype);
    EXPECT_EQ(static_cast<uint32_t>(RAW_NOTIFY_WANSERVICE_CHANGE), got.block.blockType);
    const unsigned char *d = got.block.blockData;
    // The module is at byte 0, the flag at 1 and two clear bytes follow. The old record takes
    // bytes 4 to 267 and the new one 268 to 531.
    EXPECT_EQ(5, d[0]);
    EXPECT_EQ(0, d[1]);
    unsigned char zeros[266] = {0};
    // 266 is the 2 clear bytes plus the 264 of the absent old record, which reaches up to the new
    // one at 268.
    EXPECT_EQ(0, memcmp(d + 2, zeros, 266));
    EXPECT_EQ(0, memcmp(d + 268, &new_service, 264));
    EXPECT_EQ(0, d[532]);

    ASSERT_EQ(0, notifyWanServiceChangeApi(2, 7, 1, &old_service, &new_service));
    ASSERT_TRUE(next_block(&got));
    EXPECT_EQ(1, got.block.blockData[1]);
    EXPECT_EQ(0, memcmp(got.block.blockData + 4, &old_service, 264));

    // Module 8 and the flags 3 and -1 are out of range, and flag 2 is refused without a new
    // record. Flag 1 needs an old record, while flag 0 was accepted without one above.
    struct {
        unsigned char module;
        signed char flag;
        mas_wan_service_info *old_rec, *new_rec;
    } refused[] = {{8, 0, nullptr, &new_service}, {0, 3, nullptr, &new_service},
                   {0, -1, nullptr, &new_service}, {0, 2, &old_service, nullptr},
                   {0, 1, nullptr, &new_service}};
    for (const auto &r : refused)
        EXPECT_EQ(-1, notifyWanServiceChangeApi(2, r.module, r.flag, r.old_rec, r.new_rec));
    EXPECT_EQ(0, lmtest::messages_in(lmtest::request_queue()));
}

TEST(WanChangeNotify, MulticastVlanAndIpv6Blocks) {
    LMTEST_ENTER_IPC_NAMESPACE();
    lmtest::create_queues();
    std::string long_name(80, 'w');
    unsigned char vlan[60];
    // The values 1 to 60 differ by position and are never 0, so a shifted copy or bytes left clear
    // would show.
    for (int i = 0; i < 60; ++i) vlan[i] = static_cast<unsigned char>(i + 1);
    tr069_msgbuf got;

    ASSERT_EQ(0, notifyWanMulticastVlanChangeApi(4, 5, 1, &long_name[0], vlan));
    ASSERT_TRUE(next_block(&got));
    const unsigned char *d = got.block.blockData;
    EXPECT_EQ(static_cast<uint32_t>(RAW_NOTIFY_WAN_MULTICAST_VLAN_CHANGE), got.block.blockType);
    EXPECT_EQ(5, d[0]);
    EXPECT_EQ(1, d[1]);
    // The 80-character name is cut to 63 plus a terminator. That fills bytes 2 to 65, and the 60
    // VLAN bytes follow at 66 to 125.
    EXPECT_EQ(std::string(63, 'w'), std::string(reinterpret_cast<const char *>(d + 2)));
    EXPECT_EQ(0, memcmp(d + 66, vlan, 60));
    EXPECT_EQ(0, d[126]);

    std::string name = "1_INTERNET_R_VID_100";
    ASSERT_EQ(0, notifyIpv6EnableChange_toTr069(4, &name[0], 1));
    ASSERT_TRUE(next_block(&got));
    EXPECT_EQ(static_cast<uint32_t>(RAW_NOTIFY_IPV6_ENABLE_CHANGE), got.block.blockType);
    EXPECT_EQ(name, reinterpret_cast<const char *>(got.block.blockData));
    uint32_t enable;
    // The enable value lies behind the 64-byte name field. Copying it out avoids reading a
    // uint32_t through a byte pointer.
    memcpy(&enable, got.block.blockData + 64, 4);
    EXPECT_EQ(1u, enable);

    EXPECT_EQ(-1, notifyIpv6EnableChange_toTr069(4, nullptr, 1));
    EXPECT_EQ(-1, notifyIpv6EnableChange_toTr069(4, &name[0], 2));
    EXPECT_EQ(-1, notifyWanMulticastVlanChangeApi(4, 8, 1, &name[0], vlan));
    // Flag 0 is refused here although both pointers are good, unlike in the service notification,
    // which takes it.
    EXPECT_EQ(-1, notifyWanMulticastVlanChangeApi(4, 5, 0, &name[0], vlan));
    EXPECT_EQ(-1, notifyWanMulticastVlanChangeApi(4, 5, 2, nullptr, vlan));
    EXPECT_EQ(-1, notifyWanMulticastVlanChangeApi(4, 5, 2, &name[0], nullptr));
    EXPECT_EQ(0, lmtest::messages_in(lmtest::request_queue()));

    ASSERT_EQ(0, notify_tr069_dump_wan_map(28));
    ASSERT_TRUE(next_block(&got));
    EXPECT_EQ(static_cast<uint32_t>(RAW_NOTIFY_DUMP_WAN_MAP), got.block.blockType);
    ASSERT_EQ(0, notify_tr069_dump_wanservice(28));
    ASSERT_TRUE(next_block(&got));
    EXPECT_EQ(static_cast<uint32_t>(RAW_NOTIFY_DUMP_WANSERVICE), got.block.blockType);
}

}  // namespace
