// Device functions the WAN queries link directly (their platform helpers are
// declared in platform/wan_manager.h). Declared weak: a library that lacks
// one leaves it null, and the caller answers that call with -1 instead of
// the agent failing to load.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

#define WQ_WEAK __attribute__((weak))

// Enable and AddressingType come from wan/wan_devfuncs.h.
// Device functions (op 0 get, 1 set; value an int or a text as noted;
// locate {1, connection device, connection, 0}).
#define WQ_DEVFUNCS(X)                                                                   \
    X(dev_WANIPConnection_X_IPMode)                    /* int */                          \
    X(dev_WANIPConnection_MulticastVlan)               /* int */                          \
    X(dev_WANIPConnection_Name)                        /* text */                         \
    X(dev_WANIPConnection_X_DWNET_Dslite_Enable)       /* int */                          \
    X(dev_WANIPConnection_X_DWNET_AftrMode)            /* int */                          \
    X(dev_WANIPConnection_X_DWNET_Aftr)                /* text */                         \
    X(dev_WANIPConnection_X_IPv6IPAddressOrigin)       /* text */                         \
    X(dev_WANIPConnection_X_IPv6IPAddress)             /* text */                         \
    X(dev_WANIPConnection_X_DefaultIPv6Gateway)        /* text */                         \
    X(dev_WANIPConnection_X_IPv6DNSServers)            /* text "dns1,dns2" */             \
    X(dev_WANIPConnection_X_IPv6PrefixOrigin)          /* text */                         \
    X(dev_WANIPConnection_X_IPv6Prefix)                /* text */                         \
    X(dev_WANIPConnection_X_IPv6PrefixVltime)          /* unsigned */                     \
    X(dev_WANIPConnection_X_IPv6PrefixPltime)          /* unsigned */                     \
    X(dev_WANIPConnection_X_IPv6DomainName)            /* text */                         \
    X(dev_WANIPConnection_X_IPv6PrefixAlias)           /* text */                         \
    X(dev_WANIPConnection_X_IPv6PrefixDelegationEnabled) /* int */                        \
    X(dev_WANIPConnection_X_IPv6IPAddressAlias)        /* text */                         \
    X(dev_WANPPPConnection_X_IPMode)                   /* int */                          \
    X(dev_WANPPP_MulticastVlan)                        /* int */                          \
    X(dev_WANPPP_Name)                                 /* text */                         \
    X(dev_WANPPP_IdleDisconnectTime)                   /* int */                          \
    X(dev_WANPPP_ConnectionTrigger)                    /* text */                         \
    X(dev_WANPPP_ConnectionType)                       /* text */                         \
    X(dev_WANPPPConnection_X_DWNET_Dslite_Enable)                                         \
    X(dev_WANPPPConnection_X_DWNET_AftrMode)                                              \
    X(dev_WANPPPConnection_X_DWNET_Aftr)                                                  \
    X(dev_WANPPPConnection_X_IPv6IPAddressOrigin)                                         \
    X(dev_WANPPPConnection_X_IPv6IPAddress)                                               \
    X(dev_WANPPPConnection_X_DefaultIPv6Gateway)                                          \
    X(dev_WANPPPConnection_X_IPv6DNSServers)                                              \
    X(dev_WANPPPConnection_X_IPv6PrefixOrigin)                                            \
    X(dev_WANPPPConnection_X_IPv6Prefix)                                                  \
    X(dev_WANPPPConnection_X_IPv6PrefixVltime)                                            \
    X(dev_WANPPPConnection_X_IPv6PrefixPltime)                                            \
    X(dev_WANPPPConnection_X_IPv6DomainName)                                              \
    X(dev_WANPPPConnection_X_IPv6PrefixAlias)                                             \
    X(dev_WANPPPConnection_X_IPv6PrefixDelegationEnabled)                                 \
    X(dev_WANPPPConnection_X_IPv6IPAddressAlias)                                          \
    X(dev_Time_Enable) /* int; no instance numbers */

#define WQ_DECLARE_DEVFUNC(name) WQ_WEAK int name(int op, void *value, int *locate);
WQ_DEVFUNCS(WQ_DECLARE_DEVFUNC)
#undef WQ_DECLARE_DEVFUNC

#undef WQ_WEAK

#ifdef __cplusplus
}
#endif
