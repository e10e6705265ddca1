/*
 * Links the cable program with EDITION_J83; extern gives the constant external linkage.
 */
#include "Edition.h"

extern const Edition EDITION = EDITION_J83;
