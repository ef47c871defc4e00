#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "client_api_support.h"
#include "localmsg/client/account_vlan_client.h"
#include "localmsg/client/acs_profile.h"
#include "localmsg/client/client_files.h"
#include "localmsg/client/portmapping_client.h"
#include "localmsg/client/qos_client.h"
#include "localmsg/client/settings_passthrough.h"

namespace {

using clienttest::MapAgent;
using clienttest::names_of;
using clienttest::values_of;
using lmtest::FakeAgent;
using lmtest::reply_to;
using Strings = std::vector<std::string>;

// Answers every request with result; a raw read with a block of answer_type
// (0: the request's type) whose bytes count up from 1.
FakeAgent::Responder raw_answer(int result, uint32_t answer_type = 0) {
    // Captures by value, because the responder is called after raw_answer has returned. A non-zero
    // answer_type makes the reply's block type differ from the one asked for. Byte i holds i + 1
    // cut to eight bits, so offset 0 reads 1, offset 159 reads 160 and offset 255 wraps to 0.
    return [=](const tr069_msgbuf &req) {
        tr069_msgbuf r = reply_to(req, result);
        if (req.msgclass == MSG_CLASS_GET_RAW_BLOCK) {
            r.block.blockType = answer_type != 0 ? answer_type : req.block.blockType;
            for (size_t i = 0; i < TR069_RAW_BLOCK_MAX; ++i)
                r.block.blockData[i] = static_cast<unsigned char>(i + 1);
        }
        return std::vector<tr069_msgbuf>{r};
    };
}

// Copies the word out with memcpy, so the byte array needs no particular alignment. The word is in
// the machine's own byte order.
uint32_t word_at(const tr069_msgbuf &m, size_t offset) {
    uint32_t w;
    memcpy(&w, m.block.blockData + offset, sizeof w);
    return w;
}

// Slots 0 to 11 are the range: 11 is sent, while 12 and -1 are refused. Senders 4 and 20 are
// accepted and 2, 5 and 28 are not. Refusals return -1 without a request, whereas a set hands back
// the agent's own code.
TEST(MiscPortMapping, SendersAndSlots) {
    LMTEST_ENTER_IPC_NAMESPACE();
    lmtest::create_queues();
    FakeAgent agent(raw_answer(MSG_PARAM_INVALID));
    MAS_PORT_MAPPING_INFO entry;
    memset(&entry, 0x5a, sizeof entry);
    for (int slot : {12, -1}) {
        EXPECT_EQ(-1, remote_set_portmapping(4, slot, &entry));
        EXPECT_EQ(-1, remote_get_portmapping(4, slot, &entry));
        EXPECT_EQ(-1, remote_del_portmapping(4, slot));
    }
    for (int sender : {2, 5, 28}) EXPECT_EQ(-1, remote_set_portmapping(sender, 0, &entry));
    EXPECT_EQ(-1, remote_set_portmapping(4, 0, nullptr));
    EXPECT_EQ(-1, remote_get_portmapping(20, 0, nullptr));
    // Must be checked before the valid calls below, which do send.
    EXPECT_TRUE(agent.requests().empty());

    EXPECT_EQ(MSG_PARAM_INVALID, remote_set_portmapping(20, 11, &entry));
    EXPECT_EQ(0, remote_del_portmapping(4, 3));  // the refusal is not passed on
    auto reqs = agent.requests();
    ASSERT_EQ(2u, reqs.size());
    EXPECT_EQ(static_cast<uint32_t>(RAW_SET_PORTMAPPING), reqs[0].block.blockType);
    // A set carries the slot number in the first four bytes and the entry right behind it. The
    // entry takes 160 bytes, so offset 4 + 160 = 164 is the first one past it and must still be
    // zero.
    EXPECT_EQ(11u, word_at(reqs[0], 0));
    EXPECT_EQ(0, memcmp(&entry, reqs[0].block.blockData + 4, sizeof entry));
    EXPECT_EQ(0, reqs[0].block.blockData[164]);
    EXPECT_EQ(static_cast<uint32_t>(RAW_DEL_PORTMAPPING), reqs[1].block.blockType);
    EXPECT_EQ(3u, word_at(reqs[1], 0));
}

// The destination is filled with 0xee, so a failed read that wrote to it would show. It may change
// only when the agent reports success and the block type matches the request.
TEST(MiscPortMapping, ReadCopiesTheEntryOnlyOnSuccess) {
    LMTEST_ENTER_IPC_NAMESPACE();
    MAS_PORT_MAPPING_INFO out;
    memset(&out, 0xee, sizeof out);
    // No agent: the raw call's code, the destination untouched.
    EXPECT_EQ(MSG_MIDGET_ERROR, remote_get_portmapping(4, 0, &out));
    EXPECT_EQ(0xee, reinterpret_cast<unsigned char *>(&out)[0]);

    lmtest::create_queues();
    {
        // Answers with result 0 but with a QoS block. The wrapper has to compare the type, or it
        // would copy foreign data into the entry.
        FakeAgent wrong(raw_answer(0, RAW_QOS_OPERATION));
        EXPECT_EQ(-1, remote_get_portmapping(4, 0, &out));
        EXPECT_EQ(0xee, reinterpret_cast<unsigned char *>(&out)[0]);
    }
    FakeAgent agent(raw_answer(0));
    ASSERT_EQ(0, remote_get_portmapping(20, 7, &out));
    const unsigned char *b = reinterpret_cast<const unsigned char *>(&out);
    // The answer holds the entry from offset 0, with no slot word in front as in a set request.
    // Bytes 1 and 160 are therefore the first and last of the entry.
    EXPECT_EQ(1, b[0]);
    EXPECT_EQ(160, b[159]);
    EXPECT_EQ(7u, word_at(agent.requests().at(0), 0));
}

// Each QoS request starts with an operation word and has the record at offset 4. Here 5 sets a
// classification, 0 gets a queue and 3 sets an app. Null records are refused without a request,
// which leaves three.
TEST(MiscQos, RecordsTravelAfterTheOperationWord) {
    LMTEST_ENTER_IPC_NAMESPACE();
    lmtest::create_queues();
    FakeAgent agent(raw_answer(0));
    std::vector<unsigned char> cls(QOS_CLASSIFICATION_SIZE, 0xc5);
    EXPECT_EQ(0, set_qos_classification(4, cls.data()));
    // Four spare bytes after the record catch a copy that runs too far.
    std::vector<unsigned char> queue(QOS_QUEUE_SIZE + 4, 0xee);
    EXPECT_EQ(0, get_qos_queue(4, queue.data()));
    std::vector<unsigned char> app(QOS_APP_SIZE, 0xa1);
    EXPECT_EQ(0, set_qos_app(4, app.data()));
    EXPECT_EQ(-1, set_qos_queue(4, nullptr));
    EXPECT_EQ(-1, get_qos_classification(4, nullptr));

    auto reqs = agent.requests();
    ASSERT_EQ(3u, reqs.size());
    EXPECT_EQ(static_cast<uint32_t>(RAW_QOS_OPERATION), reqs[0].block.blockType);
    EXPECT_EQ(MSG_CLASS_SET_RAW_BLOCK, reqs[0].msgclass);
    EXPECT_EQ(5u, word_at(reqs[0], 0));
    EXPECT_EQ(0, memcmp(cls.data(), reqs[0].block.blockData + 4, cls.size()));
    // The first byte after the classification, which ends at 4 + 6212 = 6216.
    EXPECT_EQ(0, reqs[0].block.blockData[6216]);
    EXPECT_EQ(MSG_CLASS_GET_RAW_BLOCK, reqs[1].msgclass);
    EXPECT_EQ(0u, word_at(reqs[1], 0));
    EXPECT_EQ(0, reqs[1].block.blockData[4]);  // empty record area
    EXPECT_EQ(1, queue[0]);
    EXPECT_EQ(76, queue[75]);
    EXPECT_EQ(0xee, queue[76]);  // only the record is copied
    EXPECT_EQ(3u, word_at(reqs[2], 0));
    // The app record has 148 bytes, so its last one is at 4 + 147 and the next must be zero.
    EXPECT_EQ(0xa1, reqs[2].block.blockData[4 + 147]);
    EXPECT_EQ(0, reqs[2].block.blockData[4 + 148]);
}

TEST(MiscQos, SwitchAndMode) {
    LMTEST_ENTER_IPC_NAMESPACE();
    lmtest::create_queues();
    MapAgent agent;
    const std::string kEnable = "InternetGatewayDevice.X_DW-NET_UplinkQoS.Enable";
    const std::string kMode = "InternetGatewayDevice.X_DW-NET_UplinkQoS.Mode";
    int enable = 0;
    EXPECT_EQ(-1, get_qos_enable(4, &enable));  // not known to the agent yet
    EXPECT_EQ(0, set_qos_enable(4, 1));
    EXPECT_EQ("1", agent.value(kEnable));
    ASSERT_EQ(0, get_qos_enable(4, &enable));
    EXPECT_EQ(1, enable);
    EXPECT_EQ(-1, get_qos_enable(4, nullptr));

    std::string long_mode(600, 'm');
    // The text is cut to 511 characters. The length argument 99 does not limit what is sent.
    EXPECT_EQ(0, set_qos_mode(4, &long_mode[0], 99));
    EXPECT_EQ(std::string(511, 'm'), agent.value(kMode));
    char mode[8];
    ASSERT_EQ(0, get_qos_mode(4, mode, sizeof mode));
    // Eight bytes of room give seven characters and the terminator, although the stored mode has
    // 511.
    EXPECT_STREQ("mmmmmmm", mode);
    EXPECT_EQ(-1, set_qos_mode(4, nullptr, 0));
    EXPECT_EQ(-1, get_qos_mode(4, nullptr, 8));
}

// Every wrapper must send exactly its own size under its own type and return the agent's -1000
// unchanged. One size too small loses the end of a structure; one too large would read past the
// caller's data.
TEST(MiscSettingsBlock, BlocksAndTheirSizes) {
    LMTEST_ENTER_IPC_NAMESPACE();
    lmtest::create_queues();
    FakeAgent agent(raw_answer(-1000));
    // Longer than the largest block, 3716 bytes, so one buffer can serve all the wrappers in the
    // table.
    std::vector<unsigned char> data(4000, 0x77);
    struct {
        int (*send)(int, void *);
        uint32_t type;
        size_t size;
    } blocks[] = {
        {tr069_set_acl_cfg, RAW_SET_ACL, 2696},
        {tr069_set_dmz_cfg, RAW_SET_DMZ, 324},
        {tr069_set_forwarding_cfg, RAW_SET_FORWARDING, 3716},
        {tr069_transmit_wan_config, RAW_SET_TRANSMIT_WAN, 16},
        {tr069_set_ddns_cfg, RAW_SET_DDNS, 784},
        {tr069_del_veip_wan_config, RAW_DEL_VEIP_WAN, 16},
    };
    for (const auto &b : blocks) {
        // A null pointer is refused before anything is sent, so it adds nothing to the count of
        // eight: six blocks from the table and two calls without data.
        EXPECT_EQ(-1, b.send(4, nullptr)) << b.type;
        EXPECT_EQ(-1000, b.send(4, data.data())) << b.type;
    }
    EXPECT_EQ(-1000, tr069_set_ddns_default_cfg(4));
    EXPECT_EQ(-1000, tr069_del_all_veip_wan_config(4));
    EXPECT_EQ(-1, tr069_set_block_common(4, nullptr, 4, 1234));

    auto reqs = agent.requests();
    ASSERT_EQ(8u, reqs.size());
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(blocks[i].type, reqs[i].block.blockType);
        // The last byte of the block must have arrived and the one after it must not. For the DMZ
        // block these are offsets 323 and 324.
        EXPECT_EQ(0x77, reqs[i].block.blockData[blocks[i].size - 1]) << blocks[i].type;
        EXPECT_EQ(0, reqs[i].block.blockData[blocks[i].size]) << blocks[i].type;
    }
    EXPECT_EQ(static_cast<uint32_t>(RAW_SET_DDNS_DEFAULT), reqs[6].block.blockType);
    EXPECT_EQ(static_cast<uint32_t>(RAW_DEL_ALL_VEIP_WAN), reqs[7].block.blockType);
    EXPECT_EQ(0, reqs[7].block.blockData[0]);
}

