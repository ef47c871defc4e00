// SOAP faults with which the ACS answers the CPE's own requests (the Inform
// and the TransferComplete): 8005 sends the request again, within a limit.
#pragma once
#include <mxml.h>

#ifdef __cplusplus
extern "C" {
#endif

// 0 when the fault was handled (a new Inform built under xmlroot, the
// TransferComplete kept for sending again or dropped, or a fault that comes
// after the InformResponse ignored); -1 when it cannot be read, when it
// refuses the unanswered Inform (any code but 8005), the Inform's re-sends
// are used up, a new Inform cannot be built, or no TransferComplete is
// queued although the fault answers one.
int process_soap_fault(mxml_node_t *fault);

#ifdef __cplusplus
}
#endif
