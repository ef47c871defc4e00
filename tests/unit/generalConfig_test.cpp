// Reading and writing one parameter by path with its value as text.
#include <gtest/gtest.h>
#include <stdint.h>
#include <string.h>

#include <string>

#include "datamodel/generalConfig.h"
#include "datamodel/mib_operation.h"
#include "devlib_support.h"
#include "test_support.h"

namespace {

// Instance 1 of the outer table; p() appends the name of a parameter to it.
const char kBase[] = "InternetGatewayDevice.T.1.";

// Parameters of every type letter in a table instance (instance numbers 1),
// the access variants at the root, and a table nested five deep.
std::string general_xml() {
    // Built from the inside out: each of the four rounds wraps the text in one more table with its
    // template object 0. Together with the outer T that makes five tables, so Deep is reached as
    // T.1.T.1.T.1.T.1.T.1.Deep.
    std::string nested = "<param name=\"Deep\" type=\"s\" rw=\"2\" dev_func=\"dev_DeviceInfo_ModelName\"/>";
    for (int level = 0; level < 4; level++)
        nested = "<obj name=\"T\" rw=\"2\" max=\"2\" obj_instance_func=\"dev_Host_inst\"><obj name=\"0\" rw=\"1\">" +
                 nested + "</obj></obj>";
    return "<?xml version=\"1.0\"?><TR069>" + devlib::lib_group() +
           "<obj name=\"InternetGatewayDevice\" rw=\"0\">"
           "<param name=\"ReadOnly\" type=\"s\" rw=\"0\" dev_func=\"dev_DeviceInfo_Manufacturer\"/>"
           "<param name=\"WriteOnly\" type=\"s\" rw=\"1\" dev_func=\"dev_ManagementServer_Password\"/>"
           "<param name=\"When\" type=\"d\" rw=\"2\" dev_func=\"dev_ManagementServer_PeriodicInformTime\"/>"
           "<param name=\"Odd\" type=\"x\" rw=\"2\" dev_func=\"dev_DeviceInfo_ProvisioningCode\"/>"
           "<param name=\"Missing\" type=\"s\" rw=\"2\" dev_func=\"dev_not_in_the_library\"/>"
           "<obj name=\"T\" rw=\"2\" max=\"2\" obj_instance_func=\"dev_Host_inst\"><obj name=\"0\" rw=\"1\">"
           "<param name=\"Text\" type=\"s\" rw=\"2\" dev_func=\"dev_WANDevice_WANConnectionDevice_WANIPConnection_Name\"/>"
           "<param name=\"Blob\" type=\"B\" rw=\"2\" dev_func=\"dev_WANDevice_WANConnectionDevice_WANIPConnection_X_QV_ClientCertificate\"/>"
           "<param name=\"Flag\" type=\"b\" rw=\"2\" dev_func=\"dev_WANDevice_WANConnectionDevice_WANIPConnection_Enable\"/>"
           "<param name=\"Int\" type=\"i\" rw=\"2\" dev_func=\"dev_WANDevice_WANConnectionDevice_WANIPConnection_X_QV_VLANID\"/>"
           "<param name=\"Uint\" type=\"u\" rw=\"2\" dev_func=\"dev_WANDevice_WANConnectionDevice_WANIPConnection_MaxMTUSize\"/>" +
           nested + "</obj></obj></obj></TR069>";
}

class GeneralAccess : public ::testing::Test {
protected:
    void SetUp() override {
        // The tables all name dev_Host_inst as their instance function, so this single line serves
        // every level of nesting. It is written before the tree is loaded.
        devlib::write_state("defaults", "dev_Host_inst=1\n");
        ASSERT_EQ(0, devlib::load_tree(general_xml()));
    }
    static std::string p(const char *leaf) { return std::string(kBase) + leaf; }
    // What the device holds for a function at instance 1.
    static std::string stored(const char *func) {
        // The simulated device keeps a value in a file named after the function and the instance,
        // hence the .1 at the end. Parameters at the root have no such ending.
        return testsupport::read_file(devlib::state(std::string("values/") + func + ".1"));
    }
};

// For a refused value device is null and is not looked at; the test then checks that nothing was
// stored.
struct SetCase {
    const char *leaf;
    const char *value;
    int result;
    const char *device;  // the value the device received, for result 0
};

TEST_F(GeneralAccess, SetByTypeLetter) {
    // The longest text that is accepted. ResultCodes shows that 512 characters are refused.
    const std::string long511(511, 'v');
    // Booleans accept six exact lower-case spellings and reach the device as 1 or 0. Integers
    // accept digits, with a leading minus for Int; a plus sign, a blank or trailing text is
    // refused. An empty number counts as 0, but an empty boolean is an error. An unsigned value
    // beyond the range is not refused but held at the top: 4294967296 is stored as 4294967295.
    const SetCase cases[] = {
        {"Text", "hello", 0, "hello"},
        {"Text", "", 0, ""},
        {"Text", long511.c_str(), 0, long511.c_str()},
        {"Blob", "QUJD", 0, "QUJD"},
        {"Flag", "true", 0, "1"},
        {"Flag", "1", 0, "1"},
        {"Flag", "enable", 0, "1"},
        {"Flag", "false", 0, "0"},
        {"Flag", "0", 0, "0"},
        {"Flag", "disable", 0, "0"},
        {"Flag", "True", 9007, nullptr},
        {"Flag", "TRUE", 9007, nullptr},
        {"Flag", "Enable", 9007, nullptr},
        {"Flag", "yes", 9007, nullptr},
        {"Flag", "", 9007, nullptr},
        {"Int", "-5", 0, "-5"},
        {"Int", "", 0, "0"},
        {"Int", "2147483647", 0, "2147483647"},
        {"Int", "-2147483648", 0, "-2147483648"},
        {"Int", "5x", 9007, nullptr},
        {"Int", "+5", 9007, nullptr},
        {"Int", " 5", 9007, nullptr},
        {"Uint", "42", 0, "42"},
        {"Uint", "", 0, "0"},
        {"Uint", "4294967295", 0, "4294967295"},
        {"Uint", "4294967296", 0, "4294967295"},
        {"Uint", "-1", 9007, nullptr},
        {"Uint", "1.5", 9007, nullptr},
    };
    const struct {
        const char *leaf;
        const char *func;
    } funcs[] = {
        {"Text", "dev_WANDevice_WANConnectionDevice_WANIPConnection_Name"},
        {"Blob", "dev_WANDevice_WANConnectionDevice_WANIPConnection_X_QV_ClientCertificate"},
        {"Flag", "dev_WANDevice_WANConnectionDevice_WANIPConnection_Enable"},
        {"Int", "dev_WANDevice_WANConnectionDevice_WANIPConnection_X_QV_VLANID"},
        {"Uint", "dev_WANDevice_WANConnectionDevice_WANIPConnection_MaxMTUSize"},
    };
    for (const SetCase &c : cases) {
        SCOPED_TRACE(std::string(c.leaf) + "=" + c.value);
        const char *func = nullptr;
        // A leaf used in cases needs an entry in funcs as well, because func stays null otherwise
        // and is then joined into a file name.
        for (const auto &f : funcs)
            if (strcmp(f.leaf, c.leaf) == 0) func = f.func;
        // Removes what an earlier case stored. A refused value is recognised by the file still
        // being absent afterwards, and an accepted one cannot pass on an old value.
        testsupport::remove_file(devlib::state(std::string("values/") + func + ".1"));
        EXPECT_EQ(c.result, general_set_param_operate(p(c.leaf).c_str(), c.value));
        if (c.result == 0) {
            EXPECT_EQ(c.device, stored(func));
        } else {
            EXPECT_FALSE(testsupport::exists(devlib::state(std::string("values/") + func + ".1")));
        }
    }
}

TEST_F(GeneralAccess, SetDateTime) {
    EXPECT_EQ(0, general_set_param_operate("InternetGatewayDevice.When", "2024-03-01T08:15:02Z"));
    // When sits at the root and belongs to no instance, so its file name has no number at the end.
    EXPECT_EQ("2024-03-01T08:15:02Z",
              testsupport::read_file(devlib::state("values/dev_ManagementServer_PeriodicInformTime")));
    // A blank in place of the T is refused, and so is the empty text below, although an empty
    // number counts as 0.
    EXPECT_EQ(9007, general_set_param_operate("InternetGatewayDevice.When", "2024-03-01 08:15:02"));
    EXPECT_EQ(9007, general_set_param_operate("InternetGatewayDevice.When", ""));
}

TEST_F(GeneralAccess, ResultCodes) {
    const std::string v512(512, 'v');
    // Each path is tried with a set and then a get, and the two codes can differ: ReadOnly refuses
    // the set and reads with 0, WriteOnly does the reverse. A path that ends at an object and one
    // that goes through the template number 0 count as not existing. Five instance numbers in a
    // path are too many and give MSG_PARAM_INVALID, while the path with four is still looked up.
    const struct {
        const char *path;
        const char *value;
        int set;
        int get;
    } cases[] = {
        {nullptr, "x", MSG_NULL_POINTER, MSG_NULL_POINTER},
        {"InternetGatewayDevice.NoSuch", "x", MSG_PARAM_NOT_EXIST, MSG_PARAM_NOT_EXIST},
        {"InternetGatewayDevice.T.1.", "x", MSG_PARAM_NOT_EXIST, MSG_PARAM_NOT_EXIST},
        {"InternetGatewayDevice.T.0.Text", "x", MSG_PARAM_NOT_EXIST, MSG_PARAM_NOT_EXIST},
        {"InternetGatewayDevice.ReadOnly", "x", MSG_PARAM_NOT_WRITABLE, 0},
        {"InternetGatewayDevice.WriteOnly", "x", 0, MSG_PARAM_NOT_READABLE},
        {"InternetGatewayDevice.Odd", "x", 9006, 9006},
        {"InternetGatewayDevice.Missing", "x", -1, -1},
        {"InternetGatewayDevice.T.1.T.1.T.1.T.1.T.1.Deep", "x", MSG_PARAM_INVALID, MSG_PARAM_INVALID},
        {"InternetGatewayDevice.T.1.T.1.T.1.T.1.", "x", MSG_PARAM_NOT_EXIST, MSG_PARAM_NOT_EXIST},
        // Too long a value is refused before the path is looked up.
        {"InternetGatewayDevice.NoSuch", v512.c_str(), MSG_PARAM_INVALID, MSG_PARAM_NOT_EXIST},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path != nullptr ? c.path : "(null)");
        EXPECT_EQ(c.set, general_set_param_operate(c.path, c.value));
        // Marks the buffer so that a get which fails after writing into it is noticed; callers
        // keep their old contents on an error.
        char out[GENERAL_VALUE_SIZE] = "untouched";
        EXPECT_EQ(c.get, general_get_param_operate(c.path, out));
        if (c.get != 0) {
            EXPECT_STREQ("untouched", out);
        }
    }
    // The path is valid here, so the code comes from the missing value or the missing buffer
    // alone.
    EXPECT_EQ(MSG_NULL_VALUE, general_set_param_operate(p("Text").c_str(), nullptr));
    EXPECT_EQ(MSG_NULL_VALUE, general_get_param_operate(p("Text").c_str(), nullptr));
    EXPECT_EQ(MSG_NULL_VALUE, general_get_param_in_mib(p("Text").c_str(), nullptr));

