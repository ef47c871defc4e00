#include "cwmp/handler.h"

#include <errno.h>
#include <semaphore.h>
#include <string.h>
#include <unistd.h>

#include <vector>

#include "cwmp/comm.h"
#include "cwmp/cpe_req_list.h"
#include "cwmp/httparser.h"
#include "cwmp/httpgen.h"
#include "cwmp/inform.h"
#include "cwmp/qbuf.h"
#include "cwmp/remote_manage_status.h"
#include "cwmp/retry_interval.h"
#include "cwmp/session_neighbours.h"
#include "cwmp/session_sems.h"
#include "cwmp/soapgen.h"
#include "cwmp/soaparser.h"
#include "cwmp/tr069_param_change.h"
#include "device/boot_version_control.h"
#include "runtime/detached_thread.h"
#include "runtime/logger.h"
#include "runtime/sync_and_mutex.h"

unsigned ACS_MAX_ENVELOPES = 1;
int inform_resp_flag = 0;
int auth_retry_flag = 0;
unsigned cpe_env_num = 0;
pthread_t p_handler;

namespace {

const char kMod[] = "handler";
const int kEdition5 = 5;
const int kNoEventArray = 1001;
const int kBufferTries = 3;

// The buffer whose text is being parsed, kept while a message arrives in
// pieces, and the parser's result for it.
qbuf *held = nullptr;
int held_result = -1;

// Requests put into a message of this session: each goes out once per
// session, so an ACS that answers it with an empty body cannot make the
// handler send it for ever.
std::vector<const cpe_req_node *> sent_requests;

// Whether the last request went out with an Authorization line: a 401 to it
// means the credentials were refused.
bool last_request_authorised = false;

// Whether this session has decided on its retry itself (queued it, or must
// not have one); otherwise an end without an InformResponse queues it.
bool retry_decided = false;

void wait_sem(sem_t *sem) {
    while (sem_wait(sem) != 0 && errno == EINTR) {
    }
}

// A failed attempt: the next session follows after the retry interval.
void retry_later(void) {
    post_retry();
    retry_decided = true;
}

void release(qbuf *b) {
    if (b != nullptr) buf_queue_put(&empty_qbuf_head, b);
}

void release_held(void) {
    release(held);
    held = nullptr;
    held_result = -1;
}

bool was_sent(const cpe_req_node *node) {
    for (const cpe_req_node *s : sent_requests)
        if (s == node) return true;
    return false;
}

cpe_req_node *next_unsent(cpe_req_node *from) {
    for (cpe_req_node *n = from; n != &cpe_req_list_head; n = n->next)
        if (!was_sent(n)) return n;
    return nullptr;
}

void reset_session_state(void) {
    hold_req_val = 0;
    ACS_MAX_ENVELOPES = 1;
    inform_resp_flag = 0;
    cpe_env_num = 0;
    cookie_flag = 0;
    acs_digest_nc = 0;
    chunked_flag = 0;
    held = nullptr;
    held_result = -1;
    memset(cookie_jar, 0, sizeof cookie_jar);
    // Tasks of an earlier session that did not run are dropped.
    init_task_list();
    sent_requests.clear();
    last_request_authorised = false;
    retry_decided = false;
}

// Appends the next piece of a message to the held text; false when the whole
// would not fit one message buffer.
bool join_piece(qbuf *piece) {
    size_t have = strlen(held->data);
    size_t add = strlen(piece->data);
    if (have + add > QBUF_SIZE - 1) return false;
    memcpy(held->data + have, piece->data, add + 1);
    return true;
}

}  // namespace

extern "C" int count_unsent_requests(void) {
    int n = 0;
    for (cpe_req_node *r = next_unsent(cpe_req_list_head.next); r != nullptr;
         r = next_unsent(r->next))
        ++n;
    return n;
}

extern "C" void allow_request_resend(cpe_req_node *node) {
    for (size_t i = 0; i < sent_requests.size(); ++i) {
        if (sent_requests[i] == node) {
            sent_requests.erase(sent_requests.begin() + static_cast<long>(i));
            return;
        }
    }
}

extern "C" void inform_resends_used_up(void) { retry_decided = true; }

// Posted at most up to 1, so that outcomes of sessions nobody asked about do
// not pile up for the next forced-Inform request.
extern "C" void inform_exchange_ended(void) {
    int value = 0;
    if (sem_getvalue(&SEM_INFORM_STATUS, &value) == 0 && value > 0) return;
    sem_post(&SEM_INFORM_STATUS);
}

