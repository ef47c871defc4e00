#include <gtest/gtest.h>
#include <mxml.h>
#include <string.h>

#include <map>
#include <string>

#include "cwmp/event.h"
#include "cwmp/handler.h"
#include "cwmp/inform.h"
#include "cwmp/tr069_param_change.h"
#include "session_test_support.h"
#include "rpc_test_support.h"
#include "soap_validate.h"

namespace {

using sessiontest::envelopes;
using sessiontest::parse;
using sessiontest::text_of;

const char kPppPath[] = "InternetGatewayDevice.WANDevice.1.WANConnectionDevice.2.WANPPPConnection.1.Username";

class Inform : public ::testing::Test {
protected:
    void SetUp() override { sessiontest::setup(); }
    void TearDown() override {
        if (top != nullptr) mxmlDelete(top);
        if (xmlroot != nullptr) mxmlDelete(xmlroot);
        xmlroot = nullptr;
    }

    // Builds the Inform and keeps its one envelope as text and parsed.
    int build() {
        if (gen_xml_header() == nullptr) return -2;
        int rc = init_inform();
        std::vector<std::string> env = envelopes(xmlroot);
        message = env.empty() ? "" : env[0];
        envelope_count = static_cast<int>(env.size());
        top = message.empty() ? nullptr : parse(message);
        return rc;
    }

    std::map<std::string, std::string> params() {
        std::map<std::string, std::string> out;
        for (auto &p : sessiontest::parameters(top)) out[p.first] = p.second;
        return out;
    }

    std::vector<std::string> event_codes() {
        std::vector<std::string> out;
        for (mxml_node_t *e = mxmlFindElement(top, top, "EventCode", nullptr, nullptr, MXML_DESCEND);
             e != nullptr; e = mxmlFindElement(e, top, "EventCode", nullptr, nullptr, MXML_DESCEND))
            out.push_back(mxmlGetOpaque(e));
        return out;
    }

    mxml_node_t *response(const char *inner) {
        std::string text = std::string("<cwmp:InformResponse>") + inner + "</cwmp:InformResponse>";
        answer = mxmlLoadString(nullptr, text.c_str(), MXML_OPAQUE_CALLBACK);
        return answer;
    }

