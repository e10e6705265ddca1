/*
 * Passes calls of the measurement cycles on to functions that the shell has put into one global
 * record, so that the engine calls nothing of the shell by name. Each wrapper tests its pointer
 * and then calls through it, which reads the record twice without a lock. A hook must therefore be
 * installed before the threads start and stay unchanged while they run. Arguments go through
 * unaltered, and a wrapper with an answer gives 0 when its hook is empty.
 */
#include "MeasureHooks.h"

// The member initialisers make each pointer null, so a call made before the shell has filled the
// record does nothing.
MeasureShellHooks MeasureHooks;

void MeasureCutBackFilesOfEarlierCycles(const ConfigurationList& entries,
                                        const QvxInstrument& instrument) {
    if (MeasureHooks.cutBackFilesOfEarlierCycles != nullptr) {
        MeasureHooks.cutBackFilesOfEarlierCycles(entries, instrument);
    }
}

void MeasureSetUpOutputFiles(ConfigurationEntry& entry, const QvxInstrument& instrument) {
    if (MeasureHooks.setUpOutputFiles != nullptr) {
        MeasureHooks.setUpOutputFiles(entry, instrument);
    }
}

void MeasureWriteMeasurementToFiles(ConfigurationEntry& entry, const RfResults& results,
                                    const std::vector<LogEntry>& logEntries) {
    if (MeasureHooks.writeMeasurementToFiles != nullptr) {
        MeasureHooks.writeMeasurementToFiles(entry, results, logEntries);
    }
}

// Without a hook the 0 reads as no cut owed.
int MeasureCutBackStoppedFile(const OutputFile& file) {
    return MeasureHooks.cutBackStoppedFile != nullptr ? MeasureHooks.cutBackStoppedFile(file) : 0;
}

// The hook answers with an int, which is dropped here: callers learn nothing from it.
void MeasureEndOutputFile(OutputFile& file) {
    if (MeasureHooks.endOutputFile != nullptr) {
        MeasureHooks.endOutputFile(file);
    }
}

// Without a hook the 0 reads as no call held, so a waiting command sees no reason to show the
// folder text.
int MeasureOutputFileCallHeld() {
    return MeasureHooks.outputFileCallHeld != nullptr ? MeasureHooks.outputFileCallHeld() : 0;
}

int MeasureSnmpAgentAddAlias(const std::string& alias) {
    return MeasureHooks.snmpAgentAddAlias != nullptr ? MeasureHooks.snmpAgentAddAlias(alias) : 0;
}

void MeasureSnmpAgentUpdateAlias(Edition edition, int hasW61, int isDvbs2, int aliasRow,
                                 const RfResults* results, int logEntryCount) {
    if (MeasureHooks.snmpAgentUpdateAlias != nullptr) {
        MeasureHooks.snmpAgentUpdateAlias(edition, hasW61, isDvbs2, aliasRow, results,
                                          logEntryCount);
    }
}

void MeasureSnmpAgentDeleteAliases() {
    if (MeasureHooks.snmpAgentDeleteAliases != nullptr) {
        MeasureHooks.snmpAgentDeleteAliases();
    }
}

void MeasureSetRecoverAfterRebootStatus(int status) {
    if (MeasureHooks.setRecoverAfterRebootStatus != nullptr) {
        MeasureHooks.setRecoverAfterRebootStatus(status);
    }
}

void MeasureSetMeasurementResultsGreyState(int grey) {
    if (MeasureHooks.setMeasurementResultsGreyState != nullptr) {
        MeasureHooks.setMeasurementResultsGreyState(grey);
    }
}

void MeasurePauseThread() {
    if (MeasureHooks.pauseThread != nullptr) {
        MeasureHooks.pauseThread();
    }
}
