#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "cwmp/auth.h"
#include "cwmp/httpgen.h"
#include "cwmp/httparser.h"
#include "cwmp/soapgen.h"
#include "runtime/agent_conf.h"
#include "soap_validate.h"

extern "C" int U_ISP_NAME;

namespace {

const char kEmptyPost[] =
    "POST /acs HTTP/1.1\r\nHost:192.0.2.10:7547\r\nUser-Agent:TR069_AGENT/1.0\r\n"
    "Content-Length:0\r\nConnection:keep-alive\r\nContent-Type:text/xml; charset=utf-8\r\n"
    "SOAPAction:\r\n\r\n";

class HttpRequest : public ::testing::Test {
protected:
    void SetUp() override {
        buf.assign(HTTP_MSG_BUF_SIZE, '\0');
        strcpy(acs_ip, "192.0.2.10");
        strcpy(http_port, "7547");
        strcpy(acs_path, "/acs");
        acs_ip_buffer[0] = '\0';
        U_ISP_NAME = 0;
        memset(cookie_jar, 0, sizeof cookie_jar);
        cookie_flag = 0;
        cookie_form = 0;
        cookie_version = 0;
        http_auth_type = 0;
        acs_digest_nc = 0;
        have_soap_head = 0;
        header_id_val[0] = '\0';
        set_credentials("cpe", "secret");
    }
    void TearDown() override {
        if (xmlroot != nullptr) mxmlDelete(xmlroot);
        xmlroot = nullptr;
    }

    static void set_credentials(const std::string &user, const std::string &pass) {
        agent_conf c;
        memset(&c, 0, sizeof c);
        strcpy(c.url, "http://192.0.2.10:7547/acs");
        strcpy(c.username, user.c_str());
        strcpy(c.password, pass.c_str());
        set_agent_conf(&c);
    }

    // The empty POST as it goes out now.
    std::string empty_post() {
        gen_xml_header();
        int n = gen_http_message(xmlroot, buf.data());
        EXPECT_EQ(n, static_cast<int>(strlen(buf.data())));
        return std::string(buf.data());
    }

    static void take_cookie(const std::string &header) {
        std::string r = "HTTP/1.1 200 OK\r\n" + header + "\r\nContent-Length: 0\r\n\r\n";
        ASSERT_EQ(parse_http_header(r.c_str()), 3) << header;
    }

    static std::string header_of(const std::string &msg) { return msg.substr(0, msg.find("\r\n\r\n") + 4); }
    static std::string body_of(const std::string &msg) { return msg.substr(msg.find("\r\n\r\n") + 4); }

