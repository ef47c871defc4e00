/*
 * Feeds request XML to process_getrpc and checks the reply twice over, once as a parsed document
 * and once as raw text. SetUp zeroes the edition variable and TearDown drops the support
 * documents, so an edition set in one test does not carry over to the next.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rpc/getrpcmeth.h"
#include "rpc_test_support.h"

namespace {

using rpctest::doc;

class GetRpcMethods : public ::testing::Test {
protected:
    void SetUp() override { U_ISP_MINOR_NAME = 0; }
    void TearDown() override { rpctest::clear_documents(); }
    std::string run(const std::string &method_xml) {
        return rpctest::run_method(process_getrpc, method_xml);
    }
};

const std::vector<std::string> kMethods = {
    "GetRPCMethods",          "SetParameterValues", "GetParameterValues", "GetParameterNames",
    "GetParameterAttributes", "SetParameterAttributes", "AddObject",      "DeleteObject",
    "Reboot",                 "Download",           "Upload",             "FactoryReset",
    "ScheduleInform"};

TEST_F(GetRpcMethods, ThirteenNamesInOrderWhateverTheRequestHolds) {
    // The second request brings a string element of its own. If it leaked into the reply, d.all
    // would list it and the comparison with kMethods would fail.
    for (const char *method : {"<cwmp:GetRPCMethods></cwmp:GetRPCMethods>",
                               "<cwmp:GetRPCMethods><string>junk</string></cwmp:GetRPCMethods>"}) {
        const std::string xml = run(method);
        doc d(xml);
        EXPECT_EQ(kMethods, d.all("string"));
        EXPECT_EQ("SOAP-ENC:Array", d.attr("MethodList", "xsi:type"));
        EXPECT_EQ("cwmp:string[13]", d.attr("MethodList", "SOAP-ENC:arrayType"));
        EXPECT_EQ("req-7", d.text_of("cwmp:ID"));
        // Parsing hides spacing and attribute order. The raw text shows that arrayType comes last
        // in its tag and that the first name follows at once.
        EXPECT_NE(std::string::npos, xml.find("SOAP-ENC:arrayType=\"cwmp:string[13]\"><string>GetRPCMethods</string>"
                                              "<string>SetParameterValues</string>"))
            << xml;
        EXPECT_CWMP_VALID_BUT_KNOWN(xml);
    }
}

TEST_F(GetRpcMethods, MinorEdition911LeavesTheArrayTypeOnly) {
    U_ISP_MINOR_NAME = 911;
    const std::string xml = run("<cwmp:GetRPCMethods/>");
    doc d(xml);
    EXPECT_EQ("<none>", d.attr("MethodList", "xsi:type"));
    EXPECT_EQ("cwmp:string[13]", d.attr("MethodList", "SOAP-ENC:arrayType"));
    EXPECT_EQ(kMethods, d.all("string"));
    EXPECT_CWMP_VALID(xml);
}

}  // namespace
