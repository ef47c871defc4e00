// The two raw-block requests of the client module: a block with a result
// back (set_RawBlock_toTr09, declared with the other calls in
// tr069_msgClient.h) and a block with data back.
#pragma once
#include "tr069_msgClient.h"

#ifdef __cplusplus
extern "C" {
#endif

// On success reply describes the answer: for types 1102, 1105, 1300 and 1400
// a buffer this call allocated, which the caller frees; for 1104 the
// caller's own buffer in reply->pBlockData, filled up to reply->blockLen.
// An answer of another type is -1 and allocates nothing.
TR069_CLIENT_API int get_RawBlock_fromTr069(int caller_type, TR069_RAW_BLOCK *request,
                                            TR069_RAW_BLOCK *reply);

#ifdef __cplusplus
}
#endif
