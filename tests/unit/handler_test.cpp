// The session handler driven through its message queues: the test plays the
// send and receive threads (and so the ACS), the handler thread is real.
#include <gtest/gtest.h>
#include <semaphore.h>
#include <string.h>
#include <time.h>

#include <string>

#include "cwmp/comm.h"
#include "cwmp/cpe_req_list.h"
#include "cwmp/event.h"
#include "cwmp/global_res.h"
#include "cwmp/handler.h"
#include "cwmp/httparser.h"
#include "cwmp/qbuf.h"
#include "cwmp/retry_interval.h"
#include "runtime/agent_conf.h"
#include "session_test_support.h"

namespace {

// Returned by sent for a post without a message. Real messages are HTTP text, so they cannot be
// mistaken for it.
const char kEnd[] = "<end>";

// Content-Length is computed from the body, so a test that cuts the result into pieces knows that
// the handler must wait for the rest.
std::string http200(const std::string &body) {
    return "HTTP/1.1 200 OK\r\nContent-Type: text/xml; charset=utf-8\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\n\r\n" + body;
}

std::string soap(const std::string &header, const std::string &body) {
    return http200(
        "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\" "
        "xmlns:cwmp=\"urn:dslforum-org:cwmp-1-0\"><SOAP-ENV:Header>" + header +
        "</SOAP-ENV:Header><SOAP-ENV:Body>" + body + "</SOAP-ENV:Body></SOAP-ENV:Envelope>");
}

// A complete envelope without an HTTP header, so that the same fault can be sent under a 200 and
// under a 500 status.
std::string fault_body(int code) {
    return "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\" "
           "xmlns:cwmp=\"urn:dslforum-org:cwmp-1-0\"><SOAP-ENV:Header><cwmp:ID>1</cwmp:ID>"
           "</SOAP-ENV:Header><SOAP-ENV:Body><SOAP-ENV:Fault><faultcode>Client</faultcode>"
           "<faultstring>CWMP fault</faultstring><detail><cwmp:Fault><FaultCode>" +
           std::to_string(code) +
           "</FaultCode><FaultString>x</FaultString></cwmp:Fault></detail></SOAP-ENV:Fault>"
           "</SOAP-ENV:Body></SOAP-ENV:Envelope>";
}

// A negative hold leaves the HoldRequests element out, which differs from sending 0: one says
// nothing, the other states that requests are not held.
std::string header(const std::string &id, int hold = -1) {
    std::string h = "<cwmp:ID SOAP-ENV:mustUnderstand=\"1\">" + id + "</cwmp:ID>";
    if (hold >= 0) h += "<cwmp:HoldRequests>" + std::to_string(hold) + "</cwmp:HoldRequests>";
    return h;
}

std::string inform_response(int hold = -1) {
    return soap(header("1", hold), "<cwmp:InformResponse><MaxEnvelopes>1</MaxEnvelopes></cwmp:InformResponse>");
}

// The ID in the header is the one the tests use for answers to the queued TransferComplete, which
// ties the fault to that request and not to the Inform.
std::string fault_to_transfer(int code) {
    return soap(header("transfercomplete"),
                "<SOAP-ENV:Fault><faultcode>Client</faultcode><faultstring>CWMP fault</faultstring>"
                "<detail><cwmp:Fault><FaultCode>" + std::to_string(code) +
                "</FaultCode><FaultString>x</FaultString></cwmp:Fault></detail></SOAP-ENV:Fault>");
}

const char kNoContent[] = "HTTP/1.1 204 No Content\r\nContent-Length: 0\r\n\r\n";
const char kDigestChallenge[] =
    "HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Digest realm=\"acs\", qop=\"auth\", "
    "nonce=\"0123456789abcdef\"\r\nContent-Length: 0\r\n\r\n";

// Each test acts as both network threads: start_session starts the handler, sent takes what it
// wants to send, and deliver hands it an answer. The calls have to alternate the way a real
// exchange does, and a session closes with expect_end or with the same two waits done by hand.
class Handler : public ::testing::Test {
protected:
    void SetUp() override {
        sessiontest::setup();
        sessiontest::fresh_qbuf_queues();
        snprintf(acs_ip, sizeof acs_ip, "127.0.0.1");
        snprintf(http_port, sizeof http_port, "7547");
        snprintf(acs_path, sizeof acs_path, "/acs");
        // The record is zeroed first, so the fields not filled in below are empty and not stack
        // contents. The name and password are what the digest test later finds in the request.
        agent_conf conf;
        memset(&conf, 0, sizeof conf);
        snprintf(conf.username, sizeof conf.username, "cpe");
        snprintf(conf.password, sizeof conf.password, "secret");
        set_agent_conf(&conf);
        // Starting from 0 means that the first request carries no Authorization header, which the
        // challenge test relies on.
        http_auth_type = 0;
        auth_retry_flag = 0;
        // The pending event gives the session something to report, and the tests later look at
        // whether it was cleared or kept.
        ASSERT_EQ(0, add_event("1 BOOT", ""));
    }

