// Shared by the event-list and value-change tests: clean lists, snapshots of
// them, and a small definition tree with notification attributes and the WAN
// and LAN tables the vendor reports walk.
#pragma once
#include <gtest/gtest.h>
#include <semaphore.h>
#include <string.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "cwmp/event.h"
#include "cwmp/session_sems.h"
#include "cwmp/tr069_param_change.h"
#include "datamodel/TRF_param.h"
#include "datamodel/mib_operation.h"
#include "devlib_support.h"
#include "runtime/global_res.h"
#include "runtime/sync_and_mutex.h"
#include "runtime/utils.h"
#include "test_support.h"

namespace evtest {

// Each table contains an object named 0 but no numbered instances; tests create those through
// add_instance. Among the ManagementServer parameters, URL has no noti attribute, while the others
// carry 1, 2 or 7.
inline const char *definition_xml() {
    // The text starts directly after the opening parenthesis because an XML declaration must be
    // the very first thing in a document; a line break before it would make the XML malformed.
    return R"(<?xml version="1.0" encoding="UTF-8"?>
<TR069>
    <devlib>
        <lib name="/qvrom/lib/libsarnic.so"/>
    </devlib>
    <obj name="InternetGatewayDevice" rw="0">
        <obj name="ManagementServer" rw="0">
            <param name="URL" type="s" rw="2" dev_func="dev_ManagementServer_URL"/>
            <param name="Username" type="s" rw="2" dev_func="dev_ManagementServer_Username" noti="1"/>
            <param name="PeriodicInformInterval" type="u" rw="2" dev_func="dev_ManagementServer_PeriodicInformInterval" noti="1"/>
            <param name="ConnectionRequestURL" type="s" rw="0" dev_func="dev_ManagementServer_ConnectionRequestURL" noti="2"/>
            <param name="ParameterKey" type="s" rw="0" dev_func="dev_ManagementServer_ParameterKey" noti="7"/>
        </obj>
        <obj name="LANDevice" rw="1" max="4">
            <obj name="0" rw="0">
                <obj name="LANEthernetInterfaceConfig" rw="1" max="8">
                    <obj name="0" rw="0">
                        <param name="MACAddress" type="s" rw="0" dev_func="dev_LANEthernetInterfaceConfig_MACAddress"/>
                    </obj>
                </obj>
            </obj>
        </obj>
        <obj name="WANDevice" rw="1" max="2">
            <obj name="0" rw="0">
                <obj name="WANConnectionDevice" rw="1" max="8">
                    <obj name="0" rw="0">
                        <param name="WANIPConnectionNumberOfEntries" type="u" rw="0" dev_func="dev_WANIPConnectionNumberOfEntries"/>
                        <param name="WANPPPConnectionNumberOfEntries" type="u" rw="0" dev_func="dev_WANPPPConnectionNumberOfEntries"/>
                        <obj name="WANPPPConnection" rw="1" max="8">
                            <obj name="0" rw="0">
                                <param name="Name" type="s" rw="2" dev_func="dev_WANPPPConnection_Name"/>
                            </obj>
                        </obj>
                    </obj>
                </obj>
            </obj>
        </obj>
    </obj>
</TR069>
)";
}

// Assertions that stop a function need one returning void. A failure marks the test as failed and
// leaves this helper, while the calling code carries on.
inline void load_definitions() { ASSERT_EQ(0, devlib::load_param_xml(definition_xml())); }

// The cast is unchecked, so the path must name an object and not a parameter. The callers write it
// with a trailing dot, as in "InternetGatewayDevice.LANDevice.".
inline TRFObject *table(const char *path) {
    return static_cast<TRFObject *>(param_search(path));
}

