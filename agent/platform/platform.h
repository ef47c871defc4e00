// Everything the agent calls of the gateway's closed libraries, one header per
// role. The device library has its own header (devlib.h).
#pragma once

#include "board.h"
#include "datamodel_refresh.h"
#include "diagnostics.h"
#include "edition_custom.h"
#include "identity.h"
#include "portmapping.h"
#include "registration.h"
#include "resolver.h"
#include "rules.h"
#include "startup_extra.h"
#include "status_store.h"
#include "voice.h"
#include "wan_manager.h"