// Masks 0 and 4 are sent and 6 is refused, as is a null address. The mask fills the first word,
// then the first text has 200 bytes from offset 4, which puts the second at 204.
TEST(MiscSettingsBlock, Ipv6InfoMask) {
    LMTEST_ENTER_IPC_NAMESPACE();
    lmtest::create_queues();
    FakeAgent agent(raw_answer(0));
    std::string first(250, 'a');
    char second[] = "2001:db8::1";
    EXPECT_EQ(0, tr069_set_ipv6_info(4, &first[0], second, 0));
    EXPECT_EQ(0, tr069_set_ipv6_info(4, &first[0], second, 4));
    EXPECT_EQ(-1, tr069_set_ipv6_info(4, &first[0], second, 6));
    EXPECT_EQ(-1, tr069_set_ipv6_info(4, nullptr, second, 4));
    auto reqs = agent.requests();
    ASSERT_EQ(2u, reqs.size());
    EXPECT_EQ(static_cast<uint32_t>(RAW_SET_IPV6_INFO), reqs[1].block.blockType);
    EXPECT_EQ(4u, word_at(reqs[1], 0));
    const char *text = reinterpret_cast<const char *>(reqs[1].block.blockData);
    // 250 characters are cut to 199, so the terminator still fits in front of the second text.
    EXPECT_EQ(std::string(199, 'a'), std::string(text + 4));
    EXPECT_STREQ("2001:db8::1", text + 204);

    // 0x107 is accepted although it is larger than the refused 8, so the check is not a plain
    // upper limit on the whole argument.
    EXPECT_EQ(0, notify_wanservice_change_for_private_omci_api(0x107));
    EXPECT_EQ(-1, notify_wanservice_change_for_private_omci_api(8));
}