extern "C" int init_handler(void) {
    static const detached_texts texts = {"pthread_attr_init failed .\n", "pthread_attr_setdetachstate Failed.\n",
                                         "pthread_create(p_handler) failed, show cause: ? %s.\n"};
    if (START_DETACHED(kMod, 1, &texts, handle_recv_data, nullptr, &p_handler) != 0) return -1;
    LOG(kMod, 3, "Init handler successful\n");
    return 0;
}

extern "C" int trigger_inform(void) {
    if (gen_xml_header() == nullptr) return -1;
    lock_msgserver_tr069_mutex();
    int rc = init_inform();
    unlock_msgserver_tr069_mutex();
    if (rc != 0) {
        flush_changed_param_list();
        if (xmlroot != nullptr) {
            mxmlDelete(xmlroot);
            xmlroot = nullptr;
        }
        return U_ISP_NAME == kEdition5 && rc == kNoEventArray ? kNoEventArray : -1;
    }
    save_send_data();
    return 0;
}

extern "C" void save_send_data(void) {
    qbuf *b = nullptr;
    for (int i = 0; i < kBufferTries; ++i) {
        b = buf_queue_get(&empty_qbuf_head);
        if (b != nullptr) break;
        LOG(kMod, 1, "empty buffer is NULL\n");
        sleep(1);
    }
    if (b == nullptr) {
        if (xmlroot != nullptr) mxmlDelete(xmlroot);
        xmlroot = nullptr;
        LOG(kMod, 1, "Can't get empty buffer\n");
        handle_termination();
    }
    last_request_authorised = http_auth_type != 0;
    if (gen_http_message(xmlroot, b->data) < 0) {
        if (xmlroot != nullptr) mxmlDelete(xmlroot);
        xmlroot = nullptr;
        LOG(kMod, 1, "savd send data error\n");
        release(b);
        handle_termination();
    }
    cpe_env_num = 0;
    buf_queue_put(&send_qbuf_head, b);
    LOG(kMod, 4, "Insert send_qbuf successful \n");
}

// One message per call: the CPE never has two HTTP requests outstanding, so
// requests that do not fit wait for the ACS's answer to this one.
extern "C" void handle_hold_req(int n) {
    if (cpe_env_num == 0) {
        if (xmlroot != nullptr) mxmlDelete(xmlroot);
        xmlroot = nullptr;
        if (gen_xml_header() == nullptr) {
            LOG(kMod, 1, "Generate xml root failed\n");
            handle_termination();
        }
    }
    for (cpe_req_node *node = next_unsent(cpe_req_list_head.next);
         node != nullptr && cpe_env_num < ACS_MAX_ENVELOPES && n > 0;
         node = next_unsent(node->next)) {
        if (insert_request(node, xmlroot) != 0) {
            LOG(kMod, 1, "Insert request to xml failed\n");
            handle_termination();
        }
        sent_requests.push_back(node);
        ++cpe_env_num;
        --n;
    }
    save_send_data();
    sem_post(&SEM_SEND);
    LOG(kMod, 4, "Post SEM_SEND to send thread\n");
}

extern "C" void handle_head_method(void) {
    if (gen_xml_header() == nullptr) handle_termination();
    cpe_env_num = 0;
    LOG(kMod, 4, "Procrss soap head\n");
    process_soap_head(p[0].head);
    LOG(kMod, 4, "Process method\n");
    lock_msgserver_tr069_mutex();
    int rc = process_method(p[0].method);
    unlock_msgserver_tr069_mutex();
    if (rc == -1) {
        LOG(kMod, 1, "Process method error\n");
        LOG(kMod, 4, "Now delete the xmltop\n");
        mxmlDelete(xmltop);
        xmltop = nullptr;
        handle_termination();
    }
    LOG(kMod, 4, "Process data package end, NOW start check cpe request list\n");
    int n = count_unsent_requests();
    LOG(kMod, 4, "Hold request number = %d\n", n);
    if (n >= 1 && hold_req_val == 0 && inform_resp_flag == 1) {
        handle_hold_req(n);
    } else {
        save_send_data();
        sem_post(&SEM_SEND);
        LOG(kMod, 4, "Post SEM_SEND to send thread\n");
    }
}

