/*
 * Checks sender and slot number locally, then exchanges port-mapping rules with the agent as raw
 * blocks. Each request starts with the slot as a 32-bit word in native byte order; only a set adds
 * the rule after it. A refused argument gives -1 without any message being sent.
 */
#include "localmsg/client/portmapping_client.h"

#include <stdio.h>
#include <string.h>

#include "localmsg/client/raw_answer.h"

namespace {

// Valid slots are 0 to 11.
const int kSlots = 12;

// The sender and the slot as the agent's port-mapping handler expects them.
bool caller_and_slot_ok(int caller_type, int index) {
    if (caller_type != TR069_SENDER_WEB && caller_type != TR069_SENDER_OMCI) {
        printf(" caller is %d, not web or omci  gui \n", caller_type);
        return false;
    }
    if (index < 0 || index >= kSlots) {
        printf(" portmapping index is invalid \n");
        return false;
    }
    return true;
}

}  // namespace

extern "C" int remote_set_portmapping(int caller_type, int index,
                                      MAS_PORT_MAPPING_INFO *portmapping_para) {
    if (!caller_and_slot_ok(caller_type, index)) return -1;
    if (portmapping_para == nullptr) {
        printf(" portmapping_para is NULL \n");
        return -1;
    }
    // 4 bytes of slot plus the 160-byte rule, 164 in all, built as a byte array so that no padding
    // can come between them.
    unsigned char block[sizeof(uint32_t) + sizeof(MAS_PORT_MAPPING_INFO)];
    uint32_t slot = static_cast<uint32_t>(index);
    memcpy(block, &slot, sizeof slot);
    memcpy(block + sizeof slot, portmapping_para, sizeof(MAS_PORT_MAPPING_INFO));
    return palomet::send_raw(caller_type, RAW_SET_PORTMAPPING, block, sizeof block);
}

extern "C" int remote_get_portmapping(int caller_type, int index, MAS_PORT_MAPPING_INFO *out) {
    if (!caller_and_slot_ok(caller_type, index)) return -1;
    if (out == nullptr) return -1;
    uint32_t slot = static_cast<uint32_t>(index);
    // The answer carries the rule alone, without the slot word in front.
    return palomet::read_raw_record(caller_type, RAW_GET_PORTMAPPING, &slot, sizeof slot, out,
                                    sizeof *out);
}

extern "C" int remote_del_portmapping(int caller_type, int index) {
    if (!caller_and_slot_ok(caller_type, index)) return -1;
    uint32_t slot = static_cast<uint32_t>(index);
    // The result is dropped, so a failed send also ends in 0.
    palomet::send_raw(caller_type, RAW_DEL_PORTMAPPING, &slot, sizeof slot);
    return 0;
}