// Operation 1 writes and 0 reads. The checks go through the agent's map, so a wrapper with a wrong
// parameter name fails even if its write and read agree with each other.
TEST(MiscAccounts, AccountsVlansAndRegistration) {
    LMTEST_ENTER_IPC_NAMESPACE();
    lmtest::create_queues();
    MapAgent agent;
    const std::string kTelnet =
        "InternetGatewayDevice.DeviceInfo.X_QV_Account.X_QV_CLITelnetAccess.";
    const std::string kSsh = "InternetGatewayDevice.DeviceInfo.X_QV_Account.X_QV_CLISSHControl.";
    char user[16] = "root";
    EXPECT_EQ(0, tr069_operate_telnet_cli_username(4, 1, user, sizeof user));
    EXPECT_EQ("root", agent.value(kTelnet + "Username"));
    // Small on purpose: six bytes hold five characters of the stored text and the terminator.
    char pw[6];
    agent.set(kSsh + "Password", "secret-words");
    ASSERT_EQ(0, tr069_operate_ssh_cli_password(4, 0, pw, sizeof pw));
    EXPECT_STREQ("secre", pw);
    EXPECT_EQ(-1, tr069_operate_ssh_cli_username(4, 0, pw, sizeof pw));  // 1007 becomes -1
    EXPECT_EQ(-1, tr069_operate_telnet_cli_password(4, 0, nullptr, 8));

    int enable = 1;
    // The sender argument 99 is not what travels; the request carries TR069_SENDER_CLI, as the
    // check on mtype shows.
    EXPECT_EQ(0, tr069_operate_ssh_cli_enable(99, 1, &enable));
    EXPECT_EQ("1", agent.value(kSsh + "Enable"));
    // Reset so that the 1 found after the read comes from the agent and not from the write above.
    enable = 0;
    ASSERT_EQ(0, tr069_operate_ssh_cli_enable(99, 0, &enable));
    EXPECT_EQ(1, enable);
    EXPECT_EQ(TR069_SENDER_CLI, agent.requests().back().mtype);

    const std::string kPort2 =
        "InternetGatewayDevice.LANDevice.1.LANEthernetInterfaceConfig.2.X_QV_MulticastVlan";
    char vlan[512] = "45";
    // The port number becomes part of the parameter name: port 2 addresses interface 2.
    EXPECT_EQ(0, tr069_operate_multicast_vlan(1, 20, 2, vlan));
    EXPECT_EQ("45", agent.value(kPort2));
    // The count before the refused calls shows afterwards that port 5 and the null buffer sent
    // nothing.
    size_t before = agent.requests().size();
    EXPECT_EQ(-1, tr069_operate_multicast_vlan(0, 20, 5, vlan));
    EXPECT_EQ(-1, tr069_operate_multicast_vlan(0, 20, 1, nullptr));
    EXPECT_EQ(before, agent.requests().size());
    enable = 1;
    EXPECT_EQ(0, tr069_operate_multicast_vlan_enable(1, 20, &enable));
    EXPECT_EQ("1", agent.value("InternetGatewayDevice.LANDevice.1.X_QV_MulticastVlanEnable"));
    EXPECT_EQ(20, agent.requests().back().mtype);

    // Starts at 7 to show that a failed read still sets the status to 0, so callers must look at
    // the return code to tell failure from a real 0.
    int status = 7;
    EXPECT_EQ(-1, remote_get_reg_status(&status));  // the empty name is unknown
    EXPECT_EQ(0, status);
    agent.set("", "1");
    ASSERT_EQ(0, remote_get_reg_status(&status));
    EXPECT_EQ(1, status);
    EXPECT_EQ(5, agent.requests().back().mtype);
    EXPECT_EQ(-1, remote_get_reg_status(nullptr));
}