    // What init_comm does before every connection.
    void start_session() {
        // Queues and semaphores come before init_handler, because the handler works with them once
        // it runs. Starting every semaphore at 0 discards posts left by an earlier session, which
        // sent would otherwise take for new messages.
        ASSERT_EQ(0, buf_queue_reset());
        ASSERT_EQ(0, sem_init(&SEM_SEND, 0, 0));
        ASSERT_EQ(0, sem_init(&SEM_RECV, 0, 0));
        ASSERT_EQ(0, sem_init(&SEM_HANDLER_ABORT, 0, 0));
        ASSERT_EQ(0, init_handler());
    }

    // The next message the handler hands to the send thread, or kEnd for the
    // stop post that carries none.
    std::string sent() {
        // The limit turns a stuck handler into a failed comparison instead of a hanging test, as
        // the marker matches no expected message.
        if (!testsupport::sem_wait_ms(&SEM_SEND, 10000)) return "<timeout>";
        qbuf *b = buf_queue_get(&send_qbuf_head);
        if (b == nullptr) return kEnd;
        // The text is copied before the buffer returns to the empty queue, where it may be taken
        // and overwritten.
        std::string text = b->data;
        buf_queue_put(&empty_qbuf_head, b);
        return text;
    }

    void deliver(const std::string &text) {
        // Buffers come from the same pool that sent gives back to. An empty pool fails here and
        // not through a null pointer below.
        qbuf *b = buf_queue_get(&empty_qbuf_head);
        ASSERT_NE(nullptr, b);
        snprintf(b->data, QBUF_SIZE, "%s", text.c_str());
        // Queue first, post second: the semaphore announces a buffer that is already there. In the
        // other order the handler could wake to an empty queue.
        buf_queue_put(&recv_qbuf_head, b);
        sem_post(&SEM_RECV);
    }

    // The handler has let the connection go (and posted the final SEND).
    void expect_end() {
        // Both signals are needed: the send side gets a post without a message, and the abort
        // semaphore tells that the handler is done with the connection.
        EXPECT_EQ(kEnd, sent());
        EXPECT_TRUE(testsupport::sem_wait_ms(&SEM_HANDLER_ABORT, 10000));
    }