    // A write-only parameter is refused without a device call.
    testsupport::clear_calls_log();
    char out[GENERAL_VALUE_SIZE];
    EXPECT_EQ(MSG_PARAM_NOT_READABLE, general_get_param_operate("InternetGatewayDevice.WriteOnly", out));
    EXPECT_EQ(std::string::npos, testsupport::calls_log().find("dev_ManagementServer_Password"));
}

TEST_F(GeneralAccess, DeviceResultsPassThrough) {
    const std::string set_result = "result/dev_WANDevice_WANConnectionDevice_WANIPConnection_X_QV_VLANID.set";
    // Positive and negative results come back as they are, without being mapped to a fault code.
    // The value 7 is valid for Int, so the call gets as far as the device.
    for (int r : {1, 2, 3, 13, -2, -1, 9}) {
        SCOPED_TRACE(r);
        devlib::write_state(set_result, std::to_string(r) + "\n");
        EXPECT_EQ(r, general_set_param_operate(p("Int").c_str(), "7"));
    }
    // The same holds for reading: the device's -1 is returned and the buffer keeps its contents.
    devlib::write_state("result/dev_WANDevice_WANConnectionDevice_WANIPConnection_Name.get", "-1\n");
    char out[GENERAL_VALUE_SIZE] = "untouched";
    EXPECT_EQ(-1, general_get_param_operate(p("Text").c_str(), out));
    EXPECT_STREQ("untouched", out);
}

