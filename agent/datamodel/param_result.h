// Result codes of the parameter layer; one code space with the local message
// protocol, whose requests answer with the same numbers. Client processes see
// the list too, so it lives with the client headers.
#pragma once
#include "localmsg/client/msg_result.h"
