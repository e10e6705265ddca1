/*
 * Links the router program with EDITION_TS_ROUTER; extern gives the constant external linkage.
 */
#include "Edition.h"

extern const Edition EDITION = EDITION_TS_ROUTER;
