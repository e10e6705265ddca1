// The IP edition's presets: the program's own three on every analyzer,
// removed and made anew at each detection, and the foreign ones, listed for
// the operator to copy into the table.

#include <algorithm>
#include <climits>
#include <cstdio>
#include <functional>

#include "GuiRecord.h"
#include "IpPresets.h"
#include "QvxControl.h"
#include "QvxWalk.h"
#include "SnmpTools.h"
#include "UserInterface.h"

namespace {

constexpr const char* kPresetEntry = ".3.1.5.20.1";
constexpr const char* kPresetNameColumn = ".3.1.5.20.1.3";
constexpr std::uint32_t kNameColumn = 3;
constexpr std::uint32_t kStateColumn = 2;
constexpr std::uint32_t kDestinationColumn = 4;
constexpr std::uint32_t kPortColumn = 5;
constexpr std::uint32_t kSourceColumn = 6;
constexpr std::uint32_t kConfigurationColumn = 7;
constexpr std::uint32_t kRowStatusColumn = 11;
constexpr std::int32_t kRowDestroy = 6;
// What the program writes into the state column of every foreign row.
constexpr std::int32_t kForeignRowState = 2;

FunctionStatus Status(std::int32_t code) {
    return qvx_MakeFunctionStatus(code, 0);
}

// The OID of another column of a row the walk found: the name column's
// number, right after the entry, replaced.
std::string ColumnOf(const AsnObjectIdentifier& row, std::size_t columnAt, std::uint32_t column) {
    AsnObjectIdentifier other = row;
    other[columnAt] = column;
    return QVX_OidToStr(other);
}

std::string AddressText(const Ipv4Address& address) {
    char text[64];
    std::snprintf(text, sizeof text, "%d.%d.%d.%d", address[0], address[1], address[2], address[3]);
    return text;
}

// The name column's rows of one analyzer, walked.
FunctionStatus WalkPresetRows(const QvxInstrument& record, const Analyzer& analyzer,
                              const std::function<FunctionStatus(const QvxWalk& walk)>& onRow) {
    const std::string start = qvx_IndexOid_M(record.baseOid + kPresetNameColumn, analyzer.mac);
    return qvx_WalkRows(record.session, start, start, onRow);
}

// Where the column number stands in a row the walk found: the entry and the
// name column come before the MAC's six octets.
std::size_t ColumnPosition(const QvxWalk& walk) {
    return walk.PrefixLength() - 7;
}

// The row number, right after the MAC.
std::uint32_t RowNumber(const QvxWalk& walk) {
    return walk.Oid()[walk.PrefixLength()];
}

FunctionStatus SetOne(const QvxInstrument& record, const std::string& oid, std::int32_t value) {
    BindingList list;
    const FunctionStatus attached = qvx_AttachInt32SetBinding(list, "", oid, value);
    if (attached.code < 0) {
        return attached;
    }
    return qvx_SetAllBindings(record.session, std::move(list));
}

// Reads columns 4 to 7 of a found row and marks the row as foreign.
FunctionStatus ReadForeignRow(const QvxInstrument& record, const AsnObjectIdentifier& row,
                              std::size_t columnAt, IpPreset& preset) {
    std::int32_t port = 0;
    BindingList list;
    const struct {
        std::uint32_t column;
        ValueKind kind;
        BindingDestination destination;
    } reads[] = {
        {kDestinationColumn, KIND_IPV4, &preset.address},
        {kPortColumn, KIND_INT32, &port},
        {kSourceColumn, KIND_IPV4, &preset.sourceAddress},
        {kConfigurationColumn, KIND_TEXT, &preset.monitoringConfiguration},
    };
    for (const auto& read : reads) {
        const FunctionStatus attached = qvx_AttachGetBinding(
            list, "", ColumnOf(row, columnAt, read.column), read.kind, read.destination);
        if (attached.code < 0) {
            return attached;
        }
    }
    FunctionStatus status = qvx_GetAllBindings(record.session, std::move(list));
    if (status.code < 0) {
        return status;
    }
    preset.port = port;
    return SetOne(record, ColumnOf(row, columnAt, kStateColumn), kForeignRowState);
}

// "From analyzer 00:0A:1B:00:00:5A     -     name     |     239.1.1.1:5000
// |     10.0.0.1     |     configuration", five blanks around each separator.
std::string PresetLine(const Analyzer& analyzer, const IpPreset& preset) {
    const MacAddress& m = analyzer.mac;
    char mac[32];
    std::snprintf(mac, sizeof mac, "%.02X:%.02X:%.02X:%.02X:%.02X:%.02X", m[0], m[1], m[2], m[3],
                  m[4], m[5]);
    const std::string gap = "     ";
    return "From analyzer " + std::string(mac) + gap + "-" + gap + preset.name + gap + "|" + gap +
           preset.addressText + ":" + std::to_string(preset.port) + gap + "|" + gap +
           preset.sourceAddressText + gap + "|" + gap + preset.monitoringConfiguration;
}

// Own preset k (1 to 3) by its name at row of the analyzer, in one request.
FunctionStatus SetOwnPresetName(const QvxInstrument& record, const Analyzer& analyzer, int k,
                                std::uint32_t row) {
    const std::string name = std::string(OWN_PRESET_PREFIX) + std::to_string(k);
    BindingList list;
    const FunctionStatus attached = qvx_AttachOctstringSetBinding(
        list, record.baseOid, qvx_IndexOid_M_I(kPresetNameColumn, analyzer.mac, row), name);
    if (attached.code < 0) {
        return attached;
    }
    return qvx_SetAllBindings(record.session, std::move(list));
}

}  // namespace