// The notification is a write command that MapAgent does not treat as a set, so it is answered
// with fixed_result. Sender 1 is refused before sending, which is why only one request arrives,
// and it carries no parameters.
TEST(MiscAccounts, ConfigNotify) {
    LMTEST_ENTER_IPC_NAMESPACE();
    lmtest::create_queues();
    MapAgent agent;
    agent.fixed_result = 3;
    EXPECT_EQ(MSG_SENDER_ERROR, config_module_notify_tr069(1));
    EXPECT_EQ(3, config_module_notify_tr069(20));
    auto reqs = agent.requests();
    ASSERT_EQ(1u, reqs.size());
    EXPECT_EQ(MSG_CLASS_WRITE, reqs[0].msgclass);
    EXPECT_EQ(CMD_OPT_OMCI_NOTIFY_TR069_CONFIG, reqs[0].cmd);
    EXPECT_EQ(0, reqs[0].num);
}

const char kMs[] = "InternetGatewayDevice.ManagementServer.";

// The order is the one in which a profile is written. The tests below use the indexes: 0 and 1 for
// the connection request, 2 for the URL, 3 for the interval, 4 and 5 for the login.
Strings profile_names() {
    Strings out;
    for (const char *f : {"ConnectionRequestUsername", "ConnectionRequestPassword", "URL",
                          "PeriodicInformInterval", "Username", "Password"})
        out.push_back(std::string(kMs) + f);
    return out;
}

