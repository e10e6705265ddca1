/*
 * Detects the connected instrument over SNMP and works out which of its input ports the edition
 * may use. Reads are queued in a binding list together with their destinations, and the values
 * arrive once qvx_GetAllBindings sends that list. QVX_GetType has to run before the other
 * requests, because the base OID it stores heads their OIDs. QVX_GetCompatibleInputs then goes
 * from analyzer count to MACs, port counts and port data, each step supplying the index for the
 * next. A failing step returns its status at once and leaves in the record what was filled before
 * it.
 */
#include "QvxControl.h"

#include <strings.h>

#include <algorithm>

#include "GuiRecord.h"
#include "MainRecord.h"
#include "QvxWalk.h"
#include "RouterControl.h"
#include "UserInterface.h"
#include "gui.h"
#include "qvxMib.h"
#include "qvxTexts.h"

QvxInstrument Qvx;

namespace {

// These object IDs leave out the base OID, so the same suffixes serve both the QVX and the QVXS
// family.
constexpr const char* kPortCapabilityColumn = ".3.1.2.5.1.2";
constexpr const char* kDvbtPreselectorColumn = ".3.1.5.5.1.10";
constexpr const char* kWriteAccessTestObject = ".5.3.4.1";
constexpr std::int32_t kPreselectorOn = 1;
constexpr std::int32_t kPreselectorOff = 2;
// AdjustPortCapability reads exactly this many characters without looking for a terminator, so no
// mask text may be shorter.
constexpr std::size_t kCapabilityMaskLength = 11;

FunctionStatus Success() {
    return qvx_MakeFunctionStatus(STATUS_SUCCESS, 0);
}

// The length counts a terminator as well: with 50, a text of 49 characters stays whole and one of
// 50 loses its last. It must be at least 1, since length - 1 is unsigned.
std::string Cut(std::string text, std::size_t length) {
    if (text.size() > length - 1) {
        text.resize(length - 1);
    }
    return text;
}

// The site name under a base, into a scratch text: the family test.
FunctionStatus ReadSiteNameUnder(const QvxInstrument& record, const std::string& base) {
    // The name goes to a local, so testing a family does not touch record->siteName; only the
    // status matters here.
    std::string scratch;
    BindingList list;
    const FunctionStatus attached = qvx_AttachGetSystemSiteName(list, base, &scratch);
    if (attached.code < 0) {
        return attached;
    }
    return qvx_GetAllBindings(record.session, std::move(list));
}

// The capability slot that mask character k stands for: slot 3 has none.
int MaskSlot(std::size_t k) {
    // Characters 0 to 2 map to slots 0 to 2, and from 3 on the slot is one higher: character 3 is
    // slot 4 and character 10 is slot 11.
    return static_cast<int>(k < 3 ? k : k + 1);
}

bool AnyOf(const PortCapability& capability, std::initializer_list<int> slots) {
    return std::any_of(slots.begin(), slots.end(),
                       [&capability](int slot) { return capability[slot] == 1; });
}

// Depends on the slots from CAP_ASI to CAP_ATSC being numbered in one run; a capability beyond
// CAP_ATSC does not make the result true.
bool AnyUpToAtsc(const PortCapability& capability) {
    for (int slot = CAP_ASI; slot <= CAP_ATSC; ++slot) {
        if (capability[slot] == 1) {
            return true;
        }
    }
    return false;
}

}  // namespace

// Resetting the count is enough to invalidate the analyzers, as their old entries stay in the
// array but lie beyond it. The session number is only set to 0, not closed, so a session still
// open must be ended before this call.
void Init_QvxControl(QvxInstrument* record) {
    record->analyzerCount = 0;
    record->monitorConfigurations.clear();
    if (EDITION == EDITION_IP) {
        for (Analyzer& analyzer : record->analyzers) {
            analyzer.foreignPresetCount = 0;
            analyzer.foreignPresets.clear();
        }
    }
    record->session = 0;
    std::string text;
    GetCtrlVal(Gui.mainPanel, TEXT_QVX_IP, text);
    record->agentAddress = Cut(text, kAgentAddressLength);
    // Emptied between the two reads so that the address cannot remain in the text and end up as
    // the community.
    text.clear();
    GetCtrlVal(Gui.mainPanel, TEXT_COMMUNITY, text);
    record->community = Cut(text, kCommunityLength);
}

