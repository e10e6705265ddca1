/*
 * Links the DVB-T program with EDITION_DVB_TH; extern gives the constant external linkage.
 */
#include "Edition.h"

extern const Edition EDITION = EDITION_DVB_TH;
