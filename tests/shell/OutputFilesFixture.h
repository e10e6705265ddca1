#pragma once

// What the output-file tests share: the headers and one sample line of every
// file type, written out by hand as the operators' tools read them, a
// measurement folder of its own on the headless main panel, the clock held
// still at a known time, and a stand-in for the free-space question.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ConfigurationEntry.h"
#include "OutputFile.h"
#include "QvxInstrument.h"
#include "RfResults.h"
#include "TempFolder.h"
#include "qvxMib.h"

// By OutputFileType.
extern const char* const kExpectedHeaders[8];
// The line of SampleResults() in each measurement type; at 5 the line of
// SampleLogEntry().
extern const char* const kExpectedSampleLines[8];

// Readings of 2024-03-05 10:07:09.75 with a value in every field.
RfResults SampleResults();
LogEntry SampleLogEntry();
MeasureFloat Valid(double value);
// An Info entry whose line tells it by its number i, and that line.
LogEntry NumberedEntry(int i);
std::string NumberedLine(int i);

// The main panel's message of lost files and a short disk: shown, and its text.
bool MessageVisible();
std::string MessageText();

std::string ReadWholeFile(const std::string& path);
// The names in the folder, sorted.
std::vector<std::string> FileNamesIn(const std::string& folder);

// The free-space stand-in: the answer CheckDiskSpace gets while it is
// installed (nothing: "cannot be told").
void SetStandInFreeSpace(std::optional<std::uint64_t> bytes);
void UseStandInFreeSpace();

class OutputFilesTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Io.measurementFolder := folder; fresh set-up of an entry of this alias
    // on an instrument of this site name.
    ConfigurationEntry Entry(const std::string& alias, const std::string& site = "Site");
    static void Close(ConfigurationEntry& entry);

    TempFolder temp_;
};