extern "C" void handle_termination(void) {
    if (inform_resp_flag == 0 && auth_retry_flag == 0) {
        informFailedEventHandle();
        write_hgstatus_inform(9, 1);
        inform_exchange_ended();
        // An Inform left without its response fails the session: the events
        // stay queued for the retry.
        if (!retry_decided) retry_later();
    }
    LOG(kMod, 4, "Start exec task\n");
    exec_task();
    LOG(kMod, 4, "Exec task successful\n");
    buf_queue_display(&empty_qbuf_head);
    buf_queue_display(&send_qbuf_head);
    buf_queue_display(&recv_qbuf_head);

    // Everything this thread owns is settled before the connection is let
    // go: the next session may start as soon as the send thread gives the
    // slot back.
    release_held();
    if (xmltop != nullptr) mxmlDelete(xmltop);
    xmltop = nullptr;
    if (xmlroot != nullptr) mxmlDelete(xmlroot);
    xmlroot = nullptr;
    if (auth_retry_flag == 1)
        auth_retry_flag = 0;  // the retry session authenticates at once
    else
        http_auth_type = 0;

    comm_stop();
    LOG(kMod, 4, "Post signal SIG_ABORT to p_send p_recv\n");
    sem_post(&SEM_SEND);
    sem_post(&SEM_HANDLER_ABORT);
    LOG(kMod, 3, "Handler thread will closed\n");
    pthread_exit(nullptr);
}

extern "C" void *handle_recv_data(void *) {
    reset_session_state();

    LOG(kMod, 3, "Send Indorm \n");
    int rc = trigger_inform();
    if (U_ISP_NAME == kEdition5) {
        if (rc != 0) {
            LOG(kMod, 1, "Trigger Inform Failed\n");
            if (rc == -1)
                retry_later();
            else
                retry_decided = true;  // no event array: no retry
            handle_termination();
        }
    } else if (rc == -1) {
        LOG(kMod, 1, "Trigger Inform Failed\n");
        retry_later();
        handle_termination();
    }
    sem_post(&SEM_SEND);

    for (;;) {
        LOG(kMod, 4, "WAITTING SEM_RECV ........\n");
        wait_sem(&SEM_RECV);
        qbuf *b = buf_queue_get(&recv_qbuf_head);
        if (b == nullptr) {
            LOG(kMod, 1, "Recv buffer is NULL\n");
            handle_termination();
        }
        if (b->data[0] == '\0') {
            LOG(kMod, 1, "Need to retry\n");
            release(b);
            release_held();
            if (U_ISP_NAME == kEdition5)
                retry_decided = true;  // this edition does not retry a lost connection
            else
                retry_later();
            handle_termination();
        }
        if (held != nullptr && held_result == HTTP_RES_INCOMPLETE) {
            bool joined = join_piece(b);
            release(b);
            if (!joined) {
                LOG(kMod, 1, "HTTP message larger than the receive buffer\n");
                handle_termination();
            }
        } else {
            release_held();
            held = b;
        }

        LOG(kMod, 4, "Start Parse http header\n");
        held_result = parse_http_header(held->data);
        switch (held_result) {
            case HTTP_RES_OK:
                if (chunked_flag == 1 && dechunk_http_body(held->data) != 0) {
                    LOG(kMod, 1, "HTTP CHUNK PARSER ERROR\n");
                    handle_termination();
                }
                if (get_head_method(held->data) != 0) {
                    LOG(kMod, 1, "get_head_method: can't get memory avliable");
                    handle_termination();
                }
                release_held();
                LOG(kMod, 4, "Release buf successful\n");
                handle_head_method();
                LOG(kMod, 4, "Now delete the xmltop\n");
                mxmlDelete(xmltop);
                xmltop = nullptr;
                break;
            case HTTP_RES_AUTH:
                LOG(kMod, 3, "NEED AUTH\n");
                release_held();
                if (last_request_authorised) {
                    // The credentials were refused: a failed attempt, so that
                    // a wrong password does not retry every second for ever.
                    retry_later();
                } else {
                    post_auth_retry();
                    auth_retry_flag = 1;
                    LOG(kMod, 4, "POST SEM INFORM \n");
                }
                handle_termination();
            case HTTP_RES_EMPTY: {
                LOG(kMod, 4, "HTTP data is NULL\n");
                release_held();
                int n = count_unsent_requests();
                LOG(kMod, 4, "Hold request number = %d\n", n);
                if (n >= 1 && hold_req_val == 0 && inform_resp_flag == 1) {
                    handle_hold_req(n);
                    break;
                }
                http_auth_type = 0;
                handle_termination();
            }
            case HTTP_RES_INCOMPLETE:
                LOG(kMod, 4, "Data is not full\n");
                break;
            case HTTP_RES_ERROR:
                LOG(kMod, 1, "HTTP PARSER ERROR\n");
                handle_termination();
            default:
                handle_termination();
        }
    }
    return nullptr;
}