// Family and base OID are stored before each read, so they always describe the last attempt. When
// both reads fail the record is left as a QVXS, and only the returned status tells that nothing
// answered.
FunctionStatus QVX_GetType(QvxInstrument* record) {
    record->isQvxs = 0;
    record->baseOid = QVX_BASE_OID;
    const FunctionStatus status = ReadSiteNameUnder(*record, record->baseOid);
    if (status.code >= 0) {
        return status;
    }
    // Whatever made the first read fail, the instrument may be a QVXS.
    record->isQvxs = 1;
    record->baseOid = QVXS_BASE_OID;
    return ReadSiteNameUnder(*record, record->baseOid);
}

FunctionStatus QVX_WriteAccessTest(QvxInstrument* record) {
    BindingList list;
    // A read would not show whether the community has write rights, so an actual SET is sent and
    // its status is the answer.
    const FunctionStatus attached = qvx_AttachGauge32SetBinding(
        list, record->baseOid, qvx_IndexOid_I(kWriteAccessTestObject, 0), 1);
    if (attached.code < 0) {
        return attached;
    }
    return qvx_SetAllBindings(record->session, std::move(list));
}

FunctionStatus QVX_GetSystemSiteName(QvxInstrument* record) {
    BindingList list;
    const FunctionStatus attached =
        qvx_AttachGetSystemSiteName(list, record->baseOid, &record->siteName);
    if (attached.code < 0) {
        return attached;
    }
    return qvx_GetAllBindings(record->session, std::move(list));
}

FunctionStatus QVX_GetAnalyzerPortCount(QvxInstrument* record) {
    // Clamped because the value indexes the fixed analyzer array below; a count out of range would
    // run past its end.
    const int count = std::clamp(record->analyzerCount, 0, kMaxAnalyzers);
    for (int i = 0; i < count; ++i) {
        Analyzer& analyzer = record->analyzers[static_cast<std::size_t>(i)];
        analyzer.portCount = 0;
        // Each analyzer's walk starts at its own rows: the instrument need
        // not number its analyzers in the order of their MACs.
        const std::string prefix =
            qvx_IndexOid_M(record->baseOid + kPortCapabilityColumn, analyzer.mac);
        // The prefix serves as both the limit and the starting point of the walk, so it covers
        // just this analyzer's rows, one per port. The rows' values are not looked at.
        const FunctionStatus status =
            qvx_WalkRows(record->session, prefix, prefix, [&analyzer](const QvxWalk&) {
                ++analyzer.portCount;
                return qvx_MakeFunctionStatus(STATUS_SUCCESS, 0);
            });
        // Rows beyond the ports an analyzer can have are not ports, also
        // when the walk fails after them: the count indexes the port array.
        analyzer.portCount = std::min(analyzer.portCount, kMaxPorts);
        if (status.code < 0) {
            return status;
        }
    }
    return Success();
}

// Compares the MACs as text and ignores case, so only the sign of the result has a meaning, not
// its size.
int InputViaMACCompare(const Analyzer* a, const Analyzer* b) {
    std::string left;
    std::string right;
    QVX_MACToS256(a->mac, left);
    QVX_MACToS256(b->mac, right);
    return strcasecmp(left.c_str(), right.c_str());
}

// For J83 the 'x' characters at 6 to 9 keep slots 7 to 10 as reported, while the zeros clear the
// other slots that the mask covers. An edition without a case of its own gets the Basic mask,
// which keeps everything.
const char* PortCapabilityMask(Edition edition, const std::string& routerType) {
    switch (edition) {
        case EDITION_TS_ROUTER:
            return routerType == ROUTER_TYPE_INTERN ? "xxxxxxxxxxx" : "x0000000000";
        case EDITION_DVB_T2:
            return "0000000000x";
        case EDITION_DVB_S:
            return "0000x000000";
        case EDITION_DVB_TH:
            return "000x0000000";
        case EDITION_J83:
            return "000000xxxx0";
        case EDITION_IP:
            return "00000x00000";
        case EDITION_BASIC:
        default:
            return "xxxxxxxxxxx";
    }
}