    std::string message;
    int envelope_count = 0;
    mxml_node_t *top = nullptr;
    mxml_node_t *answer = nullptr;
};

TEST_F(Inform, BootInformCarriesEventsAndEveryDefinedParameterOnce) {
    ASSERT_EQ(0, add_event("0 BOOTSTRAP", ""));
    ASSERT_EQ(0, add_event("1 BOOT", ""));
    ASSERT_EQ(0, add_event("M RETRY CONNECT", ""));
    startuptest::device_value("dev_get_wan_pppUsernames", std::string(kPppPath) + "\n");
    ASSERT_EQ(0, add_changed_param("InternetGatewayDevice.ManagementServer.ParameterKey"));
    ASSERT_EQ(0, add_changed_param("InternetGatewayDevice.ManagementServer.STUNMaximumKeepAlivePeriod"));
    ASSERT_EQ(0, add_changed_param("InternetGatewayDevice.No.Such.Parameter"));
    inform_retry = 2;

    ASSERT_EQ(0, build());
    ASSERT_EQ(1, envelope_count);
    EXPECT_CWMP_VALID_BUT_KNOWN(message);

    EXPECT_STREQ("ZOL", text_of(top, "Manufacturer"));
    EXPECT_STREQ("00D0D0", text_of(top, "OUI"));
    EXPECT_STREQ("HG-Test", text_of(top, "ProductClass"));
    EXPECT_STREQ("ZOLA12345678", text_of(top, "SerialNumber"));
    EXPECT_STREQ("1", text_of(top, "MaxEnvelopes"));
    EXPECT_STREQ("2", text_of(top, "RetryCount"));
    EXPECT_EQ(strlen("2024-03-01T08:15:02"), strlen(text_of(top, "CurrentTime")));
    EXPECT_NE(0, atoi(text_of(top, "cwmp:ID")));

    // The retry event is never reported, but the answer removes it with the rest.
    EXPECT_EQ((std::vector<std::string>{"0 BOOTSTRAP", "1 BOOT"}), event_codes());
    EXPECT_EQ("cwmp:EventStruct[2]", sessiontest::attr_of(top, "Event", "SOAP-ENC:arrayType"));
    EXPECT_EQ((std::vector<std::string>{"0 BOOTSTRAP||1", "1 BOOT||1", "M RETRY CONNECT||1"}),
              evtest::events());

    auto p = params();
    int structs = sessiontest::count_elements(top, "ParameterValueStruct");
    EXPECT_EQ("cwmp:ParameterValueStruct[" + std::to_string(structs) + "]",
              sessiontest::attr_of(top, "ParameterList", "SOAP-ENC:arrayType"));
    EXPECT_EQ(static_cast<size_t>(structs), p.size()) << "a parameter is reported twice";
    EXPECT_EQ("xsd:string|V1.0.3", p["InternetGatewayDevice.DeviceInfo.SoftwareVersion"]);
    EXPECT_EQ("xsd:string|http://127.0.0.2:7547/tr069",
              p["InternetGatewayDevice.ManagementServer.ConnectionRequestURL"]);
    EXPECT_EQ("xsd:string|pppuser", p[kPppPath]);
    EXPECT_EQ("xsd:int|-1", p["InternetGatewayDevice.ManagementServer.STUNMaximumKeepAlivePeriod"]);
    EXPECT_EQ("xsd:string|1.0", p["InternetGatewayDevice.DeviceInfo.SpecVersion"]);
    // Not in the definition (and the management WAN path names an object):
    // left out rather than failing the Inform.
    EXPECT_EQ(0u, p.count("InternetGatewayDevice.No.Such.Parameter"));
    EXPECT_EQ(0u, p.count("InternetGatewayDevice.WANDevice.1.WANConnectionDevice.1.WANIPConnection.1."));

    // A changed parameter that a fixed entry reports is never marked.
    EXPECT_EQ((std::vector<std::string>{
                  "InternetGatewayDevice.ManagementServer.ParameterKey|0",
                  "InternetGatewayDevice.ManagementServer.STUNMaximumKeepAlivePeriod|1",
                  "InternetGatewayDevice.No.Such.Parameter|1"}),
              evtest::changed());

    ASSERT_EQ(0, add_event("2 PERIODIC", ""));  // arrives while the session runs
    ASSERT_EQ(0, process_inform_resp(response("<MaxEnvelopes>1</MaxEnvelopes>")));
    EXPECT_EQ((std::vector<std::string>{"2 PERIODIC||0"}), evtest::events());
    EXPECT_EQ((std::vector<std::string>{"InternetGatewayDevice.ManagementServer.ParameterKey|0"}),
              evtest::changed());
    EXPECT_EQ(0, inform_retry);
    EXPECT_EQ(1, inform_resp_flag);
    mxmlDelete(answer);
}

TEST_F(Inform, ValuesAreWrittenByTheirTypeAndBounded) {
    const struct {
        const char *func, *path, *stored, *expected;
    } cases[] = {
        {"dev_DeviceInfo_UpTime", "InternetGatewayDevice.DeviceInfo.UpTime", "4000000000",
         "xsd:unsignedInt|4000000000"},
        {"dev_ManagementServer_PeriodicInformEnable",
         "InternetGatewayDevice.ManagementServer.PeriodicInformEnable", "1", "xsd:boolean|1"},
        {"dev_ManagementServer_STUNMaximumKeepAlivePeriod",
         "InternetGatewayDevice.ManagementServer.STUNMaximumKeepAlivePeriod", "-20", "xsd:int|-20"},
        {"dev_DeviceInfo_FirstUseDate", "InternetGatewayDevice.DeviceInfo.FirstUseDate",
         "2024-03-01T08:15:02", "xsd:dateTime|2024-03-01T08:15:02"},
        // A device text longer than the Inform's field is cut, not overrun.
        {"dev_DeviceInfo_ModelName", "InternetGatewayDevice.DeviceInfo.ModelName",
         "", ""},
    };
    const std::string long_text(1500, 'm');
    for (const auto &c : cases) {
        startuptest::device_value(c.func, c.stored[0] != '\0' ? c.stored : long_text);
        ASSERT_EQ(0, add_changed_param(c.path));
    }
    ASSERT_EQ(0, add_event("4 VALUE CHANGE", ""));
    ASSERT_EQ(0, build());
    EXPECT_CWMP_VALID_BUT_KNOWN(message);
    auto p = params();
    for (const auto &c : cases) {
        std::string want = c.expected[0] != '\0' ? c.expected : "xsd:string|" + long_text.substr(0, 255);
        EXPECT_EQ(want, p[c.path]) << c.path;
    }
}

TEST_F(Inform, OnlyARetryQueuedGivesAnEmptyEventArray) {
    ASSERT_EQ(0, add_event("M RETRY CONNECT", ""));
    ASSERT_EQ(0, build());
    EXPECT_CWMP_VALID_BUT_KNOWN(message);
    EXPECT_EQ("cwmp:EventStruct[0]", sessiontest::attr_of(top, "Event", "SOAP-ENC:arrayType"));
    EXPECT_EQ(0, sessiontest::count_elements(top, "EventStruct"));
    ASSERT_EQ(0, process_inform_resp(response("<MaxEnvelopes>1</MaxEnvelopes>")));
    EXPECT_TRUE(evtest::events().empty());
    mxmlDelete(answer);
}

TEST_F(Inform, FailedGatheringSendsAFaultOutsideEditionFive) {
    const struct {
        const char *func;
        int edition;
        int result;
    } cases[] = {
        {"dev_DeviceInfo_Manufacturer", 0, 0},
        {"dev_DeviceInfo_SerialNumber", 0, 0},
        {"dev_tr069_wan_connection_path", 0, 0},
        {"dev_DeviceInfo_Manufacturer", 5, -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.func);
        startuptest::device_result(c.func, "-1\n");
        U_ISP_NAME = c.edition;
        ASSERT_EQ(0, add_event("1 BOOT", ""));
        EXPECT_EQ(c.result, build());
        if (c.result == 0) {
            EXPECT_CWMP_VALID_BUT_KNOWN(message);
            EXPECT_STREQ("9002", text_of(top, "FaultCode"));
            EXPECT_STREQ("Internal error", text_of(top, "FaultString"));
            EXPECT_EQ(0, sessiontest::count_elements(top, "cwmp:Inform"));
        } else {
            EXPECT_EQ(0, envelope_count);
        }
        testsupport::remove_file(devlib::state(std::string("result/") + c.func));
        TearDown();
        top = nullptr;
    }
}

TEST_F(Inform, ConfigurationSetsDropEventsBesideBootstrap) {
    const struct {
        const char *isp_user;
        std::vector<std::string> queued, reported;
    } cases[] = {
        {"X_PY_LIAONING", {"0 BOOTSTRAP", "1 BOOT"}, {"0 BOOTSTRAP"}},
        {"X_PY_LIAONING", {"1 BOOT"}, {"1 BOOT"}},
        {"X_ROMANIA", {"0 BOOTSTRAP", "4 VALUE CHANGE", "1 BOOT"}, {"0 BOOTSTRAP", "1 BOOT"}},
        {"X_QV", {"0 BOOTSTRAP", "1 BOOT"}, {"0 BOOTSTRAP", "1 BOOT"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.isp_user);
        ASSERT_EQ(0, init_event_list());
        snprintf(ISP_USER, sizeof ISP_USER, "%s", c.isp_user);
        for (const std::string &e : c.queued) ASSERT_EQ(0, add_event(e.c_str(), ""));
        ASSERT_EQ(0, build());
        EXPECT_EQ(c.reported, event_codes());
        TearDown();
        top = nullptr;
    }
}

TEST_F(Inform, SubEdition911LeavesOutTheArrayTypeAttribute) {
    U_ISP_MINOR_NAME = 911;
    ASSERT_EQ(0, add_event("1 BOOT", ""));
    ASSERT_EQ(0, build());
    EXPECT_EQ("<none>", sessiontest::attr_of(top, "Event", "xsi:type"));
    EXPECT_EQ("cwmp:EventStruct[1]", sessiontest::attr_of(top, "Event", "SOAP-ENC:arrayType"));
    EXPECT_EQ("<none>", sessiontest::attr_of(top, "ParameterList", "xsi:type"));
}

TEST_F(Inform, InformResponseSetsTheEnvelopeLimit) {
    const struct {
        const char *inner;
        int result;
        unsigned envelopes;
    } cases[] = {
        {"<MaxEnvelopes>5</MaxEnvelopes>", 0, 5},
        {"<MaxEnvelopes>0</MaxEnvelopes>", 0, 1},
        {"<Other>3</Other>", 0, 1},
        {"", 0, 1},
        {"<MaxEnvelopes></MaxEnvelopes>", -1, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.inner);
        ASSERT_EQ(0, init_event_list());
        ASSERT_EQ(0, add_event("1 BOOT", ""));
        evtest::mark_events_sent();
        inform_resp_flag = 0;
        inform_retry = 4;
        EXPECT_EQ(c.result, process_inform_resp(response(c.inner)));
        if (c.result == 0) {
            EXPECT_EQ(c.envelopes, ACS_MAX_ENVELOPES);
            EXPECT_TRUE(evtest::events().empty());
            EXPECT_EQ(0, inform_retry);
        } else {
            // The Inform stays unanswered: its events wait for the next one.
            EXPECT_EQ((std::vector<std::string>{"1 BOOT||1"}), evtest::events());
            EXPECT_EQ(0, inform_resp_flag);
            EXPECT_EQ(4, inform_retry);
        }
        mxmlDelete(answer);
    }
}

TEST_F(Inform, AcceptedResponseIsRecordedForLocalProcesses) {
    inform_response_accepted();
    inform_response_accepted();
    std::string status = testsupport::read_file(testsupport::path("/var/hgstatus"));
    EXPECT_NE(std::string::npos, status.find("informstatus=10")) << status;
    EXPECT_NE(std::string::npos, status.find("handlestatus=0")) << status;
    EXPECT_TRUE(testsupport::exists(testsupport::path("/var/inform_success")));
    // A forced-Inform request learns the outcome; outcomes do not pile up.
    EXPECT_EQ(1, testsupport::sem_count(&SEM_INFORM_STATUS));
}

}  // namespace
