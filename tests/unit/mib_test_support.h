// Shared by the value-store tests: a small definition tree and a clean store.
#pragma once
#include <gtest/gtest.h>
#include <string.h>

#include <string>

#include "datamodel/TRF_param.h"
#include "datamodel/mib_operation.h"
#include "datamodel/mib_save_xml.h"
#include "devlib_support.h"
#include "runtime/global_res.h"
#include "runtime/logger.h"
#include "runtime/utils.h"
#include "test_support.h"

namespace mibtest {

// Only what the tests need: no table is listed through the device library.
inline const char *definition_xml() {
    return R"(<?xml version="1.0" encoding="UTF-8"?>
<TR069>
    <devlib>
        <lib name="/qvrom/lib/libsarnic.so"/>
    </devlib>
    <obj name="InternetGatewayDevice" rw="0">
        <param name="DeviceSummary" type="s" rw="0" dev_func="dev_DeviceSummary"/>
        <obj name="DeviceInfo" rw="0">
            <param name="Manufacturer" type="s" rw="0" dev_func="dev_DeviceInfo_Manufacturer"/>
            <param name="ProvisioningCode" type="s" rw="2" dev_func="dev_DeviceInfo_ProvisioningCode" noti="2"/>
        </obj>
        <obj name="ManagementServer" rw="0">
            <param name="URL" type="s" rw="2" dev_func="dev_ManagementServer_URL"/>
            <param name="Username" type="s" rw="2" dev_func="dev_ManagementServer_Username"/>
            <param name="PeriodicInformEnable" type="b" rw="2" dev_func="dev_ManagementServer_PeriodicInformEnable"/>
            <param name="PeriodicInformInterval" type="u" rw="2" dev_func="dev_ManagementServer_PeriodicInformInterval"/>
        </obj>
        <obj name="FAP" rw="0">
            <obj name="ApplicationPlatform" rw="0">
                <obj name="Capabilities" rw="0">
                    <param name="SubscribeToNotificationsOfSMSSentToApplicationSupport" type="b" rw="0" dev_func="dev_FAP_SMS_Support"/>
                </obj>
            </obj>
        </obj>
        <obj name="WANDevice" rw="1" max="2">
            <obj name="0" rw="0">
                <param name="WANConnectionNumberOfEntries" type="u" rw="0" dev_func="dev_WANDevice_WANConnectionNumberOfEntries"/>
            </obj>
        </obj>
    </obj>
</TR069>
)";
}

// Writes the definition file into the gateway root and loads it once per
// process.
inline void load_definitions() { ASSERT_EQ(0, devlib::load_param_xml(definition_xml())); }

// An empty store named as after a load, unmarked, with the real file
// operations.
inline void reset_store() {
    freeObjTree(&cpe_mib_root_node);
    strcpy_s(cpe_mib_root_node.name, "InternetGatewayDevice", sizeof cpe_mib_root_node.name);
    tr069mib_saved(0);
    mib_save_hooks = mib_save_default_ops;
}

// A parameter of the definitions whose name does not fit the store.
const char *const kLongNamePath =
    "InternetGatewayDevice.FAP.ApplicationPlatform.Capabilities.SubscribeToNotificationsOfSMSSentToApplicationSupport";

// What f wrote to the log.
template <class F>
std::string logged(F f) {
    log_out_mode = 0;
    testing::internal::CaptureStderr();
    f();
    return testing::internal::GetCapturedStderr();
}

inline std::string value_of(const char *path) {
    ParamNode *p = paramNode_search(path);
    if (p == nullptr) return "<none>";
    return p->ex_value != nullptr ? p->ex_value : p->value;
}

}  // namespace mibtest
