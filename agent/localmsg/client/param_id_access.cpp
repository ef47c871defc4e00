/*
 * Turns lists of numeric voice parameter ids into path names and hands them to the client's
 * name/value calls. The list calls collect the paths through names_of_ids, so one id without a
 * path stops the whole request before anything is sent. The flag-driven calls check their pointers
 * first and then pick reading or writing. The factory-reset entry point shares no data with the
 * rest.
 */
#include "localmsg/client/param_id_access.h"

#include <string.h>

#include "localmsg/client/agent_status.h"
#include "localmsg/client/client_pairs.h"
#include "localmsg/client/param_id_table.h"
#include "localmsg/client/single_param.h"
#include "localmsg/client/wan_service_api.h"

namespace {

// Sender number passed with kinds 0 and 2; the call for kind 1 takes no sender.
const int kConfigManagerSender = 40;

// Every id's path into p, in order; the first failing id's code.
int names_of_ids(const uint32_t ids[], int count, palomet::Pairs &p) {
    for (int i = 0; i < count; ++i) {
        char name[TR069_PARAM_NAME_SIZE];
        int rc = getParamNameByID(ids[i], name, sizeof name);
        if (rc != 0) return rc;
        if (p.add(name) != 0) return MSG_PARAM_INVALID;
    }
    return 0;
}

}  // namespace

extern "C" int generalSetParamValuesToTr069(int caller_type, uint32_t ids[], char *values[],
                                            int count) {
    if (ids == nullptr || values == nullptr || count < 1 || count > TR069_MAX_PARAM_NUM)
        return MSG_PARAM_INVALID;
    palomet::Pairs p;
    int rc = names_of_ids(ids, count, p);
    if (rc != 0) return rc;
    return setParamValues_toTr069(caller_type, p.name_list, values, count);
}

extern "C" int generalGetParamValuesToTr069(int caller_type, uint32_t ids[], char *values[],
                                            int count) {
    // Unlike the write call, this lets a count of 0 through: the loops then do nothing and the get
    // call is made without names.
    if (ids == nullptr || values == nullptr || count < 0 || count > TR069_MAX_PARAM_NUM)
        return MSG_PARAM_INVALID;
    palomet::Pairs p;
    int rc = names_of_ids(ids, count, p);
    if (rc != 0) return rc;
    // A reply value may have 515 characters and the caller's buffers hold
    // 512 bytes: read into our own slots, which keep the caller's text where
    // no reply arrives.
    for (int i = 0; i < count; ++i) {
        // Leaves before the request is made, with the caller's buffers still unchanged.
        if (values[i] == nullptr) return MSG_NULL_VALUE;
        palomet::copy_out(p.values[i], CLIENT_TEXT_SIZE, values[i]);
    }
    rc = getParamVaules_fromTr069(caller_type, p.name_list, p.value_list, count);
    // Runs even when rc is a failure. The slots were loaded from the caller's text above, so an
    // entry without a reply gets its own text back.
    for (int i = 0; i < count; ++i) palomet::copy_out(values[i], CLIENT_TEXT_SIZE, p.values[i]);
    return rc;
}

extern "C" int gerenal_tr069_operate(int flag, int caller_type, uint32_t id, char *value) {
    if (value == nullptr) return MSG_PARAM_INVALID;
    char path[TR069_PARAM_NAME_SIZE];
    int rc = getParamNameByID(id, path, sizeof path);
    if (rc != 0) return rc;
    return general_set_or_get_one_param(flag, caller_type, path, value);
}

extern "C" int gerenal_tr069_operate_params(int flag, int caller_type, uint32_t ids[],
                                            char *values[], int count) {
    if (ids == nullptr || values == nullptr || count < 1 || count > TR069_MAX_PARAM_NUM)
        return MSG_PARAM_INVALID;
    // Gives a null entry the same code for both directions; the get call on its own would return
    // MSG_NULL_VALUE.
    for (int i = 0; i < count; ++i)
        if (values[i] == nullptr) return MSG_PARAM_INVALID;
    if (flag != 0) return generalSetParamValuesToTr069(caller_type, ids, values, count);
    return generalGetParamValuesToTr069(caller_type, ids, values, count);
}

extern "C" int tr069_module_factory_reset_by_cm(int kind) {
    // The configuration manager only starts the reset; it has no use for the
    // agent's answer.
    switch (kind) {
    case 0:
        client_local_factory_reset(kConfigManagerSender);
        break;
    case 1:
        client_rqds_factory_reset();
        break;
    case 2:
        client_local_factory_reset_all(kConfigManagerSender);
        break;
    // An unknown kind starts nothing and still returns 0.
    default:
        break;
    }
    return 0;
}