    std::vector<char> buf;
};

TEST_F(HttpRequest, EmptyPostExactBytes) {
    EXPECT_EQ(empty_post(), kEmptyPost);
    EXPECT_EQ(xmlroot, nullptr);

    // No document at all gives the same request.
    EXPECT_EQ(gen_http_message(nullptr, buf.data()), static_cast<int>(strlen(kEmptyPost)));
    EXPECT_STREQ(buf.data(), kEmptyPost);
}

TEST_F(HttpRequest, HostLine) {
    const struct {
        int edition;
        const char *ip, *port, *host_text, *url, *expected;
    } cases[] = {
        {0, "2001:db8::1", "443", "", "https://[2001:db8::1]/acs", "Host:[2001:db8::1]:443\r\n"},
        {0, "192.0.2.10", "80", "acs.example", "http://acs.example/acs", "Host:192.0.2.10:80\r\n"},
        {907, "2001:db8::1", "443", "acs.example", "https://acs.example/acs", "Host:acs.example:443\r\n"},
        {907, "2001:db8::1", "443", "old.example", "https://[2001:db8::1]/acs", "Host:[2001:db8::1]:443\r\n"},
        {907, "2001:db8::1", "443", "", "https://[2001:db8::1]/acs", "Host:[2001:db8::1]:443\r\n"},
        {907, "192.0.2.10", "7547", "acs.example", "http://acs.example:7547/acs", "Host:192.0.2.10:7547\r\n"},
    };
    for (const auto &c : cases) {
        U_ISP_NAME = c.edition;
        strcpy(acs_ip, c.ip);
        strcpy(http_port, c.port);
        strcpy(acs_ip_buffer, c.host_text);
        agent_conf conf;
        memset(&conf, 0, sizeof conf);
        strcpy(conf.url, c.url);
        set_agent_conf(&conf);
        ASSERT_GT(gen_http_header(buf.data()), 0);
        EXPECT_NE(strstr(buf.data(), c.expected), nullptr) << c.edition << " " << c.ip << "\n" << buf.data();
    }
}

TEST_F(HttpRequest, CookieForms) {
    take_cookie("Set-Cookie: JSESSIONID=abc; Path=/");
    std::string msg = empty_post();
    EXPECT_EQ(msg, std::string(kEmptyPost, strlen(kEmptyPost) - 4) +
                       "\r\nCookie2: $Version=\"1\"\r\nCookie: JSESSIONID=abc\r\n\r\n");

    take_cookie("Set-Cookie: lb=7");
    EXPECT_NE(empty_post().find("\r\nCookie: JSESSIONID=abc;lb=7\r\n\r\n"), std::string::npos);

    memset(cookie_jar, 0, sizeof cookie_jar);
    take_cookie("Set-Cookie2: sid=42; Version=1; Path=/acs");
    take_cookie("Set-Cookie2: t=1; Domain=.example; Port=\"80\"");
    msg = empty_post();
    EXPECT_NE(msg.find("SOAPAction:\r\nCookie: $Version=\"1\";sid=42;$Path=/acs;t=1;$Domain=.example;$Port=\"80\"\r\n\r\n"),
              std::string::npos)
        << msg;
    EXPECT_EQ(msg.find("Cookie2:"), std::string::npos);
}

TEST_F(HttpRequest, BasicAuthorizationAfterCookies) {
    take_cookie("Set-Cookie: a=1");
    http_auth_type = 1;
    set_credentials("Aladdin", "open sesame");
    EXPECT_EQ(empty_post(), std::string(kEmptyPost, strlen(kEmptyPost) - 4) +
                                "\r\nCookie2: $Version=\"1\"\r\nCookie: a=1"
                                "\r\nAuthorization: Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==\r\n\r\n");
}

TEST_F(HttpRequest, DigestNonceCountPerSession) {
    std::string challenge =
        "HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Digest realm=\"acs\", nonce=\"4f2a\", "
        "qop=\"auth\"\r\n\r\n";
    ASSERT_EQ(parse_http_header(challenge.c_str()), 1);
    const std::string cnonce = acs_digest_info.cnonce;

    auto authorization = [&]() {
        std::string msg = empty_post();
        size_t at = msg.find("\r\nAuthorization: Digest ");
        EXPECT_NE(at, std::string::npos) << msg;
        return msg.substr(at + 2, msg.find("\r\n", at + 2) - at - 2);
    };
    auto expected_response = [&](const char *nc) {
        char ha1[33], resp[33];
        calc_digest_ha1("", "cpe", "acs", "secret", "4f2a", cnonce.c_str(), ha1);
        calc_digest_response(ha1, "4f2a", nc, cnonce.c_str(), "auth", "POST", "/acs", nullptr, resp);
        return std::string(resp);
    };

    std::string first = authorization();
    EXPECT_EQ(first, "Authorization: Digest username=\"cpe\", realm=\"acs\", qop=\"auth\", uri=\"/acs\", "
                     "nonce=\"4f2a\", nc=00000001, cnonce=\"" + cnonce + "\", response=\"" +
                         expected_response("00000001") + "\"");
    std::string second = authorization();
    EXPECT_NE(second.find("nc=00000002"), std::string::npos);
    EXPECT_NE(second.find(expected_response("00000002")), std::string::npos);
    EXPECT_EQ(second.find("secret"), std::string::npos);

    acs_digest_nc = 0;  // what every session's start does
    EXPECT_NE(authorization().find("nc=00000001"), std::string::npos);

    acs_digest_nc = 9;
    EXPECT_NE(authorization().find("nc=0000000a"), std::string::npos);
}

TEST_F(HttpRequest, OverlongCredentialsFailTheHeaderAndKeepTheDocument) {
    http_auth_type = 2;
    const struct {
        std::string user, pass;
        int rc;
    } cases[] = {
        {std::string(75, 'u'), std::string(47, 'p'), 0},
        {std::string(76, 'u'), "p", -1},
        {"u", std::string(48, 'p'), -1},
    };
    for (const auto &c : cases) {
        set_credentials(c.user, c.pass);
        mxml_node_t *doc = gen_xml_header();
        gen_soap_frame("RebootResponse");
        int n = gen_http_message(doc, buf.data());
        if (c.rc == 0) {
            EXPECT_GT(n, 0);
            EXPECT_EQ(xmlroot, nullptr);
        } else {
            EXPECT_EQ(n, -1) << c.user.size() << "/" << c.pass.size();
            EXPECT_EQ(xmlroot, doc);  // left to the caller
            mxmlDelete(doc);
            xmlroot = nullptr;
        }
    }

    http_auth_type = 1;  // Basic: joined credentials beyond 93 characters
    set_credentials(std::string(60, 'u'), std::string(40, 'p'));
    EXPECT_EQ(gen_http_header(buf.data()), -1);
}

TEST_F(HttpRequest, BodyLengthAndEnvelopes) {
    have_soap_head = 1;
    strcpy(header_id_val, "1234");
    gen_xml_header();
    ASSERT_NE(gen_soap_frame("RebootResponse"), nullptr);
    ASSERT_NE(gen_soap_frame("FactoryResetResponse"), nullptr);
    int n = gen_http_message(xmlroot, buf.data());
    std::string msg(buf.data());
    ASSERT_EQ(n, static_cast<int>(msg.size()));
    EXPECT_EQ(xmlroot, nullptr);

    std::string body = body_of(msg);
    EXPECT_NE(header_of(msg).find("\r\nContent-Length:" + std::to_string(body.size()) + "\r\n"),
              std::string::npos)
        << header_of(msg);
    EXPECT_EQ(body.find("<?xml"), std::string::npos);
    EXPECT_EQ(body.back(), '\n');
    size_t second = body.find("<SOAP-ENV:Envelope", 1);
    ASSERT_NE(second, std::string::npos);
    EXPECT_CWMP_VALID(body.substr(0, second));
    EXPECT_CWMP_VALID(body.substr(second));
    EXPECT_NE(body.find("<cwmp:ID\nSOAP-ENV:mustUnderstand=\"1\">1234</cwmp:ID>"), std::string::npos);
}

TEST_F(HttpRequest, BodyTooLargeBecomesFault9004) {
    // Find the size of the message with an empty filler, then fill the buffer
    // exactly, then by one character more.
    auto build = [](size_t filler) {
        gen_xml_header();
        mxml_node_t *m = gen_soap_frame("GetParameterValuesResponse");
        mxml_node_t *list = mxmlNewElement(m, "ParameterList");
        mxmlElementSetAttr(list, "SOAP-ENC:arrayType", "cwmp:ParameterValueStruct[1]");
        mxml_node_t *pv = mxmlNewElement(list, "ParameterValueStruct");
        mxmlNewOpaque(mxmlNewElement(pv, "Name"), "InternetGatewayDevice.DeviceInfo.Description");
        mxml_node_t *v = mxmlNewElement(pv, "Value");
        mxmlElementSetAttr(v, "xsi:type", "xsd:string");
        mxmlNewOpaque(v, filler > 0 ? std::string(filler, 'x').c_str() : "x");
        return xmlroot;
    };
    int header_len = gen_http_header(buf.data());
    ASSERT_GT(header_len, 0);
    char *probe = mxmlSaveAllocString(mxmlGetFirstChild(build(1)), MXML_NO_CALLBACK);
    const size_t base = strlen(probe);  // with a one-character value
    free(probe);
    mxmlDelete(xmlroot);
    const size_t room = HTTP_MSG_BUF_SIZE - static_cast<size_t>(header_len) - 1;

    int n = gen_http_message(build(1 + room - base), buf.data());
    ASSERT_GT(n, 0);
    std::string body = body_of(buf.data());
    EXPECT_EQ(body.size(), room);
    EXPECT_NE(body.find("GetParameterValuesResponse"), std::string::npos);

    n = gen_http_message(build(2 + room - base), buf.data());
    ASSERT_GT(n, 0);
    EXPECT_EQ(xmlroot, nullptr);
    std::string msg(buf.data());
    body = body_of(msg);
    EXPECT_EQ(body.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?><SOAP-ENV:Envelope", 0), 0u) << body.substr(0, 80);
    EXPECT_NE(body.find("<FaultCode>9004</FaultCode><FaultString>Resources exceeded</FaultString>"),
              std::string::npos)
        << body;
    EXPECT_NE(msg.find("Content-Length:" + std::to_string(body.size()) + "\r\n"), std::string::npos);
    EXPECT_CWMP_VALID(body);
}

TEST_F(HttpRequest, ContentLengthPlaceholderMissing) {
    char text[] = "POST / HTTP/1.1\r\nContent-Length:0\r\n\r\n";
    EXPECT_EQ(revise_http_cnt_len(text, 5), -1);
    EXPECT_STREQ(text, "POST / HTTP/1.1\r\nContent-Length:0\r\n\r\n");
}

}  // namespace
