/*
 * Keeps one process-wide record of the agent settings. init_agent_conf fills it field by field
 * from the value store through read_text and read_unsigned; from then on get_agent_conf and
 * set_agent_conf copy it whole under agent_conf_lock, so a reader does not get half of an update.
 * set_agent_conf changes the record in memory and does not write to the store.
 */
#include "runtime/agent_conf.h"

#include <string.h>

#include "datamodel/mib_operation.h"
#include "runtime/logger.h"
#include "runtime/utils.h"

agent_conf global_agent_conf;
pthread_mutex_t agent_conf_lock = PTHREAD_MUTEX_INITIALIZER;

namespace {

// The store may hold up to 1023 characters: read whole, keep what fits.
void read_text(const char *path, char *field, size_t size) {
    char value[1024];
    // Zeroed first, so a getter that writes nothing yields an empty field; the last byte is set
    // again afterwards in case the value filled the buffer.
    memset(value, 0, sizeof value);
    getParamValue_s(path, value);
    value[sizeof value - 1] = '\0';
    strcpy_s(field, value, size);
}

// A read that stores nothing gives 0; result lets a caller see the getter's own return code as
// well.
uint32_t read_unsigned(const char *path, int *result = nullptr) {
    unsigned int value = 0;
    int rc = getParamValue_u(path, &value);
    if (result != nullptr) *result = rc;
    return value;
}

}  // namespace

// Runs before any reader exists, so the fields are written without the lock.
extern "C" int init_agent_conf(void) {
    agent_conf &c = global_agent_conf;
    // Also clears the two padding bytes after periodic_inform_enable (offsets 770 and 771), which
    // the whole-record copies carry along.
    memset(&c, 0, sizeof c);
    read_text("InternetGatewayDevice.ManagementServer.URL", c.url, sizeof c.url);
    read_text("InternetGatewayDevice.ManagementServer.Username", c.username, sizeof c.username);
    read_text("InternetGatewayDevice.ManagementServer.Password", c.password, sizeof c.password);
    c.periodic_inform_enable = static_cast<uint16_t>(
        read_unsigned("InternetGatewayDevice.ManagementServer.PeriodicInformEnable"));
    c.periodic_inform_interval =
        read_unsigned("InternetGatewayDevice.ManagementServer.PeriodicInformInterval");
    read_text("InternetGatewayDevice.ManagementServer.PeriodicInformTime",
              c.periodic_inform_time, sizeof c.periodic_inform_time);
    read_text("InternetGatewayDevice.ManagementServer.ParameterKey", c.parameter_key,
              sizeof c.parameter_key);
    read_text("InternetGatewayDevice.ManagementServer.ConnectionRequestUsername",
              c.conn_req_ser_username, sizeof c.conn_req_ser_username);
    read_text("InternetGatewayDevice.ManagementServer.ConnectionRequestPassword",
              c.conn_req_ser_password, sizeof c.conn_req_ser_password);
    int result = 0;
    c.conn_req_ser_port =
        read_unsigned("InternetGatewayDevice.X_ZOL_AGENT.X_ZOL_COM_connect_req_port", &result);
    LOG("tr069_mib", 3, "get  result =%d ,conn_req_ser_port =%d\n", result,
        static_cast<int>(c.conn_req_ser_port));
    read_text("InternetGatewayDevice.X_ZOL_AGENT.X_ZOL_COM_connect_req_authtype",
              c.conn_req_auth_type, sizeof c.conn_req_auth_type);
    c.retry_times = read_unsigned("InternetGatewayDevice.X_ZOL_AGENT.X_ZOL_COM_retry_times");
    c.flag_reboot = read_unsigned("InternetGatewayDevice.X_ZOL_AGENT.X_ZOL_COM_flag_reboot");
    read_text("InternetGatewayDevice.X_ZOL_AGENT.X_ZOL_COM_command_key", c.command_key,
              sizeof c.command_key);
    return 0;
}

extern "C" int get_agent_conf(agent_conf *dst) {
    if (dst == nullptr) return 0;
    pthread_mutex_lock(&agent_conf_lock);
    memcpy(dst, &global_agent_conf, sizeof *dst);
    pthread_mutex_unlock(&agent_conf_lock);
    return 0;
}

// The lock covers this one copy only: a caller that gets the record, edits a field and sets it
// again also puts back its older values of the other fields.
extern "C" int set_agent_conf(const agent_conf *src) {
    if (src == nullptr) return 0;
    pthread_mutex_lock(&agent_conf_lock);
    memcpy(&global_agent_conf, src, sizeof global_agent_conf);
    pthread_mutex_unlock(&agent_conf_lock);
    return 0;
}