TEST_F(GeneralAccess, GetFormatsByTypeLetter) {
    // The values go through a set and a get, so what comes back is the form the device holds:
    // enable returns as 1, and the number beyond the unsigned range returns as its upper limit.
    const struct {
        const char *leaf;
        const char *set;
        const char *got;
    } cases[] = {
        {"Text", "hello world", "hello world"},
        {"Blob", "QUJD", "QUJD"},
        {"Flag", "enable", "1"},
        {"Int", "-5", "-5"},
        {"Uint", "4294967296", "4294967295"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.leaf);
        ASSERT_EQ(0, general_set_param_operate(p(c.leaf).c_str(), c.set));
        char out[GENERAL_VALUE_SIZE] = "";
        EXPECT_EQ(0, general_get_param_operate(p(c.leaf).c_str(), out));
        EXPECT_STREQ(c.got, out);
    }
    // Written straight into the device state, without the closing Z, and expected back unchanged:
    // a get does not check or complete the date text.
    devlib::write_state("values/dev_ManagementServer_PeriodicInformTime", "2024-03-01T08:15:02");
    char out[GENERAL_VALUE_SIZE] = "";
    EXPECT_EQ(0, general_get_param_operate("InternetGatewayDevice.When", out));
    EXPECT_STREQ("2024-03-01T08:15:02", out);
    // A read-only parameter reads.
    devlib::write_state("values/dev_DeviceInfo_Manufacturer", "ZOL");
    EXPECT_EQ(0, general_get_param_operate("InternetGatewayDevice.ReadOnly", out));
    EXPECT_STREQ("ZOL", out);

    // 511 characters come back; 512 do not fit the answer.
    const std::string text_func = "values/dev_WANDevice_WANConnectionDevice_WANIPConnection_Name.1";
    devlib::write_state(text_func, std::string(511, 'a'));
    EXPECT_EQ(0, general_get_param_operate(p("Text").c_str(), out));
    EXPECT_EQ(std::string(511, 'a'), out);
    devlib::write_state(text_func, std::string(512, 'b'));
    // The buffer still holds the 511 characters of the read before, so the mark is set again for
    // the failing one.
    strcpy(out, "untouched");
    EXPECT_EQ(MSG_VALUE_TOO_LONG, general_get_param_operate(p("Text").c_str(), out));
    EXPECT_STREQ("untouched", out);
}

