// Device functions of the WAN connections that the agent links from the
// device library.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

// op 0 reads into value (an int for Enable, a text of up to 1024 bytes for
// the others); locate {1, connection device, connection, 0}.
int dev_WANIPConnection_Enable(int op, void *value, int *locate);
int dev_WANIPConnection_ServiceList(int op, void *value, int *locate);
int dev_WANIPConnection_AddressingType(int op, void *value, int *locate);
int dev_WANPPP_Enable(int op, void *value, int *locate);
int dev_WANPPP_ServiceList(int op, void *value, int *locate);

#ifdef __cplusplus
}
#endif