// Expects flags that AdjustPortCapability has already masked. Some cases return the slot itself
// instead of 0 or 1, which is why QVX_GetCompatibleInputs tests the result for exactly 1.
int PortUsableInEdition(Edition edition, const std::string& routerType,
                        const PortCapability& capability) {
    switch (edition) {
        case EDITION_TS_ROUTER:
            if (routerType == ROUTER_TYPE_INTERN) {
                return AnyUpToAtsc(capability) ? 1 : 0;
            }
            return capability[CAP_ASI];
        case EDITION_DVB_T2:
            return capability[CAP_DVBT2];
        case EDITION_DVB_S:
            return capability[CAP_DVBS];
        case EDITION_DVB_TH:
            return capability[CAP_DVBT] == 1 ? 1 : 0;
        case EDITION_J83:
            return AnyOf(capability, {CAP_DVBC, CAP_J83B, CAP_J83C, CAP_ATSC}) ? 1 : 0;
        case EDITION_IP:
            return 1;
        case EDITION_BASIC:
        default:
            return AnyUpToAtsc(capability) ? 1 : 0;
    }
}

void AdjustPortCapability(PortCapability& capability) {
    const char* mask = PortCapabilityMask(EDITION, Router.type);
    const bool offline = Main.offlineMode.load() != 0;
    for (std::size_t k = 0; k < kCapabilityMaskLength; ++k) {
        const int slot = MaskSlot(k);
        // A digit wins even offline: only slots the edition leaves open are raised to 1, so
        // offline mode never offers an input type the edition excludes.
        if (mask[k] != 'x') {
            capability[static_cast<std::size_t>(slot)] = mask[k] - '0';
        } else if (offline) {
            capability[static_cast<std::size_t>(slot)] = 1;
        }
    }
}

FunctionStatus QVX_CheckForW61(QvxInstrument* record, int analyzerIndex, int portIndex) {
    // Both indexes are 0-based, and they are checked before either array is accessed.
    if (analyzerIndex < 0 || analyzerIndex >= kMaxAnalyzers || portIndex < 0 ||
        portIndex >= kMaxPorts) {
        return qvx_MakeFunctionStatus(STATUS_SNMP_ATTACH_GET_UNKNOWN_OID, 0);
    }
    Analyzer& analyzer = record->analyzers[static_cast<std::size_t>(analyzerIndex)];
    AnalyzerPort& port = analyzer.ports[static_cast<std::size_t>(portIndex)];
    if (record->isQvxs == 1) {
        // Every DVB-T port of a QVXS has the option.
        port.hasW61 = 1;
        return Success();
    }
    // Port rows are numbered from 1 on the instrument, so port index 0 reads row 1.
    const std::string suffix = qvx_IndexOid_M_I(kDvbtPreselectorColumn, analyzer.mac,
                                                static_cast<std::uint32_t>(portIndex + 1));
    std::int32_t preselector = 0;
    BindingList read;
    FunctionStatus status =
        qvx_AttachGetBinding(read, record->baseOid, suffix, KIND_INT32, &preselector);
    if (status.code < 0) {
        return status;
    }
    status = qvx_GetAllBindings(record->session, std::move(read));
    if (status.code < 0) {
        return status;
    }
    // A preselector that is already on proves the option, and returning here keeps the probe below
    // from switching it off.
    if (preselector == kPreselectorOn) {
        port.hasW61 = 1;
        return Success();
    }
    // Only a port with the option has a preselector that can be switched off.
    BindingList write;
    // The probe writes the off value, so a port that has the option and was off stays as it was.
    status = qvx_AttachInt32SetBinding(write, record->baseOid, suffix, kPreselectorOff);
    if (status.code < 0) {
        return status;
    }
    status = qvx_SetAllBindings(record->session, std::move(write));
    if (status.code >= 0) {
        port.hasW61 = 1;
    } else if (status.code == STATUS_SNMP_SET_BAD_VALUE) {
        // Only a bad-value refusal proves that the option is absent. Any other error, such as a
        // lost connection, says nothing about the port and is returned with hasW61 unchanged.
        port.hasW61 = 0;
    } else {
        return status;
    }
    return Success();
}