TEST_F(GeneralAccess, GetFromTheValueStore) {
    // These calls fill the value store directly and not the device. The boolean goes in through
    // the integer call, while the unsigned value has one of its own so that 4294967295 does not
    // turn negative.
    ASSERT_EQ(0, setParamValue_s(p("Text").c_str(), "stored text"));
    const int vlan = -46;
    ASSERT_EQ(0, setParamValue_i(p("Int").c_str(), &vlan));
    const int on = 1;
    ASSERT_EQ(0, setParamValue_i(p("Flag").c_str(), &on));
    const unsigned mtu = 4294967295u;
    ASSERT_EQ(0, setParamValue_u(p("Uint").c_str(), &mtu));

    const struct {
        std::string path;
        int result;
        const char *got;
    } cases[] = {
        {p("Text"), 0, "stored text"},
        {p("Int"), 0, "-46"},
        {p("Flag"), 0, "1"},
        {p("Uint"), 0, "4294967295"},
        {p("Blob"), 0, ""},  // nothing stored yet
        {"InternetGatewayDevice.WriteOnly", MSG_PARAM_NOT_READABLE, nullptr},
        {"InternetGatewayDevice.NoSuch", MSG_PARAM_NOT_EXIST, nullptr},
        {"InternetGatewayDevice.Odd", 9006, nullptr},
    };
    // Emptied after the store is filled, so an entry found after the loop could come just from the
    // reads in it.
    testsupport::clear_calls_log();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        char out[GENERAL_VALUE_SIZE] = "untouched";
        EXPECT_EQ(c.result, general_get_param_in_mib(c.path.c_str(), out));
        EXPECT_STREQ(c.got != nullptr ? c.got : "untouched", out);
    }
    EXPECT_EQ("", testsupport::calls_log());  // the device is not asked

    // The store takes a text of 600 characters. The limit applies on reading it back, where the
    // result is an error and not a shortened text.
    ASSERT_EQ(0, setParamValue_s(p("Text").c_str(), std::string(600, 'l').c_str()));
    char out[GENERAL_VALUE_SIZE] = "untouched";
    EXPECT_EQ(MSG_VALUE_TOO_LONG, general_get_param_in_mib(p("Text").c_str(), out));
    EXPECT_STREQ("untouched", out);
}

}  // namespace