// Needs the definitions loaded and the parent instance present, since the table is looked up by
// its full path. Adding 1 to "InternetGatewayDevice.LANDevice." lets the next call reach the
// tables under "InternetGatewayDevice.LANDevice.1.".
inline void add_instance(const char *table_path, int number) {
    TRFObject *t = table(table_path);
    ASSERT_NE(nullptr, t) << table_path;
    ASSERT_EQ(0, add_object_tree(number, t)) << table_path << number;
}

// Fresh lists and semaphores, as the core initialisation leaves them.
inline void reset_engine() {
    // The mutexes are set up before the lists that they guard.
    ASSERT_EQ(0, init_sync_mutex_locks());
    ASSERT_EQ(0, init_event_list());
    ASSERT_EQ(0, init_changed_param_name_list());
    // Both semaphores start at 0 and are shared only between threads of this process, so a later
    // count of 1 means one post that nobody has taken.
    ASSERT_EQ(0, sem_init(&SEM_INFORM, 0, 0));
    ASSERT_EQ(0, sem_init(&SEM_INFORM_STATUS, 0, 0));
}

// "code|key|flag" per node, oldest first.
inline std::vector<std::string> events() {
    // The node texts are copied while the lock is held, so the result stays valid when nodes are
    // later changed or freed. Call it without holding event_list_lock, which it takes itself.
    std::vector<std::string> out;
    pthread_mutex_lock(&event_list_lock);
    // The list is a ring whose head carries no event: the walk ends on returning to the head, and
    // an empty list is a head that points to itself.
    for (event_list_node *n = event_list_head.next; n != &event_list_head; n = n->next)
        out.push_back(std::string(n->event_code) + "|" + n->cmd_key + "|" +
                      std::to_string(n->sent_flag));
    pthread_mutex_unlock(&event_list_lock);
    return out;
}

// As the Inform builder does when it takes every queued event.
inline void mark_events_sent() {
    // Only nodes present now are marked. An event queued afterwards starts at 0, which lets a test
    // tell events of a running session from newer ones.
    pthread_mutex_lock(&event_list_lock);
    for (event_list_node *n = event_list_head.next; n != &event_list_head; n = n->next)
        n->sent_flag = 1;
    pthread_mutex_unlock(&event_list_lock);
}

// "path|flag" per node, oldest first.
inline std::vector<std::string> changed() {
    // Works like events(), but on the changed-parameter list and under that list's own lock. A
    // waiting LAN port address, for example, appears as its full path followed by "|0".
    std::vector<std::string> out;
    pthread_mutex_lock(&changed_param_name_list_lock);
    for (param_list_node *n = changed_param_name_list.next; n != &changed_param_name_list;
         n = n->next)
        out.push_back(std::string(n->name) + "|" + std::to_string(n->sent_flag));
    pthread_mutex_unlock(&changed_param_name_list_lock);
    return out;
}

inline void mark_changed_sent() {
    // Marks the parameters listed now as sent; the head is skipped because it stands for no
    // parameter.
    pthread_mutex_lock(&changed_param_name_list_lock);
    for (param_list_node *n = changed_param_name_list.next; n != &changed_param_name_list;
         n = n->next)
        n->sent_flag = 1;
    pthread_mutex_unlock(&changed_param_name_list_lock);
}

// Calls of a simulated platform function in the call log.
inline int platform_calls(const std::string &func) {
    // The log is read afresh on each call and the count covers all of it, so a test interested in
    // one step subtracts an earlier count.
    const std::string log = testsupport::calls_log();
    // The space at the end makes the name match exactly: searching for "reportSN" does not count a
    // function whose name merely begins that way.
    std::string needle = "plat " + func + " ";
    int count = 0;
    // Only a match at the start of a line counts. In a log with the lines "plat reportSN a" and "x
    // plat reportSN b" the result is 1, because a space precedes the second match. Testing for
    // position 0 first avoids reading before the start of the string.
    for (size_t at = log.find(needle); at != std::string::npos; at = log.find(needle, at + 1))
        if (at == 0 || log[at - 1] == '\n') ++count;
    return count;
}

}  // namespace evtest