TEST(MiscAcsProfile, ApplyWritesEveryFieldInOrder) {
    LMTEST_ENTER_IPC_NAMESPACE();
    lmtest::create_queues();
    // Every write refused: all six are still tried.
    FakeAgent refusing(raw_answer(MSG_PARAM_NOT_WRITABLE));
    // Profile 2, operation 7 and a null pointer are each refused before any write.
    int profile = 2;
    EXPECT_EQ(-1, modify_tr069_config_file(4, 1, &profile));
    EXPECT_EQ(-1, modify_tr069_config_file(4, 7, &profile));
    EXPECT_EQ(-1, modify_tr069_config_file(4, 1, nullptr));
    EXPECT_TRUE(refusing.requests().empty());
    profile = 0;
    EXPECT_EQ(-1, modify_tr069_config_file(4, 1, &profile));
    auto reqs = refusing.requests();
    // Each field travels in a request of its own, so one refused write does not hold back the
    // others, and the call reports -1 at the end.
    ASSERT_EQ(6u, reqs.size());
    for (size_t i = 0; i < 6; ++i) EXPECT_EQ(profile_names()[i], names_of(reqs[i]).at(0));
}

// Operation 1 applies a profile and operation 0 reports which one is in force. Profile 0 is
// applied before any settings file is written by this test, profile 1 with a file that replaces
// two of its fields.
TEST(MiscAcsProfile, ProfilesFromTheShippedAndProvisionedValues) {
    LMTEST_ENTER_IPC_NAMESPACE();
    lmtest::create_queues();
    MapAgent agent;
    int profile = 0;
    ASSERT_EQ(0, modify_tr069_config_file(4, 1, &profile));
    EXPECT_EQ("admin", agent.value(profile_names()[0]));
    EXPECT_EQ("60", agent.value(profile_names()[3]));
    EXPECT_EQ(24u, agent.value(profile_names()[1]).size());
    EXPECT_EQ(agent.value(profile_names()[4]), agent.value(profile_names()[5]));
    // Neither profile is 5, so the result must have been stored by the call.
    int which = 5;
    ASSERT_EQ(0, modify_tr069_config_file(4, 0, &which));
    EXPECT_EQ(0, which);

    // The "1." prefix assigns a line to profile 1. Fields that the file does not name keep their
    // shipped values, such as the interval of 120.
    testsupport::put(ACS_PROFILE_SETTINGS,
                     "1.URL=http://10.9.8.7:7547/service/cwmp\n1.Username=prov\n");
    profile = 1;
    ASSERT_EQ(0, modify_tr069_config_file(4, 1, &profile));
    EXPECT_EQ("http://10.9.8.7:7547/service/cwmp", agent.value(profile_names()[2]));
    EXPECT_EQ("prov", agent.value(profile_names()[4]));
    EXPECT_EQ("120", agent.value(profile_names()[3]));
    EXPECT_EQ(agent.value(profile_names()[0]), agent.value(profile_names()[1]));
    ASSERT_EQ(0, modify_tr069_config_file(4, 0, &which));
    EXPECT_EQ(1, which);
}

