// The local message protocol between the agent and the gateway's other
// processes: the queues and the semaphore, the record every message travels
// in, and the numbers both ends agree on. Everything here is seen by client
// processes built against it, so the layout never changes.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include "msg_result.h"

#ifdef __cplusplus
extern "C" {
#endif

// System V keys are ftok(TR069_IPC_PATH, id), on the gateway root's "/etc".
#define TR069_IPC_PATH "/etc"
#define TR069_REQ_QUEUE_ID 254
#define TR069_RSP_QUEUE_ID 253
#define TR069_SYNC_SEM_ID 20140210

#define TR069_QUEUE_MODE 0560
#define TR069_QUEUE_BYTES 163840  // 20 whole messages
#define TR069_SEM_MODE 0666

// Every message is sent with this System V length (the alarm with the shorter
// one); the length counts the bytes after mtype.
#define TR069_MSG_LEN 8024
#define TR069_ALARM_MSG_LEN 8020

#define TR069_MTEXT_SIZE 8000
#define TR069_MAX_PARAM_NUM 11
#define TR069_PARAM_NAME_SIZE 200   // at most 199 characters
#define TR069_PARAM_VALUE_SIZE 516  // at most 515 characters
#define TR069_RAW_BLOCK_MAX 7996

typedef struct msg_param_entry {
    char paramName[TR069_PARAM_NAME_SIZE];
    char paramValue[TR069_PARAM_VALUE_SIZE];
} msg_param_entry;

// The raw-block form of the payload.
typedef struct tr069_raw_msg_block {
    uint32_t blockType;
    unsigned char blockData[TR069_RAW_BLOCK_MAX];
} tr069_raw_msg_block;

// Offsets in the comments count from the start of the record on the gateway
// (a 4-byte mtype); on a 64-bit build mtype takes 8 bytes and everything
// after it moves by 4.
typedef struct tr069_msgbuf {
    long mtype;         // 0: request: sender id; reply: the sender's reply type
    int32_t msgclass;   // 4
    int32_t cmd;        // 8
    int32_t reserved;   // 12: copied back unchanged
    int32_t result;     // 16: reply only
    int32_t num;        // 20: name/value pairs
    int32_t req_id;     // 24: 0 in notifications
    union {             // 28
        char mtext[TR069_MTEXT_SIZE];
        msg_param_entry params[TR069_MAX_PARAM_NUM];
        tr069_raw_msg_block block;
    };
} tr069_msgbuf;

// Payload offset (after mtype) of a field.
#define TR069_MSG_OFFSET(field) (offsetof(tr069_msgbuf, field) - offsetof(tr069_msgbuf, msgclass))

#ifdef __cplusplus
#define TR069_MSG_ASSERT static_assert
#else
#define TR069_MSG_ASSERT _Static_assert
#endif
TR069_MSG_ASSERT(sizeof(msg_param_entry) == 716, "a name/value pair is 716 bytes");
TR069_MSG_ASSERT(offsetof(tr069_msgbuf, msgclass) == sizeof(long), "payload follows mtype");
TR069_MSG_ASSERT(sizeof(tr069_msgbuf) == sizeof(long) + TR069_MSG_LEN, "type word + 8024");
TR069_MSG_ASSERT(TR069_MSG_OFFSET(cmd) == 4, "cmd");
TR069_MSG_ASSERT(TR069_MSG_OFFSET(result) == 12, "result");
TR069_MSG_ASSERT(TR069_MSG_OFFSET(num) == 16, "num");
TR069_MSG_ASSERT(TR069_MSG_OFFSET(req_id) == 20, "req_id");
TR069_MSG_ASSERT(TR069_MSG_OFFSET(mtext) == 24, "mtext");
TR069_MSG_ASSERT(TR069_MSG_OFFSET(block.blockData) == 28, "raw block data");
#if defined(__SIZEOF_POINTER__) && __SIZEOF_POINTER__ == 4
TR069_MSG_ASSERT(sizeof(tr069_msgbuf) == 8028, "tr069_msgbuf on the 32-bit gateway");
#endif

// Message classes.
enum tr069_msg_class {
    MSG_CLASS_READ = 0,
    MSG_CLASS_WRITE = 1,
    MSG_CLASS_VALUES_CHANGED = 2,
    MSG_CLASS_ALARM = 3,
    MSG_CLASS_CHANGED_VALUE_NOTIFY = 4,
    MSG_CLASS_LOGGER_SET = 5,
    MSG_CLASS_RAW_BLOCK_NOTIFY = 7,
    MSG_CLASS_FORCE_INFORM = 8,
    MSG_CLASS_SET_RAW_BLOCK = 9,
    MSG_CLASS_GET_RAW_BLOCK = 10,
    MSG_CLASS_FIRST_BOOT = 11,
};

// Commands of classes 0 and 1.
enum tr069_msg_cmd {
    CMD_OPT_CPESET = 10,
    CMD_OPT_DEVICE_REGISTER = 14,
    CMD_OPT_LOCAL_FACTORY_RESET = 22,
    CMD_OPT_PRIVATE_PARAM_SET = 23,
    CMD_OPT_CPEGET = 24,
    CMD_OPT_PRIVATE_PARAM_GET = 25,
    CMD_OPT_LOCAL_RQDS_FACTORY_RESET = 26,
    CMD_OPT_OMCI_NOTIFY_TR069_CONFIG = 29,
};

// Sender ids with a role of their own.
enum tr069_msg_sender {
    TR069_SENDER_CLI = 2,
    TR069_SENDER_WEB = 4,
    TR069_SENDER_OMCI = 20,
    TR069_SENDER_CLIENT_NOTIFY = 28,
    TR069_SENDER_CLIENT_LOGGER = 30,
};

// Raw-block types.
enum tr069_raw_type {
    RAW_NOTIFY_WANSERVICE_CHANGE = 1000,
    RAW_NOTIFY_DUMP_WAN_MAP = 1001,
    RAW_NOTIFY_DUMP_WANSERVICE = 1002,
    RAW_NOTIFY_WAN_MULTICAST_VLAN_CHANGE = 1003,
    RAW_NOTIFY_IPV6_ENABLE_CHANGE = 1004,
    RAW_SET_WANSERVICE_UPDATE = 1100,
    RAW_GET_ALL_WANSERVICE = 1102,
    RAW_SET_WAN_EXTEND_INFO = 1103,
    RAW_GET_WAN_INDEX_BY_NAME = 1104,
    RAW_GET_ALL_WANSERVICE_MIB = 1105,
    RAW_SET_DEL_ALL_WAN_DATAMODEL = 1108,
    RAW_SET_LOCAL_FACTORY_RESET_ALL = 1201,
    RAW_GET_PORTMAPPING = 1300,
    RAW_SET_PORTMAPPING = 1301,
    RAW_DEL_PORTMAPPING = 1302,
    RAW_QOS_OPERATION = 1400,
    RAW_SET_ACL = 1500,
    RAW_SET_DMZ = 1501,
    RAW_SET_FORWARDING = 1517,
    RAW_SET_TRANSMIT_WAN = 1520,
    RAW_SET_DDNS = 1523,
    RAW_SET_DDNS_DEFAULT = 1524,
    RAW_DEL_VEIP_WAN = 1530,
    RAW_DEL_ALL_VEIP_WAN = 1540,
    RAW_SET_LAN_ACS_ENABLE = 20160918,
    RAW_SET_IPV6_INFO = 20161027,
};

// What a raw-block call takes: the data is copied into the message.
typedef struct TR069_RAW_BLOCK {
    uint32_t blockType;
    void *pBlockData;  // may be null when blockLen is 0
    uint32_t blockLen;  // at most TR069_RAW_BLOCK_MAX
} TR069_RAW_BLOCK;
#if defined(__SIZEOF_POINTER__) && __SIZEOF_POINTER__ == 4
TR069_MSG_ASSERT(sizeof(TR069_RAW_BLOCK) == 12, "TR069_RAW_BLOCK on the 32-bit gateway");
#endif

// The class-3 alarm: these 12 bytes stand over req_id and the first 8 bytes
// of mtext.
typedef struct tr069_alarm_record {
    uint32_t private_AlarmCode;  // 1 to 5
    uint32_t alarmStatus;        // 1 raised, 3 cleared
    uint32_t reserved;
} tr069_alarm_record;
TR069_MSG_ASSERT(sizeof(tr069_alarm_record) == 12, "alarm record is 12 bytes");

#ifdef __cplusplus
}
#endif
