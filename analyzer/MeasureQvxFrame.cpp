/*
 * Resolves which analyzer port a call addresses and runs single SNMP requests against it, with a
 * retry loop and an interruptible pause for the operations built on top. A resolved address
 * carries its own valid flag, and the integer GET and SET test it before building an OID, so a bad
 * index becomes a negative status and no request. The retry loop takes one attempt as a callable
 * and reads a negative code as failure, so an unaddressable port is shown and retried like a
 * refused request.
 */
#include "MeasureQvxFrame.h"

#include <cstdio>

#include "Clock.h"
#include "Edition.h"
#include "MeasureQvxControl.h"
#include "MeasureRecord.h"
#include "RouterControl.h"
#include "SnmpManager.h"

PortAddress AnalyzerPortAddress(const QvxInstrument& instrument, int analyzer, int port) {
    PortAddress address;
    // Must come before the array access: analyzer counts from 0 and port from 1, so analyzer -1 or
    // port 0 returns the default address with valid false.
    if (analyzer < 0 || analyzer >= kMaxAnalyzers || port < 1 || port > kMaxPorts) {
        return address;
    }
    address.valid = true;
    address.mac = instrument.analyzers[static_cast<std::size_t>(analyzer)].mac;
    address.port = port;
    return address;
}

PortAddress EntryPort(const QvxInstrument& instrument, const ConfigurationEntry& entry) {
    return AnalyzerPortAddress(instrument, entry.analyzer, entry.port);
}

PortAddress RouterFedPort(const QvxInstrument& instrument, const ConfigurationEntry& entry) {
    // The router type is compared at every call: the operator may change it
    // between two entries.
    if (EDITION == EDITION_TS_ROUTER && Router.type != ROUTER_TYPE_INTERN) {
        return AnalyzerPortAddress(instrument, Router.analyzerIndex, Router.portNumber);
    }
    return EntryPort(instrument, entry);
}

bool PauseUnlessCyclesEnd(int ms, const MeasureThreadContext* context) {
    const bool cycles = context != nullptr;
    const auto ending = [cycles] {
        return (cycles && Measure.runControl == RUN_TERMINATE) || Measure.endingSession != 0;
    };
    // The wait reports whether the ending condition held, hence the negation. With ms 0, as
    // QVX_ChangeConfiguration calls it, this only asks whether to go on.
    return !Measure.wake.WaitUntil(ms, ending);
}

FunctionStatus UnaddressableGet() {
    return qvx_MakeFunctionStatus(STATUS_SNMP_ATTACH_GET_UNKNOWN_OID, -1);
}

FunctionStatus UnaddressableSet() {
    return qvx_MakeFunctionStatus(STATUS_SNMP_ATTACH_SET_UNKNOWN_OID, -1);
}

bool NoAnswer(FunctionStatus status) {
    // The code alone is not enough, since other transport errors share it; the detail singles out
    // the time-out.
    return status.code == STATUS_SNMP_GET_WIN_ERROR && status.detail == SNMP_ERROR_TIMEOUT;
}

std::string PortIndexOid(const std::string& column, const PortAddress& port) {
    return qvx_IndexOid_M_I(column, port.mac, static_cast<std::uint32_t>(port.port));
}

int RetryPortOperation(const std::string& message, const std::function<FunctionStatus()>& attempt,
                       int row, int restorePicture, int warningPicture, int statusColumn,
                       MeasureThreadContext* context) {
    for (;;) {
        // Each round calls the attempt afresh, so it has to build its own bindings: a sent list
        // has been moved away.
        const FunctionStatus status = attempt();
        if (status.code >= 0) {
            CallEndErrorHandling();
            return 1;
        }
        if (CallErrorHandling(QVX_FunctionStatusToS256(message, status), kRetryColour,
                              kRetrySleepMs, row, restorePicture, warningPicture, statusColumn,
                              context) == 0) {
            return 0;
        }
    }
}

FunctionStatus SetPortInteger(const QvxInstrument& instrument, const PortAddress& port,
                              const char* column, int value) {
    if (!port.valid) {
        return UnaddressableSet();
    }
    BindingList list;
    const FunctionStatus attached =
        qvx_AttachInt32SetBinding(list, instrument.baseOid, PortIndexOid(column, port), value);
    if (attached.code < 0) {
        return attached;
    }
    return qvx_SetAllBindings(instrument.session, std::move(list));
}

FunctionStatus GetPortInteger(const QvxInstrument& instrument, const PortAddress& port,
                              const char* column, std::int32_t& value,
                              MeasureThreadContext* uptimeOf) {
    if (!port.valid) {
        return UnaddressableGet();
    }
    BindingList list;
    FunctionStatus status = qvx_AttachGetBinding(list, instrument.baseOid,
                                                 PortIndexOid(column, port), KIND_INT32, &value);
    // Added to the same list so that one answer brings both values; if either binding fails,
    // nothing is sent.
    if (status.code >= 0 && uptimeOf != nullptr) {
        status = QVX_AttachInstrumentUptime(list, uptimeOf);
    }
    if (status.code < 0) {
        return status;
    }
    status = qvx_GetAllBindings(instrument.session, std::move(list));
    // Only a successful read is compared. Whether it showed a restart is not passed on here; the
    // caller gets the status of the GET alone.
    if (status.code >= 0 && uptimeOf != nullptr) {
        QVX_NoteInstrumentUptime(uptimeOf);
    }
    return status;
}

std::string CutText(const std::string& text, std::size_t length) {
    // With length 255, a text of 255 stays whole and one of 256 loses its last character.
    return text.size() > length ? text.substr(0, length) : text;
}
