#pragma once

// What the measurement cycles call in the shell above them: the entries'
// output files, the sub-agent's alias rows, the recovery status and the
// presentation of the GUI states. The engine sits below the shell, so it
// reaches these through this one record of hooks, which the shell fills at
// start-up before any thread runs (tests that start the program get the
// shell's own the same way). A hook that is not installed does nothing and
// answers 0.
//
// Hooks elsewhere that the engine calls as well: SetGuiAsMainStateHook
// (table/TablePanel.h) and ShowInputsHook (analyzer/MeasureThreadContext.h).

#include <string>
#include <vector>

#include "ConfigurationEntry.h"
#include "Edition.h"
#include "OutputFile.h"
#include "QvxInstrument.h"
#include "RfResults.h"
#include "qvxMib.h"

struct MeasureShellHooks {
    // The output files (shell/OutputFiles.h): cuts back what earlier cycles
    // left torn, before the first file of new cycles opens; readies both
    // files of an entry at the start of the cycles; writes one measurement's
    // readings and log entries; cuts back a shut file's torn line while the
    // cycles are parked (1 while a cut is still owed); ends one file with
    // its cycles. Each may wait on a disk: none is called with a lock of the
    // cycles held. And whether one of their calls to the disk is held (1:
    // under way for longer than a moment), for the commands that wait for
    // the threads to say so; it never waits.
    void (*cutBackFilesOfEarlierCycles)(const ConfigurationList& entries,
                                        const QvxInstrument& instrument) = nullptr;
    void (*setUpOutputFiles)(ConfigurationEntry& entry, const QvxInstrument& instrument) = nullptr;
    void (*writeMeasurementToFiles)(ConfigurationEntry& entry, const RfResults& results,
                                    const std::vector<LogEntry>& logEntries) = nullptr;
    int (*cutBackStoppedFile)(const OutputFile& file) = nullptr;
    int (*endOutputFile)(OutputFile& file) = nullptr;
    int (*outputFileCallHeld)() = nullptr;
    // The sub-agent (shell/SnmpAgent.h): a new alias row (its number), one
    // measurement of an alias row, and the removal of every alias.
    int (*snmpAgentAddAlias)(const std::string& alias) = nullptr;
    void (*snmpAgentUpdateAlias)(Edition edition, int hasW61, int isDvbs2, int aliasRow,
                                 const RfResults* results, int logEntryCount) = nullptr;
    void (*snmpAgentDeleteAliases)() = nullptr;
    // The recovery: the run state a restart after a reboot takes (0 off, 1
    // running, 2 paused).
    void (*setRecoverAfterRebootStatus)(int status) = nullptr;
    // The GUI states: greys the result columns of the measurement table (1)
    // or shows them again (0); and the pause command's thread, which shows
    // the paused state when the cycles start in pause.
    void (*setMeasurementResultsGreyState)(int grey) = nullptr;
    void (*pauseThread)() = nullptr;
};

extern MeasureShellHooks MeasureHooks;

// The calls through the record, each doing nothing without its hook.
void MeasureCutBackFilesOfEarlierCycles(const ConfigurationList& entries,
                                        const QvxInstrument& instrument);
void MeasureSetUpOutputFiles(ConfigurationEntry& entry, const QvxInstrument& instrument);
void MeasureWriteMeasurementToFiles(ConfigurationEntry& entry, const RfResults& results,
                                    const std::vector<LogEntry>& logEntries);
int MeasureCutBackStoppedFile(const OutputFile& file);
void MeasureEndOutputFile(OutputFile& file);
int MeasureOutputFileCallHeld();
int MeasureSnmpAgentAddAlias(const std::string& alias);
void MeasureSnmpAgentUpdateAlias(Edition edition, int hasW61, int isDvbs2, int aliasRow,
                                 const RfResults* results, int logEntryCount);
void MeasureSnmpAgentDeleteAliases();
void MeasureSetRecoverAfterRebootStatus(int status);
void MeasureSetMeasurementResultsGreyState(int grey);
void MeasurePauseThread();
