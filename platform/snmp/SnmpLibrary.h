#pragma once

// The SNMP library is one resource of the whole process, shared by the
// manager calls (SnmpManager.h) and the sub-agent (platform/subagent). It
// starts once, quietly (no MIB files, no configuration or persistent files
// read or written, nothing logged), and its set-up calls must not overlap:
// both layers take SnmpLibraryMutex() around them.

#include <functional>
#include <mutex>

std::mutex& SnmpLibraryMutex();

// With SnmpLibraryMutex() held: starts the library unless it runs already.
// When this call is the one that starts it, beforeInit runs right before the
// library's own initialisation, after the quiet settings (the sub-agent
// starts the agent library there). False when the library cannot start or
// has been shut down for good.
bool SnmpLibraryStartLocked(const std::function<void()>& beforeInit = nullptr);

// With SnmpLibraryMutex() held: whether the library runs.
bool SnmpLibraryRunningLocked();
