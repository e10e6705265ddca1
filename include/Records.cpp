// The globals of the shell's and the engine's records live here rather than in the shell, so
// that the lower layers that write them, and their tests, link without it.

#include "CsvViewerRecord.h"
#include "GuiRecord.h"
#include "IoRecord.h"
#include "MainRecord.h"
#include "MeasureRecord.h"
#include "RecoverRecord.h"

MainRecord Main;
GuiRecord Gui;
IoRecord Io;
RecoverRecord Recover;
MeasureRecord Measure;
CsvViewerRecord CsvViewer;
