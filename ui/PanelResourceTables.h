#pragma once

// The definition tables of the three panel resources, one file each.

#include "PanelResources.h"
#include "UiResource.h"

const ResourceFile& GuiResourceFile();
const ResourceFile& ApeResourceFile();
const ResourceFile& IpPresetsResourceFile();
