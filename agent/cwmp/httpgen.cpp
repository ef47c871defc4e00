/*
 * Builds one POST request to the ACS in a single buffer of HTTP_MSG_BUF_SIZE bytes.
 * gen_http_message first writes the header with a blank Content-Length value, then serialises the
 * SOAP tree directly behind it, and last puts the measured body length into the blanks. Cookies
 * and authentication follow the session state in cookie_jar, cookie_form, http_auth_type and
 * acs_digest_info, while user name and password are read afresh from the agent settings. A failure
 * in any step makes gen_http_message return -1.
 */
#include "cwmp/httpgen.h"

#include <stdio.h>
#include <string.h>

#include <string>

#include "cwmp/auth.h"
#include "cwmp/qbuf.h"
#include "cwmp/soapgen.h"
#include "runtime/agent_conf.h"
#include "runtime/logger.h"
#include "runtime/utils.h"

extern "C" int U_ISP_NAME;

extern "C" {
// Counted up just before each Digest line is built, so the first request after a reset carries
// 00000001.
uint16_t acs_digest_nc = 0;
}

static_assert(HTTP_MSG_BUF_SIZE == QBUF_SIZE, "a request fills one message buffer");

namespace {

// The largest int, 2147483647, has ten digits, so revise_http_cnt_len can put in any body length
// without the message growing.
const char kLengthPlaceholder[] = "          ";  // ten blanks
const char kXmlDeclaration[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";

// Settings copy that does not outlive its use.
struct settings_copy {
    agent_conf conf;
    bool ok;
    // The last byte of each field used here is forced to NUL so that string calls stop inside the
    // field even if the settings fill it completely. ok is false when get_agent_conf returns
    // nonzero, and conf is then not to be relied on.
    settings_copy() {
        memset(&conf, 0, sizeof conf);
        ok = get_agent_conf(&conf) == 0;
        conf.username[sizeof conf.username - 1] = '\0';
        conf.password[sizeof conf.password - 1] = '\0';
        conf.url[sizeof conf.url - 1] = '\0';
    }
    ~settings_copy() { memset(&conf, 0, sizeof conf); }
};

// Appends text at *used within buf[size]; false when it does not fit.
bool put(char *buf, size_t size, size_t *used, const char *text) {
    size_t len = strlen(text);
    // The sum must stay below size because the NUL is copied too: with size 10 and 6 bytes used, 3
    // more characters fit and 4 do not.
    if (*used + len >= size) return false;
    memcpy(buf + *used, text, len + 1);
    *used += len;
    return true;
}

// Edition 907 names the host in the Host line, unless the URL itself gave a
// bracketed address (then the host text belongs to an earlier URL).
bool use_host_text() {
    if (U_ISP_NAME != 907 || acs_ip_buffer[0] == '\0') return false;
    settings_copy s;
    // When the settings cannot be read there is no URL to check, and the host text is used.
    return !(s.ok && strchr(s.conf.url, '[') != nullptr);
}

// Serialises every child of root behind buf[*used]; 0, or the fault code
// that replaces the message (9001 writer failure, 9004 no room).
int serialise_children(mxml_node_t *root, char *buf, size_t size, size_t *used) {
    for (mxml_node_t *n = mxmlGetFirstChild(root); n != nullptr; n = mxmlGetNextSibling(n)) {
        size_t room = size - *used;
        int len = mxmlSaveString(n, buf + *used, static_cast<int>(room), MXML_NO_CALLBACK);
        if (len < 0) return 9001;
        // mxmlSaveString returns the length the whole node needs even if it wrote less, so a
        // result equal to room already means the terminator had no place. Cutting at *used keeps
        // just the nodes that were complete.
        if (static_cast<size_t>(len) >= room) {
            LOG("handler", 1, "SOAP message of %d bytes does not fit the send buffer\n", len);
            buf[*used] = '\0';
            return 9004;
        }
        *used += static_cast<size_t>(len);
    }
    return 0;
}

}  // namespace

// With cookie_form 1 this writes a Cookie2 line and then bare pairs, so a=1 and b=2 end as
// "Cookie: a=1;b=2". Any other form puts $Version first and adds $Path, $Domain and $Port where
// they are set. The first entry with an empty name ends the list, so a gap in the jar would hide
// the entries behind it.
extern "C" int gen_cookie_info(char *buf, size_t size) {
    std::string text;
    if (cookie_form == 1) {
        text = "Cookie2: $Version=\"1\"\r\nCookie: ";
        for (int i = 0; i < MAX_COOKIE_NUM && cookie_jar[i].name[0] != '\0'; ++i) {
            if (i > 0) text += ";";
            text += cookie_jar[i].name;
            text += "=";
            text += cookie_jar[i].value;
        }
    } else {
        char version[32];
        snprintf(version, sizeof version, "Cookie: $Version=\"%u\"", cookie_version);
        text = version;
        LOG("handler", 4, "Send Set-Cookie2!\n");
        for (int i = 0; i < MAX_COOKIE_NUM && cookie_jar[i].name[0] != '\0'; ++i) {
            const cookie_entry &e = cookie_jar[i];
            text += std::string(";") + e.name + "=" + e.value;
            if (e.path[0] != '\0') text += std::string(";$Path=") + e.path;
            if (e.domain[0] != '\0') text += std::string(";$Domain=") + e.domain;
            if (e.port[0] != '\0') text += std::string(";$Port=") + e.port;
        }
    }
    if (text.size() >= size) return -1;
    memcpy(buf, text.c_str(), text.size() + 1);
    return static_cast<int>(text.size());
}

// Type 1 builds a Basic line and type 2 answers the challenge held in acs_digest_info. Any other
// type returns -1, which is why gen_http_header tests for 0 before calling.
extern "C" int gen_auth_header(char *buf, size_t size) {
    if (http_auth_type == 1) {
        settings_copy s;
        if (!s.ok) return -1;
        char line[BASIC_AUTH_LINE_SIZE];
        int rc = get_basic_auth_info(line, s.conf.username, s.conf.password);
        if (rc == 0 && strcpy_s(buf, line, size) != 0) rc = -1;
        memset(line, 0, sizeof line);
        return rc;
    }
    if (http_auth_type == 2) {
        digest_auth_info &d = acs_digest_info;
        strcpy_s(d.nc, "00000000", sizeof d.nc);
        settings_copy s;
        if (!s.ok) return -1;
        if (strcpy_s(d.username, s.conf.username, sizeof d.username) != 0) {
            LOG("auth", 1, "ACS user name longer than %zu characters, refused\n",
                sizeof d.username - 1);
            d.username[0] = '\0';
            return -1;
        }
        if (strcpy_s(d.password, s.conf.password, sizeof d.password) != 0) {
            LOG("auth", 1, "ACS password longer than %zu characters, refused\n",
                sizeof d.password - 1);
            memset(d.password, 0, sizeof d.password);
            return -1;
        }
        // Counting starts after user name and password were accepted, so a refused request uses up
        // no count. The digest covers nc, so the field must be set before get_digest_auth_info
        // runs; the tenth request sends 0000000a.
        ++acs_digest_nc;
        snprintf(d.nc, sizeof d.nc, "%08x", static_cast<unsigned>(acs_digest_nc));
        char line[DIGEST_AUTH_LINE_SIZE];
        get_digest_auth_info(&d, line);
        int rc = strcpy_s(buf, line, size) == 0 ? 0 : -1;
        memset(line, 0, sizeof line);
        return rc;
    }
    return -1;
}

// The returned length is also the offset where gen_http_body starts. The SOAPAction, cookie and
// Authorization lines are left open: whatever follows writes the line end first, and the final
// double CRLF closes the last line and adds the blank one.
extern "C" int gen_http_header(char *buf) {
    const size_t size = HTTP_MSG_BUF_SIZE;
    size_t used = 0;
    char line[512];
    buf[0] = '\0';

    acs_path[sizeof acs_path - 1] = '\0';
    acs_ip[sizeof acs_ip - 1] = '\0';
    http_port[sizeof http_port - 1] = '\0';
    acs_ip_buffer[sizeof acs_ip_buffer - 1] = '\0';

    snprintf(line, sizeof line, "%s %s %s\r\n", "POST", acs_path, "HTTP/1.1");
    if (!put(buf, size, &used, line)) return -1;
    // A colon in acs_ip marks an IPv6 address, which needs brackets to keep its colons apart from
    // the port: ::1 with port 7547 gives Host:[::1]:7547.
    if (strchr(acs_ip, ':') == nullptr)
        snprintf(line, sizeof line, "Host:%s:%s\r\n", acs_ip, http_port);
    else if (use_host_text())
        snprintf(line, sizeof line, "Host:%s:%s\r\n", acs_ip_buffer, http_port);
    else
        snprintf(line, sizeof line, "Host:[%s]:%s\r\n", acs_ip, http_port);
    if (!put(buf, size, &used, line)) return -1;
    if (!put(buf, size, &used, "User-Agent:TR069_AGENT/1.0\r\n")) return -1;
    if (!put(buf, size, &used, "Content-Length:") ||
        !put(buf, size, &used, kLengthPlaceholder) || !put(buf, size, &used, "\r\n"))
        return -1;
    if (!put(buf, size, &used, "Connection:keep-alive\r\n")) return -1;
    if (!put(buf, size, &used, "Content-Type:text/xml; charset=utf-8\r\n")) return -1;
    if (!put(buf, size, &used, "SOAPAction:")) return -1;

    if (cookie_flag == 1) {
        if (!put(buf, size, &used, "\r\n")) return -1;
        int n = gen_cookie_info(buf + used, size - used);
        if (n < 0) return -1;
        used += static_cast<size_t>(n);
    }
    if (http_auth_type != 0) {
        if (!put(buf, size, &used, "\r\n")) return -1;
        if (gen_auth_header(buf + used, size - used) != 0) {
            buf[0] = '\0';
            return -1;
        }
        // gen_auth_header returns 0 on success and not a length, so the line is measured here.
        used += strlen(buf + used);
    }
    if (!put(buf, size, &used, "\r\n\r\n")) return -1;
    return static_cast<int>(used);
}

// Past the header_len check root is deleted on every path and xmlroot is cleared, so the caller
// must not use the tree again. The result is the body length, 0 for an empty POST when root is
// null or has no envelope, or -1 when not even a fault could be written.
extern "C" int gen_http_body(char *buf, mxml_node_t *root, int header_len) {
    if (header_len < 0 || static_cast<size_t>(header_len) >= HTTP_MSG_BUF_SIZE) return -1;
    char *out = buf + header_len;
    const size_t room = HTTP_MSG_BUF_SIZE - static_cast<size_t>(header_len);

    if (root == nullptr ||
        mxmlFindElement(root, root, "SOAP-ENV:Envelope", nullptr, nullptr, MXML_DESCEND) ==
            nullptr) {
        if (root != nullptr) mxmlDelete(root);
        xmlroot = nullptr;
        out[0] = '\0';
        return 0;
    }

    size_t used = 0;
    int fault = serialise_children(root, out, room, &used);
    mxmlDelete(root);
    xmlroot = nullptr;
    if (fault == 0) return static_cast<int>(used);

    // The message cannot go out as built: tell the ACS with a fault instead.
    out[0] = '\0';
    mxml_node_t *doc = gen_xml_header();
    if (doc == nullptr) return -1;
    used = 0;
    int rc = -1;
    // serialise_children writes only what lies below the document node, so the XML declaration is
    // put in separately. Writing restarts at used 0 and replaces whatever part of the first
    // message was there.
    if (gen_soap_fault_frame(doc, "", fault) != nullptr && put(out, room, &used, kXmlDeclaration) &&
        serialise_children(doc, out, room, &used) == 0)
        rc = static_cast<int>(used);
    mxmlDelete(doc);
    xmlroot = nullptr;
    if (rc < 0) out[0] = '\0';
    return rc;
}

// With body_len 512 the digits take three of the ten blanks and the rest of the message moves left
// by seven bytes. Offsets taken earlier, such as header_len, no longer hold afterwards.
extern "C" int revise_http_cnt_len(char *buf, int body_len) {
    // The place holder is the value of the Content-Length line, never a text
    // that came from elsewhere.
    char *line = strstr(buf, "\r\nContent-Length:          ");
    if (line == nullptr) {
        LOG("handler", 1, "revise_http_cnt_len: Can't find the             place of content-length\n");
        return -1;
    }
    char *place = line + strlen("\r\nContent-Length:");
    char digits[16];
    int n = snprintf(digits, sizeof digits, "%d", body_len);
    memcpy(place, digits, static_cast<size_t>(n));
    char *rest = place + strlen(kLengthPlaceholder);
    // Source and target overlap, hence memmove; the extra byte carries the terminator along.
    memmove(place + n, rest, strlen(rest) + 1);
    return 0;
}

extern "C" int gen_http_message(mxml_node_t *root, char *buf) {
    int header_len = gen_http_header(buf);
    if (header_len < 0) return -1;
    int body_len = gen_http_body(buf, root, header_len);
    if (body_len < 0) return -1;
    if (revise_http_cnt_len(buf, body_len) != 0) return -1;
    // Measured again because filling in the length has shortened the message, so header_len plus
    // body_len would be too large.
    return static_cast<int>(strlen(buf));
}
