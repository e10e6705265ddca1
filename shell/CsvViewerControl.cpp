#include "CsvViewerControl.h"

#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

#include "ConfigurationEntry.h"
#include "CsvViewerRecord.h"
#include "Files.h"
#include "IoRecord.h"
#include "MainRecord.h"
#include "Process.h"
#include "QvxControl.h"
#include "TableUndo.h"

namespace {

// The full path, checked at start-up: nothing depends on the working folder
// or the search path.
std::string ViewerPath() {
    return Main.programDirectory + "/" + kCsvViewerFileName;
}

std::string MeasurementFolder() {
    return Io.measurementFolder.Get();
}

// The arguments in the viewer's order: folder, site name, then one alias per
// chosen row. Each value is one argument as it stands; no shell ever sees it.
std::vector<std::string> ViewerArguments(const std::vector<int>& rows) {
    std::vector<std::string> arguments{MeasurementFolder(), Qvx.siteName};
    const ConfigurationList* current = TableGetLastUndoRedoStep();
    if (current == nullptr) {
        return arguments;
    }
    for (const int row : rows) {
        if (row >= 1 && static_cast<std::size_t>(row) <= current->size()) {
            arguments.push_back((*current)[static_cast<std::size_t>(row) - 1].alias);
        }
    }
    return arguments;
}

}  // namespace

void Init_CsvViewerControl() {
    std::lock_guard<std::mutex> guard(CsvViewer.lock);
    CsvViewer.selectedRows.clear();
    CsvViewer.viewerHandle = FileExists(ViewerPath()) ? CSV_VIEWER_IDLE : CSV_VIEWER_MISSING;
}

void StartCsvViewer() {
    std::lock_guard<std::mutex> launch(CsvViewer.launchLock);
    const int previous = CsvViewer.viewerHandle;
    if (previous == CSV_VIEWER_MISSING) {
        return;
    }
    if (previous >= 0) {
        EndProgram(previous);
        CsvViewer.viewerHandle = CSV_VIEWER_IDLE;
    }
    std::vector<std::string> arguments;
    {
        std::lock_guard<std::mutex> guard(CsvViewer.lock);
        arguments = ViewerArguments(CsvViewer.selectedRows);
    }
    const int started = StartProgram(ViewerPath(), arguments);
    CsvViewer.viewerHandle = started > 0 ? started : CSV_VIEWER_IDLE;
}