// A failed read leaves the caller's buffer as it was. A path of 515 characters is cut to 510,
// which fits the 512 bytes with its terminator.
TEST(MiscAcsProfile, PreconfPath) {
    LMTEST_ENTER_IPC_NAMESPACE();
    lmtest::create_queues();
    MapAgent agent;
    char buf[512] = "untouched";
    EXPECT_EQ(-1, show_TR069_preconf_path(4, buf));
    EXPECT_STREQ("untouched", buf);
    agent.set("get_preconf_path", std::string(515, 'p'));
    ASSERT_EQ(0, show_TR069_preconf_path(4, buf));
    EXPECT_EQ(std::string(510, 'p'), std::string(buf));
    EXPECT_EQ(CMD_OPT_PRIVATE_PARAM_GET, agent.requests().back().cmd);
    EXPECT_EQ(-1, show_TR069_preconf_path(4, nullptr));
}

// The name may only choose a file within the certificate directory. Names that are empty or
// contain "../" are refused, as are null data, a size of 0 and one above CA_CERT_MAX_LEN.
TEST(MiscClientFiles, CertificateStaysInItsDirectory) {
    std::string cert = "-----BEGIN CERTIFICATE-----\n";
    char name[] = "acs_root_certificate_2026";  // 25 characters
    ASSERT_EQ(0, web_ssl_certificate(&cert[0], name, static_cast<int>(cert.size())));
    // The 25 characters of the name are cut to 19, so two long names that differ only after that
    // point share one file.
    EXPECT_EQ(cert, testsupport::read_file(testsupport::path("/qvconf/ssl/acs_root_certificat")));

    std::vector<char> big(CA_CERT_MAX_LEN + 1, 'c');
    char plain[] = "ca.pem", escape[] = "../ca.pem", empty[] = "";
    EXPECT_EQ(-1, web_ssl_certificate(big.data(), plain, CA_CERT_MAX_LEN + 1));
    EXPECT_EQ(-1, web_ssl_certificate(big.data(), escape, 10));
    EXPECT_EQ(-1, web_ssl_certificate(big.data(), empty, 10));
    EXPECT_EQ(-1, web_ssl_certificate(big.data(), plain, 0));
    EXPECT_EQ(-1, web_ssl_certificate(nullptr, plain, 10));
    // This is where "../ca.pem" would have ended up.
    EXPECT_FALSE(testsupport::exists(testsupport::path("/qvconf/ca.pem")));
    // The limit itself is still accepted, and every byte of it is written.
    ASSERT_EQ(0, web_ssl_certificate(big.data(), plain, CA_CERT_MAX_LEN));
    EXPECT_EQ(CA_CERT_MAX_LEN, testsupport::file_size(testsupport::path("/qvconf/ssl/ca.pem")));
}

