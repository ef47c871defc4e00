// The TransferComplete request that reports the end of a Download or Upload,
// and the ACS's TransferCompleteResponse.
#pragma once
#include <mxml.h>

#include "runtime/dl_conf.h"

#ifdef __cplusplus
extern "C" {
#endif

// The random cwmp:ID of the last TransferComplete, in the editions that use
// one (else empty).
extern char transfercomplete_id_val[257];

// 1 when the ACS message's cwmp:ID marks it as answering the TransferComplete.
int answers_transfercomplete(void);
// Builds the request under root (xmlroot); 0, or -1.
int gen_tran_comp_method(transfer_complete_args *record, mxml_node_t *root);
// 0 when the queued request was found and removed; -1 when the cwmp:ID is
// refused or no TransferComplete is queued.
int process_tran_comp_resp(mxml_node_t *response);

#ifdef __cplusplus
}
#endif
