// The download of a port's event log into the measurement thread's log list.
//
// The instrument numbers a port's entries modulo 4000000000; the thread's
// cursor holds the newest number downloaded (LOG_SEQUENCE_NONE_READ after a
// clearing). Each call reads the port's lowest and highest number and its
// entry count, works out the window after the cursor and fetches it newest
// first, one GET per entry. The arithmetic is 64-bit throughout, so that no
// sum near the wrap overflows.

#include <cstdint>
#include <cstdio>
#include <mutex>
#include <new>
#include <vector>

#include "MeasureQvxControl.h"
#include "MeasureQvxFrame.h"
#include "MeasureRecord.h"
#include "qvxMib.h"

namespace {

constexpr std::uint64_t kModulus = LOG_SEQUENCE_MODULUS;

LogWindow WholeLog(std::uint64_t lowest, std::uint64_t held) {
    return {static_cast<std::uint32_t>(lowest), static_cast<std::uint32_t>(held)};
}

FunctionStatus FetchEntry(const QvxInstrument& instrument, const PortAddress& port,
                          std::uint32_t sequence, LogEntry& record) {
    BindingList list;
    const std::string& base = instrument.baseOid;
    FunctionStatus status =
        qvx_AttachGetLogEntryTime(list, base, port.mac, port.port, sequence, &record.time);
    const auto add = [&](auto accessor, auto* destination) {
        if (status.code >= 0) {
            status = accessor(list, base, port.mac, port.port, sequence, destination);
        }
    };
    add(qvx_AttachGetLogEntryClass, &record.logClass);
    add(qvx_AttachGetLogEntryState, &record.state);
    add(qvx_AttachGetLogEntryEvent, &record.event);
    add(qvx_AttachGetLogEntryDetail, &record.detail);
    add(qvx_AttachGetLogEntryPid, &record.pid);
    add(qvx_AttachGetLogEntryService, &record.service);
    add(qvx_AttachGetLogEntryDuration, &record.duration);
    if (status.code < 0) {
        // An append that failed: told apart from a failed request by the
        // caller, which gives the download up without a message.
        return qvx_MakeFunctionStatus(STATUS_SNMP_ATTACH_GET_UNKNOWN_OID, status.detail);
    }
    return qvx_GetAllBindings(instrument.session, std::move(list));
}

bool CyclesRun() {
    std::lock_guard<OwnedLock> guard(Measure.lock);
    return Measure.runControl == RUN_ACTIVE;
}

}  // namespace

LogWindow QVX_LogWindow(std::uint32_t cursor, std::uint32_t lowest, std::uint32_t highest,
                        std::uint32_t held) {
    const std::uint64_t c = cursor;
    const std::uint64_t l = lowest;
    const std::uint64_t h = highest;
    // An empty log has nothing to fetch, however its numbers look.
    if (held == 0) {
        return {};
    }
    if (cursor == LOG_SEQUENCE_NONE_READ) {
        return WholeLog(l, held);
    }
    if (h >= l) {
        if (c < l) {
            // Entries were lost on the instrument before they were read.
            return WholeLog(l, held);
        }
        if (c == h) {
            // Nothing new since the last download. Without this the cursor
            // at 3999999999 would give the whole numbering from 0 as its
            // window.
            return {};
        }
        const std::uint64_t first = (c + 1) % kModulus;
        if (first <= h) {
            return {static_cast<std::uint32_t>(first), static_cast<std::uint32_t>(h - first + 1)};
        }
        // The numbering restarted below the cursor (a clearing or a reboot
        // of the instrument): everything it holds is new.
        return WholeLog(l, held);
    }
    if (c >= l || c <= h) {
        const std::uint64_t first = (c + 1) % kModulus;
        return {static_cast<std::uint32_t>(first),
                static_cast<std::uint32_t>((h + kModulus - first + 1) % kModulus)};
    }
    return WholeLog(l, held);
}

