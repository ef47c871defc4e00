// TR-143 diagnostics of the platform.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

// Set up the UDP echo service's data and its switch at start-up; a negative
// result is a failure.
int tr143UDPEchoDataInit(void);
int tr143UDPEchoEnableInit(void);

// Bring a finished diagnostic's results into the data model. 0 on success.
int update_TraceRoute_RouteHops_Instance(void);
int update_nslookup_diagnostics_instance(void);
int download_diagnostic_end_notify_deal(void);
int upload_diagnostic_end_notify_deal(void);

#ifdef __cplusplus
}
#endif
