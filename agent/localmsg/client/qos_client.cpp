/*
 * Reads and writes uplink QoS settings in two ways. The switch and the mode travel as text through
 * the single-parameter call, while the queue, application and classification records travel as raw
 * blocks. All three records share one block type and one request size; the operation word at the
 * front tells the agent which record is meant and in which direction it goes.
 */
#include "localmsg/client/qos_client.h"

#include <stdio.h>
#include <string.h>

#include "localmsg/client/client_pairs.h"
#include "localmsg/client/raw_answer.h"
#include "localmsg/client/single_param.h"

namespace {

const char kQosEnable[] = "InternetGatewayDevice.X_DW-NET_UplinkQoS.Enable";
const char kQosMode[] = "InternetGatewayDevice.X_DW-NET_UplinkQoS.Mode";

// The operation word, then the record area.
struct QosBlock {
    // Even numbers read and odd ones write, as listed in kRecords.
    uint32_t operation;
    unsigned char record[QOS_CLASSIFICATION_SIZE];
};
// 4 + 6212 bytes: the area is sized for the largest record, and the assertion also rules out
// padding.
static_assert(sizeof(QosBlock) == 6216, "QoS operation block is 6216 bytes");

// The values index kRecords, so both must keep the same order.
enum QosRecord { kQueue, kApp, kClassification };

// Read operation, write operation and record size of each record.
const struct {
    uint32_t read_op;
    uint32_t write_op;
    size_t size;
} kRecords[] = {
    {0, 1, QOS_QUEUE_SIZE},
    {2, 3, QOS_APP_SIZE},
    {4, 5, QOS_CLASSIFICATION_SIZE},
};

int write_record(int caller_type, QosRecord which, const void *record) {
    if (record == nullptr) return -1;
    QosBlock block;
    // Clears the whole area because the full block is sent whatever the record: a 76-byte queue
    // leaves 6136 bytes behind it that would otherwise be stack contents.
    memset(&block, 0, sizeof block);
    block.operation = kRecords[which].write_op;
    memcpy(block.record, record, kRecords[which].size);
    return palomet::send_raw(caller_type, RAW_QOS_OPERATION, &block, sizeof block);
}

int read_record(int caller_type, QosRecord which, void *record) {
    if (record == nullptr) return -1;
    QosBlock block;
    memset(&block, 0, sizeof block);
    block.operation = kRecords[which].read_op;
    // The answer has no operation word, so the record is taken from its first byte. It is 6212
    // bytes long for every operation, of which only the record's own size is copied.
    return palomet::read_raw_record(caller_type, RAW_QOS_OPERATION, &block, sizeof block, record,
                                    kRecords[which].size);
}

}  // namespace

extern "C" int set_qos_enable(int caller_type, int enable) {
    char value[CLIENT_TEXT_SIZE];
    // The number is sent as it is, without a check for 0 or 1.
    snprintf(value, sizeof value, "%d", enable);
    return general_set_or_get_one_param(SINGLE_PARAM_WRITE, caller_type,
                                        const_cast<char *>(kQosEnable), value);
}

extern "C" int get_qos_enable(int caller_type, int *enable) {
    if (enable == nullptr) return -1;
    char value[CLIENT_TEXT_SIZE] = "";
    if (general_set_or_get_one_param(SINGLE_PARAM_READ, caller_type,
                                     const_cast<char *>(kQosEnable), value) != 0)
        return -1;
    *enable = palomet::decimal_value(value);
    return 0;
}

extern "C" int set_qos_mode(int caller_type, char *mode, int /*unused*/) {
    if (mode == nullptr) return -1;
    char value[CLIENT_TEXT_SIZE];
    // Gives the call a buffer of full CLIENT_TEXT_SIZE, however short the caller's string is.
    palomet::copy_out(value, sizeof value, mode);
    return general_set_or_get_one_param(SINGLE_PARAM_WRITE, caller_type,
                                        const_cast<char *>(kQosMode), value);
}

extern "C" int get_qos_mode(int caller_type, char *mode, int size) {
    // Refusing sizes below 1 here also keeps the later cast to size_t from producing a huge
    // length.
    if (mode == nullptr || size <= 0) return -1;
    char value[CLIENT_TEXT_SIZE] = "";
    if (general_set_or_get_one_param(SINGLE_PARAM_READ, caller_type,
                                     const_cast<char *>(kQosMode), value) != 0)
        return -1;
    palomet::copy_out(mode, static_cast<size_t>(size), value);
    return 0;
}

extern "C" int set_qos_queue(int caller_type, void *queue) {
    return write_record(caller_type, kQueue, queue);
}
extern "C" int get_qos_queue(int caller_type, void *queue) {
    return read_record(caller_type, kQueue, queue);
}
extern "C" int set_qos_app(int caller_type, void *app) {
    return write_record(caller_type, kApp, app);
}
extern "C" int get_qos_app(int caller_type, void *app) {
    return read_record(caller_type, kApp, app);
}
extern "C" int set_qos_classification(int caller_type, void *classification) {
    return write_record(caller_type, kClassification, classification);
}
extern "C" int get_qos_classification(int caller_type, void *classification) {
    return read_record(caller_type, kClassification, classification);
}