FunctionStatus QVX_GetCompatibleInputs(QvxInstrument* record) {
    bool anyUsable = false;
    // Cleared first, so a failure while reading the count leaves no analyzers from an earlier
    // detection valid.
    record->analyzerCount = 0;

    std::uint32_t reported = 0;
    BindingList countList;
    FunctionStatus status = qvx_AttachGetSystemAnalyzerCount(countList, record->baseOid, &reported);
    if (status.code < 0) {
        return status;
    }
    status = qvx_GetAllBindings(record->session, std::move(countList));
    if (status.code < 0) {
        return status;
    }
    // The minimum is taken while the number is still unsigned: a report of 4294967295 becomes 8,
    // whereas converting it first could give a negative count.
    record->analyzerCount = static_cast<int>(std::min<std::uint32_t>(reported, kMaxAnalyzers));

    // All MACs are fetched in one request, and they must be in the record before the port walks,
    // which are indexed by MAC.
    BindingList macs;
    for (int n = 1; n <= record->analyzerCount; ++n) {
        status = qvx_AttachGetMacAddress(macs, record->baseOid, n,
                                         &record->analyzers[static_cast<std::size_t>(n - 1)].mac);
        if (status.code < 0) {
            return status;
        }
    }
    status = qvx_GetAllBindings(record->session, std::move(macs));
    if (status.code < 0) {
        return status;
    }

    status = QVX_GetAnalyzerPortCount(record);
    if (status.code < 0) {
        return status;
    }

    for (int a = 0; a < record->analyzerCount; ++a) {
        Analyzer& analyzer = record->analyzers[static_cast<std::size_t>(a)];
        // One request per analyzer carries type and capability of all its ports. The destinations
        // point into the record's fixed arrays, so they stay valid until the answer arrives.
        BindingList ports;
        for (int p = 1; p <= analyzer.portCount; ++p) {
            AnalyzerPort& port = analyzer.ports[static_cast<std::size_t>(p - 1)];
            status =
                qvx_AttachGetAnalyzerPortType(ports, record->baseOid, analyzer.mac, p, &port.type);
            if (status.code < 0) {
                return status;
            }
            status = qvx_AttachGetAnalyzerPortCapability(ports, record->baseOid, analyzer.mac, p,
                                                         &port.capability);
            if (status.code < 0) {
                return status;
            }
        }
        status = qvx_GetAllBindings(record->session, std::move(ports));
        if (status.code < 0) {
            return status;
        }
        for (int p = 0; p < analyzer.portCount; ++p) {
            AnalyzerPort& port = analyzer.ports[static_cast<std::size_t>(p)];
            // Masking has to come before the usable test; otherwise an input type the edition
            // excludes could still make the port usable.
            AdjustPortCapability(port.capability);
            port.usable = PortUsableInEdition(EDITION, Router.type, port.capability);
            if (EDITION == EDITION_DVB_TH && port.usable == 1) {
                status = QVX_CheckForW61(record, a, p);
                if (status.code < 0) {
                    return status;
                }
            }
            anyUsable = anyUsable || port.usable == 1;
        }
    }

    if (record->isQvxs != 1) {
        // Insertion sort: equal MACs keep the instrument's order.
        const auto begin = record->analyzers.begin();
        // Runs after all port reads, because QVX_CheckForW61 finds its analyzer by position. Whole
        // entries are swapped, so ports and flags move with their MAC. MACs ending in 03, 01, 02
        // become 01, 03, 02 after the first pass and 01, 02, 03 after the second.
        for (auto next = begin + 1; next < begin + record->analyzerCount; ++next) {
            for (auto at = next; at != begin && InputViaMACCompare(&*at, &*(at - 1)) < 0; --at) {
                std::swap(*at, *(at - 1));
            }
        }
    }
    // The entries stay filled, but a count of 0 tells callers that there is nothing to choose.
    if (!anyUsable) {
        record->analyzerCount = 0;
    }
    return Success();
}
