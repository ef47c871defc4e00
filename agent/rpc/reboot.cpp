/*
 * Takes a Reboot request in two halves: process_reboot_info records the command key and a flag,
 * saves the store and queues the restart, and process_reboot turns its result into a response or a
 * fault. The key is parsed before anything is stored, so a request without CommandKey leaves the
 * value store as it was.
 */
#include "rpc/reboot.h"

#include <string.h>
#include <unistd.h>

#include "cwmp/soapgen.h"
#include "datamodel/mib_operation.h"
#include "datamodel/mib_save_xml.h"
#include "rpc/cpe_task_list.h"
#include "runtime/agent_conf.h"
#include "runtime/logger.h"
#include "runtime/utils.h"

namespace {

const char kMod[] = "handler";
const char kCommandKeyPath[] = "InternetGatewayDevice.X_ZOL_AGENT.X_ZOL_COM_command_key";
const char kFlagRebootPath[] = "InternetGatewayDevice.X_ZOL_AGENT.X_ZOL_COM_flag_reboot";

}  // namespace

extern "C" int get_reboot_command_key(mxml_node_t *method, char *out) {
    mxml_node_t *key = mxmlFindElement(method, method, "CommandKey", nullptr, nullptr,
                                       MXML_DESCEND_FIRST);
    if (key == nullptr) {
        LOG(kMod, 1, "Reboot request has no CommandKey\n");
        return -1;
    }
    const char *text = mxmlGetOpaque(key);
    strcpy_s(out, text != nullptr ? text : "", REBOOT_COMMAND_KEY_SIZE);
    return 0;
}

extern "C" int gen_reboot_resp(void) {
    return gen_soap_frame("RebootResponse") != nullptr ? 0 : -1;
}

extern "C" int process_reboot_info(mxml_node_t *method) {
    char key[REBOOT_COMMAND_KEY_SIZE];
    if (get_reboot_command_key(method, key) != 0) return -1;
    agent_conf conf;
    // Nothing from conf is used; the read has to succeed before anything is stored, and a failure
    // becomes fault 9002.
    if (get_agent_conf(&conf) != 0) return -1;
    memset(&conf, 0, sizeof conf);  // it holds the ACS password

    unsigned int one = 1;
    // The flag is not written when the key could not be stored. Either failure is logged and the
    // reboot still goes ahead.
    if (setParamValue_s(kCommandKeyPath, key) != 0 || setParamValue_u(kFlagRebootPath, &one) != 0)
        LOG(kMod, 1, "Can't store the reboot command key and flag\n");
    // The reboot may not pass through the agent's stop handler, which would
    // otherwise be the one to save them.
    if (save_cpe_mib_xml() != 0) LOG(kMod, 1, "Can't save the reboot command key and flag\n");

    sleep(1);
    // A reboot that is already queued also gives 0, so a repeated request gets a normal response.
    if (add_task_list("dev_reboot", nullptr) != 0) {
        LOG(kMod, 1, "Add dev_reboot task to task list failed\n");
        return -1;
    }
    return 0;
}

extern "C" int process_reboot(mxml_node_t *method) {
    if (process_reboot_info(method) == 0) return gen_reboot_resp();
    return gen_soap_fault_frame(xmlroot, "Reboot", 9002) != nullptr ? 0 : -1;
}