// The version number selects the source file. 2614 fails before anything is touched. 2613 fails
// after the pre-configuration file has been removed, so that file is gone although nothing was
// installed.
TEST(MiscClientFiles, ConfigVersionInstall) {
    const std::string dir = "/qvrom/qvconf/tr069/qvconf/ZV8267D/PH_GRIV/";
    // The 450 characters check that a long line is copied whole, and the last line has no newline,
    // so none may be added.
    std::string long_line(450, 'L');
    testsupport::put(dir + "tr069_config_version_201806071646", "2602\n" + long_line + "\nend");
    testsupport::put(TR069_PRE_CONFIG_SP_VERSION, "7\n");
    const std::string pre = testsupport::path(TR069_PRE_CONFIG_SP_VERSION);
    const std::string installed = testsupport::path(CONFIG_VERSION_USER_SPACE);

    EXPECT_EQ(-1, cp_tmp_tr069_config_version(2614));
    EXPECT_TRUE(testsupport::exists(pre));
    EXPECT_FALSE(testsupport::exists(installed));

    EXPECT_EQ(-1, cp_tmp_tr069_config_version(2613));  // no source shipped
    EXPECT_FALSE(testsupport::exists(pre));
    EXPECT_FALSE(testsupport::exists(installed));

    // The failed call for 2613 deleted this file, so it is put back to show that a successful
    // install removes it as well.
    testsupport::put(TR069_PRE_CONFIG_SP_VERSION, "7\n");
    // The old file has 2000 bytes and the new content 459. Without truncation the old tail would
    // remain and the comparison would fail.
    testsupport::put(CONFIG_VERSION_USER_SPACE, std::string(2000, 'o'));
    ASSERT_EQ(0, cp_tmp_tr069_config_version(2602));
    EXPECT_FALSE(testsupport::exists(pre));
    EXPECT_EQ("2602\n" + long_line + "\nend", testsupport::read_file(installed));
}

}  // namespace