FunctionStatus QVX_DeleteOrvaneIpPresets(QvxInstrument* record) {
    FunctionStatus result = Status(STATUS_SUCCESS);
    for (int a = 0; a < record->analyzerCount && a < kMaxAnalyzers; ++a) {
        const Analyzer& analyzer = record->analyzers[static_cast<std::size_t>(a)];
        std::vector<std::string> deletions;
        FunctionStatus status =
            WalkPresetRows(*record, analyzer, [&deletions](const QvxWalk& walk) {
                if (qvx_WalkValueText(walk.Value()).find(OWN_PRESET_PREFIX) != std::string::npos) {
                    deletions.push_back(
                        ColumnOf(walk.Oid(), ColumnPosition(walk), kRowStatusColumn));
                }
                return qvx_MakeFunctionStatus(STATUS_SUCCESS, 0);
            });
        if (status.code < 0) {
            return status;
        }
        // The last row found goes first, one row per request; a refused
        // deletion leaves this analyzer's other own rows in place.
        for (auto deletion = deletions.rbegin(); deletion != deletions.rend(); ++deletion) {
            status = SetOne(*record, *deletion, kRowDestroy);
            if (status.code < 0) {
                if (result.code >= 0) {
                    result = status;
                }
                break;
            }
        }
    }
    return result;
}

FunctionStatus QVX_AnalyzeAndConfigureIpPresets(QvxInstrument* record) {
    Gui.ipPresetsAvailable = 0;
    ClearListCtrl(Gui.ipPresetsPanel, IpPresetsPanel::LISTBOX);
    for (Analyzer& analyzer : record->analyzers) {
        analyzer.foreignPresets.clear();
        analyzer.ownPresetRows = {0, 0, 0};
    }
    bool someTookPresets = false;
    for (int a = 0; a < record->analyzerCount && a < kMaxAnalyzers; ++a) {
        Analyzer& analyzer = record->analyzers[static_cast<std::size_t>(a)];
        int found = 0;
        std::uint32_t highestRow = 0;
        FunctionStatus status = WalkPresetRows(*record, analyzer, [&](const QvxWalk& walk) {
            ++found;
            highestRow = std::max(highestRow, RowNumber(walk));
            IpPreset preset;
            preset.name = qvx_WalkValueText(walk.Value());
            const FunctionStatus read =
                ReadForeignRow(*record, walk.Oid(), ColumnPosition(walk), preset);
            if (read.code < 0) {
                return read;
            }
            preset.addressText = AddressText(preset.address);
            preset.sourceAddressText = AddressText(preset.sourceAddress);
            InsertListItem(Gui.ipPresetsPanel, IpPresetsPanel::LISTBOX, -1,
                           PresetLine(analyzer, preset), found * 10 + a);
            analyzer.foreignPresets.push_back(std::move(preset));
            return read;
        });
        if (status.code < 0) {
            return status;
        }
        analyzer.foreignPresetCount = found;
        if (found != 0) {
            Gui.ipPresetsAvailable = 1;
        }

        // The own presets go after the highest row in use, so that a gap in
        // the foreign rows never lets one of them be overwritten.
        status = Status(STATUS_SUCCESS);
        if (highestRow > static_cast<std::uint32_t>(INT_MAX - kOwnPresets)) {
            status = Status(STATUS_SNMP_SET_BAD_VALUE);  // no row left to create them on
        }
        for (int k = 1; k <= kOwnPresets && status.code >= 0; ++k) {
            const auto row = static_cast<std::uint32_t>(highestRow + static_cast<std::uint32_t>(k));
            status = SetOwnPresetName(*record, analyzer, k, row);
            analyzer.ownPresetRows[static_cast<std::size_t>(k - 1)] = static_cast<int>(row);
        }
        if (status.code >= 0) {
            someTookPresets = true;
        } else if (status.code == STATUS_SNMP_SET_BAD_VALUE) {
            // This analyzer cannot hold the presets, so it has no IP input.
            for (int p = 0; p < analyzer.portCount && p < kMaxPorts; ++p) {
                analyzer.ports[static_cast<std::size_t>(p)].usable = 0;
            }
        } else {
            return status;
        }
    }
    return Status(someTookPresets ? STATUS_SUCCESS : STATUS_SNMP_SET_BAD_VALUE);
}

FunctionStatus QVX_CreateOwnIpPresets(const QvxInstrument& record, int analyzer) {
    if (analyzer < 0 || analyzer >= kMaxAnalyzers) {
        return Status(STATUS_SNMP_ATTACH_SET_UNKNOWN_OID);
    }
    const Analyzer& own = record.analyzers[static_cast<std::size_t>(analyzer)];
    for (int k = 1; k <= kOwnPresets; ++k) {
        const int row = own.ownPresetRows[static_cast<std::size_t>(k - 1)];
        if (row <= 0) {
            continue;
        }
        const FunctionStatus status =
            SetOwnPresetName(record, own, k, static_cast<std::uint32_t>(row));
        if (status.code < 0) {
            return status;
        }
    }
    return Status(STATUS_SUCCESS);
}