int QVX_UpdateLogList(MeasureThreadContext* context) {
    const QvxInstrument& instrument = context->instrument;
    const ConfigurationEntry& entry = context->currentEntry;
    const RowStatePictures& pictures = context->pictures;
    const PortAddress port = RouterFedPort(instrument, entry);
    const auto report = [&](const char* message, FunctionStatus status) {
        return CallErrorHandling(QVX_FunctionStatusToS256(message, status), kRetryColour,
                                 kRetrySleepMs, entry.row, pictures.loggingPicture,
                                 pictures.warningPicture, 1, context);
    };

    std::uint32_t lowest = 0;
    std::uint32_t highest = 0;
    std::uint32_t held = 0;
    for (;;) {
        const FunctionStatus status =
            port.valid ? qvx_GetLogInfoTable(instrument.session, instrument.baseOid, lowest,
                                             highest, held, port.mac, port.port)
                       : UnaddressableGet();
        if (status.code >= 0) {
            break;
        }
        if (report(">>> Couldn't execute (Get # loglist entries).\n", status) == 0) {
            return 0;
        }
    }
    CallEndErrorHandling();

    LogWindow window = QVX_LogWindow(context->logSequenceNumber, lowest, highest, held);
    if (window.count == 0) {
        return 1;
    }
    if (window.count > kLogDownloadLimit) {
        // A burst larger than one download: take the newest and move the
        // cursor past the older ones, so that the next call is small again.
        window.first = static_cast<std::uint32_t>(
            (std::uint64_t{window.first} + window.count - kLogDownloadLimit) % kModulus);
        window.count = kLogDownloadLimit;
    }
    const std::uint32_t count = window.count;

    std::vector<LogEntry> records;
    for (;;) {
        try {
            records.resize(count);
            break;
        } catch (const std::bad_alloc&) {
            if (report(">>> Couldn't execute (Allocate memory for loglist).\n",
                       qvx_MakeFunctionStatus(STATUS_MEMORY_ALLOCATION_ERROR,
                                              static_cast<std::int32_t>(count))) == 0) {
                return 0;
            }
        }
    }

    const std::size_t listed = context->logList.size();
    std::uint32_t oldestFetched = count;  // records [oldestFetched, count) are complete
    for (std::uint32_t i = count; i-- > 0;) {
        const std::uint32_t fetches = count - i;
        for (;;) {
            char text[96];
            std::snprintf(text, sizeof(text), ">>> Downloading logs: %zu - %zu (%zu)...",
                          listed + 1, listed + count, listed + fetches);
            if (const ProgressBarFunction progress = MeasureThreadProgressBarControlHook) {
                progress(context, text, 100.0 * fetches / count);
            }
            if (!CyclesRun()) {
                return 1;
            }
            LogEntry& record = records[i];
            record.sequenceNumber =
                static_cast<std::uint32_t>((std::uint64_t{window.first} + i) % kModulus);
            const FunctionStatus status =
                FetchEntry(instrument, port, record.sequenceNumber, record);
            if (status.code >= 0) {
                oldestFetched = i;
                CallEndErrorHandling();
                break;
            }
            if (status.code == STATUS_SNMP_ATTACH_GET_UNKNOWN_OID) {
                return 0;
            }
            if (status.code == STATUS_SNMP_GET_NO_SUCH_NAME) {
                // The instrument no longer holds this entry, nor any older
                // one: keep what was fetched.
                CallEndErrorHandling();
                i = 0;
                break;
            }
            if (report(">>> Couldn't execute (Get loglist entry).\n", status) == 0) {
                return 0;
            }
        }
    }

    context->logList.insert(context->logList.end(),
                            records.begin() + static_cast<std::ptrdiff_t>(oldestFetched),
                            records.end());
    context->logSequenceNumber =
        static_cast<std::uint32_t>((std::uint64_t{window.first} + count - 1) % kModulus);
    return 1;
}
