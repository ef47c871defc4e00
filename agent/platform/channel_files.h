// The platform's writers of the two management-channel files that the agent
// reads at start-up: "/qvconf/tr069channelconfig" ("%d %d %s": service type,
// IP mode, interface name) and "/qvconf/tr069PPPoEparamconfig" (six texts:
// interface, address, netmask, gateway, first and second DNS). 0 on success.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

int writeTr069ChannelFile(int operationType, int serviceType, int ip_mode, char *interfaceName);
int writeTr069PPPoEParam(char *interfaceName, char *ipAddress, char *netmask, char *gateway,
                         char *dns1, char *dns2);

#ifdef __cplusplus
}
#endif
