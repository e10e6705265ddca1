// The globals of the shell's records live here rather than in the shell, so
// that the lower layers that write them, and their tests, link without it.

#include "GuiRecord.h"
#include "IoRecord.h"
#include "MainRecord.h"
#include "RecoverRecord.h"

MainRecord Main;
GuiRecord Gui;
IoRecord Io;
RecoverRecord Recover;