    static bool has(const std::string &text, const std::string &part) {
        return text.find(part) != std::string::npos;
    }
    static bool empty_post(const std::string &text) {
        // The header is matched without a blank after the colon, as the handler writes it. The
        // text after the first blank line must be empty too, so a body sent with a length of 0
        // would be noticed.
        return has(text, "Content-Length:0\r\n") && has(text, "\r\n\r\n") &&
               text.substr(text.find("\r\n\r\n") + 4).empty();
    }
    static std::string status() {
        std::string file = testsupport::path("/var/hgstatus");
        // A file not yet written reads as empty text, so a test can check that a status is absent
        // without failing on the missing file.
        return testsupport::exists(file) ? testsupport::read_file(file) : "";
    }
    static int occurrences(const std::string &text, const std::string &part) {
        int n = 0;
        // The search resumes one character after each hit, so overlapping matches count as well.
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
        return n;
    }
};

TEST_F(Handler, ResponseInPiecesIsParsedOnceAndEmptyBodyEndsTheSession) {
    start_session();
    std::string inform = sent();
    ASSERT_TRUE(has(inform, "<cwmp:Inform>")) << inform;
    EXPECT_TRUE(has(inform, "POST /acs HTTP/1.1\r\nHost:127.0.0.1:7547\r\n"));

    std::string answer = inform_response();
    // A third of the whole answer, header included, is used as a length within the body. The body
    // therefore arrives in two parts after the header.
    size_t third = answer.size() / 3;
    deliver(answer.substr(0, answer.find("\r\n\r\n") + 4));  // the header alone
    deliver(answer.substr(answer.find("\r\n\r\n") + 4, third));
    deliver(answer.substr(answer.find("\r\n\r\n") + 4 + third));
    EXPECT_TRUE(empty_post(sent()));
    deliver(kNoContent);
    expect_end();

    std::string log = startuptest::log_text();
    // Three pieces arrive and the first two fall short of the announced length, hence two notes.
    // The method name is logged once, when the third piece completes the text.
    EXPECT_EQ(2, occurrences(log, "Data is not full"));
    EXPECT_EQ(1, occurrences(log, "Method name : InformResponse"));
    EXPECT_TRUE(has(status(), "informstatus=10")) << status();
    EXPECT_EQ(1, testsupport::sem_count(&SEM_INFORM_STATUS));
    // The answered Inform has delivered its event, so nothing is left to report in a later
    // session.
    EXPECT_TRUE(evtest::events().empty());
    EXPECT_EQ(0, http_auth_type);
}

TEST_F(Handler, ChallengeRetriesAtOnceButRefusedCredentialsCountAsAFailure) {
    start_session();
    // No credentials are offered before the server asks for them.
    EXPECT_FALSE(has(sent(), "Authorization:"));
    deliver(kDigestChallenge);
    expect_end();
    // A first challenge is not a failure: the interval is 1 and the retry counter stays at 0,
    // although the connection is closed and a new session is needed.
    EXPECT_EQ(1, retry_interval);
    EXPECT_EQ(0, inform_retry);
    EXPECT_EQ(2, http_auth_type);  // the retry authenticates at once
    EXPECT_EQ(0, auth_retry_flag);
    EXPECT_FALSE(has(status(), "informstatus=9"));
    // The boot event is still pending, and the retry has added an event of its own.
    EXPECT_EQ((std::vector<std::string>{"1 BOOT||1", "M RETRY CONNECT||0"}), evtest::events());

    start_session();
    // The second session starts from the challenge stored by the first one, so its very first
    // request already carries the digest answer.
    std::string inform = sent();
    EXPECT_TRUE(has(inform, "Authorization: Digest username=\"cpe\", realm=\"acs\"")) << inform;
    EXPECT_TRUE(has(inform, "nc=00000001"));
    deliver(kDigestChallenge);
    expect_end();
    // The same challenge after an authenticated request means that the credentials were refused.
    // Now the failure counts, the wait lies between 3 and 9 instead of 1, and the type falls back
    // to 0, so the next session starts without credentials.
    EXPECT_EQ(1, inform_retry);
    EXPECT_GE(retry_interval, 3);
    EXPECT_LE(retry_interval, 9);
    EXPECT_EQ(0, http_auth_type);
    EXPECT_TRUE(has(status(), "informstatus=9")) << status();
}

TEST_F(Handler, ReceiveFailureEndsTheSessionWithARetry) {
    start_session();
    sent();
    // An empty message is how the receive side reports that nothing could be read.
    deliver("");
    expect_end();
    EXPECT_EQ(1, inform_retry);
    EXPECT_TRUE(has(status(), "informstatus=9"));
    EXPECT_EQ(1, testsupport::sem_count(&SEM_INFORM_STATUS));
    EXPECT_EQ((std::vector<std::string>{"1 BOOT||1", "M RETRY CONNECT||0"}), evtest::events());
}

TEST_F(Handler, AnInformLeftWithoutItsResponseIsRetried) {
    // Every case ends the session after the Inform. They differ in whether another attempt is
    // scheduled: with 3 retries before, a lost connection gives 4, while fault 8005 with 2 before
    // gives 0 and no new attempt.
    const struct {
        const char *name;
        int edition;
        int retries_before;  // inform_retry when the session starts
        std::string answer;  // empty: the connection is lost
        bool retried;
    } cases[] = {
        {"fault 8002 in a 200", 0, 0, http200(fault_body(8002)), true},
        {"fault 8002 in a 500", 0, 0,
         "HTTP/1.1 500 Internal Server Error\r\nContent-Type: text/xml\r\nContent-Length: " +
             std::to_string(fault_body(8002).size()) + "\r\n\r\n" + fault_body(8002),
         true},
        {"bytes that are not HTTP", 0, 0, "SSH-2.0-OpenSSH_9.2p1 Debian-2\r\n\r\n", true},
        {"an empty body", 0, 0, kNoContent, true},
        {"the connection lost", 0, 3, "", true},
        {"fault 8005 once its re-sends are used up", 0, 2, http200(fault_body(8005)), false},
        {"the connection lost in edition 5", 5, 0, "", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // SetUp runs once for the whole table, so each case has to clear the engine and add its
        // event again. Otherwise events from the case before would appear in the exact lists
        // below.
        evtest::reset_engine();
        ASSERT_EQ(0, add_event("1 BOOT", ""));
        U_ISP_NAME = c.edition;
        inform_retry = c.retries_before;
        start_session();
        ASSERT_TRUE(has(sent(), "<cwmp:Inform>"));
        deliver(c.answer);
        expect_end();  // at once: no empty POST after a refusal
        // Restored as soon as the session is over, since the edition is a global that the next
        // case would inherit.
        U_ISP_NAME = 0;
        EXPECT_TRUE(has(status(), "informstatus=9")) << status();
        if (c.retried) {
            EXPECT_EQ(c.retries_before + 1, inform_retry);
            EXPECT_EQ((std::vector<std::string>{"1 BOOT||1", "M RETRY CONNECT||0"}), evtest::events());
            // The post on SEM_INFORM is what asks for the next session. In the branch below it
            // must be missing, although the event is still pending.
            EXPECT_EQ(1, testsupport::sem_count(&SEM_INFORM));
        } else {
            EXPECT_EQ(0, inform_retry);
            EXPECT_EQ((std::vector<std::string>{"1 BOOT||1"}), evtest::events());
            EXPECT_EQ(0, testsupport::sem_count(&SEM_INFORM));
        }
    }
}

TEST_F(Handler, QueuedTransferCompleteFollowsTheRulesOfTheAcs) {
    struct exchange {
        std::string answer;     // what the ACS sends
        std::string expected;   // part of the CPE's next message, or kEnd
    };
    // A script is a list of answers, each with the message it must provoke. In the last case the
    // method response goes out alone, the 204 then releases the TransferComplete, and its response
    // leads to an empty POST, after which the server can still send another method.
    const struct {
        const char *name;
        std::vector<exchange> script;
        // Requests still queued at the end: 1 if the TransferComplete was never answered, 0 once
        // its response arrived.
        int left;
    } cases[] = {
        {"sent instead of the empty POST; a 204 leaves it queued, sent once",
         {{inform_response(), "<cwmp:TransferComplete>"}, {kNoContent, kEnd}},
         1},
        {"held while the ACS holds requests",
         {{inform_response(1), "Content-Length:0\r\n"}, {kNoContent, kEnd}},
         1},
        {"sent again after 8005, removed by its response",
         {{inform_response(), "<cwmp:TransferComplete>"},
          {fault_to_transfer(8005), "<cwmp:TransferComplete>"},
          {soap(header("transfercomplete"), "<cwmp:TransferCompleteResponse/>"), "Content-Length:0\r\n"},
          {kNoContent, kEnd}},
         0},
        {"a method response goes alone, the request once the ACS answered it, and the "
         "session goes on after the request's response",
         {{inform_response(1), "Content-Length:0\r\n"},
          {soap(header("7", 0), "<cwmp:SetVouchers/>"), "SetVouchers Method not supported"},
          {kNoContent, "<cwmp:TransferComplete>"},
          {soap(header("transfercomplete"), "<cwmp:TransferCompleteResponse/>"), "Content-Length:0\r\n"},
          {soap(header("8"), "<cwmp:SetVouchers/>"), "SetVouchers Method not supported"},
          {kNoContent, kEnd}},
         0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A case may leave its request queued. Without starting the list afresh, the next case
        // would begin with two and its count would be off.
        ASSERT_EQ(0, init_cpe_req_list());
        ASSERT_EQ(0, add_req("TransferComplete", sessiontest::tc_record("k", 0, "", 0, 0)));
        ASSERT_EQ(0, add_event("7 TRANSFER COMPLETE", "k"));
        start_session();
        ASSERT_TRUE(has(sent(), "<cwmp:Inform>"));
        int transfers = 0;
        for (const exchange &e : c.script) {
            if (!e.answer.empty()) deliver(e.answer);
            std::string next = sent();
            // Counted over the whole script, because a request sent too often could still match
            // each single expectation.
            transfers += has(next, "<cwmp:TransferComplete>") ? 1 : 0;
            EXPECT_TRUE(e.expected == kEnd ? next == kEnd : has(next, e.expected)) << next;
        }
        if (c.script.back().expected != kEnd) {
            deliver("");  // the connection drops
            expect_end();
        } else {
            // The loop has already taken the final post without a message, so only the abort
            // signal is left. Calling expect_end here would wait for a second one.
            EXPECT_TRUE(testsupport::sem_wait_ms(&SEM_HANDLER_ABORT, 10000));
        }
        EXPECT_EQ(c.left, count_req());
        // Two is reached only by the 8005 case, where the fault asks for one more sending.
        EXPECT_LE(transfers, 2);
    }
}

}  // namespace
