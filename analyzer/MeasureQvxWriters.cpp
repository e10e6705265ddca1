// The writers of one entry's parameters: the RF tuning of each standard, the
// IP input of the IP edition and the port's user texts. One binding list and
// one SET request per call; the status goes back unchanged, nothing is shown
// or retried here.

#include <array>
#include <cstdint>

#include "Edition.h"
#include "MeasureQvxControl.h"
#include "MeasureQvxFrame.h"
#include "RouterControl.h"
#include "qvxMib.h"

namespace {

// A user-text value holds at most this many characters.
constexpr std::size_t kUserTextLength = 255;
// The site name is cut to this length before it goes into its column, well below the general limit
// that applies to each user text.
constexpr std::size_t kSiteNameInUserText = 20;

// Appends SET bindings to one list and remembers the first failure, after
// which it appends nothing more.
class SetRequest {
  public:
    // The instrument is kept by reference and must outlive the request, while the port address is
    // copied, so a temporary may be passed for it.
    SetRequest(const QvxInstrument& instrument, const PortAddress& port)
        : instrument_(instrument), port_(port) {
        // A port without a valid address fails the request before anything is appended, so the
        // writers below need no check of their own: each append is skipped and Send returns this
        // status without contacting the instrument.
        if (!port.valid) {
            status_ = UnaddressableSet();
        }
    }

    void Text(const std::string& column, const std::string& text) {
        if (Ok()) {
            status_ = qvx_AttachOctstringSetBinding(list_, instrument_.baseOid,
                                                    PortIndexOid(column, port_), text);
        }
    }
    void Integer(const std::string& column, std::int32_t value) {
        if (Ok()) {
            status_ = qvx_AttachInt32SetBinding(list_, instrument_.baseOid,
                                                PortIndexOid(column, port_), value);
        }
    }
    void Gauge(const std::string& column, std::uint32_t value) {
        if (Ok()) {
            status_ = qvx_AttachGauge32SetBinding(list_, instrument_.baseOid,
                                                  PortIndexOid(column, port_), value);
        }
    }
    // Only a negative code is a failure. The status holds the result of the latest append that
    // ran, and since a negative one blocks all later appends, the first failure is what remains.
    bool Ok() const { return status_.code >= 0; }
    FunctionStatus Status() const { return status_; }
    BindingList& List() { return list_; }

    // Sends what was collected as one SET request, or returns the first append failure with
    // nothing sent. Any non-negative result is replaced by a plain STATUS_SUCCESS, so callers see
    // a single success code.
    FunctionStatus Send() {
        if (!Ok()) {
            return status_;
        }
        // The list is moved out here, so a request object serves for one Send.
        const FunctionStatus sent = qvx_SetAllBindings(instrument_.session, std::move(list_));
        if (sent.code < 0) {
            return sent;
        }
        return qvx_MakeFunctionStatus(STATUS_SUCCESS, 0);
    }

  private:
    const QvxInstrument& instrument_;
    PortAddress port_;
    BindingList list_;
    FunctionStatus status_{};
};

// Joins a table row prefix and a column number: ".3.1.5.5.1" and 6 give ".3.1.5.5.1.6". The port's
// index is added later by PortIndexOid.
std::string Column(const char* row, int column) {
    return std::string(row) + "." + std::to_string(column);
}

// The port the entry's row of a table names; IP preset rows take the row
// number in place of the port.
PortAddress PresetRow(const QvxInstrument& instrument, const ConfigurationEntry& entry, int row) {
    // Port 1 serves only as a template for the analyzer's part of the address. Its valid flag is
    // carried over as it is, and the row number is not checked here.
    PortAddress address = AnalyzerPortAddress(instrument, entry.analyzer, 1);
    address.port = row;
    return address;
}

// Packs the address as four raw bytes, not as dotted text: 200 becomes the single byte 0xC8. The
// string is created with its length of 4, so a zero part stays in it as a byte instead of ending
// it.
std::string AddressOctets(const std::array<int, 4>& address) {
    std::string octets(4, '\0');
    for (std::size_t i = 0; i < 4; ++i) {
        octets[i] = static_cast<char>(static_cast<unsigned>(address[i]) & 0xFFU);
    }
    return octets;
}

}  // namespace

// The bandwidth number depends on the port's hardware flag: index 2 goes out as 8 with W61 and as
// 7 without it.
FunctionStatus QVX_SetDvbTConfiguration(const QvxInstrument& instrument,
                                        const ConfigurationEntry& entry) {
    constexpr const char* row = ".3.1.5.5.1";
    const PortAddress port = EntryPort(instrument, entry);
    // The validity test must come first, because only a valid port may be used to index the two
    // arrays. Entry ports count from 1, the array from 0.
    const bool w61 = port.valid && instrument.analyzers[static_cast<std::size_t>(entry.analyzer)]
                                           .ports[static_cast<std::size_t>(entry.port - 1)]
                                           .hasW61 != 0;
    SetRequest request(instrument, port);
    request.Text(Column(row, 5), qvx_CenterFrequencyText(entry.frequency));
    // The W61 ring starts at "6 MHz", the other one at "5 MHz".
    request.Gauge(Column(row, 6),
                  static_cast<std::uint32_t>(entry.dvbtBandwidthIndex + (w61 ? 6 : 5)));
    // The offset index is shifted by 2, so index 0 goes out as 2.
    request.Integer(Column(row, 7), entry.dvbtFrequencyOffsetIndex + 2);
    request.Integer(Column(row, 8), entry.dvbtStreamIndex);
    // Column 10 is written only on W61 ports. The choice goes out as 1 for on and 2 for off, never
    // as 0.
    if (w61) {
        request.Integer(Column(row, 10), entry.dvbtPreselectorIndex != 0 ? 1 : 2);
    }
    return request.Send();
}

FunctionStatus QVX_SetDvbSConfiguration(const QvxInstrument& instrument,
                                        const ConfigurationEntry& entry) {
    constexpr const char* row = ".3.1.5.10.1";
    SetRequest request(instrument, EntryPort(instrument, entry));
    request.Text(Column(row, 5), qvx_CenterFrequencyText(entry.frequency));
    request.Integer(Column(row, 6), qvx_SymbolRateToInstrument(entry.dvbsSymbolRate));
    request.Integer(Column(row, 7), entry.dvbsStandardIndex);
    // "DiSEqC" is 3 on the instrument; 2 is never sent.
    request.Integer(Column(row, 8), entry.dvbsLnbControlIndex < 2 ? entry.dvbsLnbControlIndex
                                                                  : entry.dvbsLnbControlIndex + 1);
    request.Integer(Column(row, 9), entry.dvbsPolarisationIndex);
    // The satellite list counts from 0 in the entry and from 1 in the request.
    request.Integer(Column(row, 10), entry.dvbsSatelliteIndex + 1);
    request.Integer(Column(row, 11), entry.dvbsSearchRange);
    request.Integer(Column(row, 12), entry.dvbsSpectrumIndex);
    return request.Send();
}

FunctionStatus QVX_SetDvbCConfiguration(const QvxInstrument& instrument,
                                        const ConfigurationEntry& entry) {
    constexpr const char* row = ".3.1.5.15.1";
    const bool atsc = entry.inputMode == "ATSC";
    const bool j83b = entry.inputMode == "J83B";
    SetRequest request(instrument, EntryPort(instrument, entry));
    request.Text(Column(row, 5), qvx_CenterFrequencyText(entry.frequency));
    // ATSC entries leave columns 6 and 7 out of the request altogether. Otherwise bandwidth index
    // 2 goes out as 8. For J83B, constellation index 0 becomes 3 and any other becomes 5, while
    // the remaining modes send their index unchanged.
    if (!atsc) {
        request.Integer(Column(row, 6), entry.cableBandwidthIndex + 6);
        // The J83B ring holds only 64QAM and 256QAM.
        request.Integer(Column(row, 7), j83b ? (entry.cableConstellationIndex == 0 ? 3 : 5)
                                             : entry.cableConstellationIndex);
    }
    request.Integer(Column(row, 8), qvx_SymbolRateToInstrument(entry.cableSymbolRate));
    request.Integer(Column(row, 9), entry.cableSidebandIndex);
    return request.Send();
}

FunctionStatus QVX_SetDvbT2Configuration(const QvxInstrument& instrument,
                                         const ConfigurationEntry& entry) {
    constexpr const char* row = ".3.1.5.25.1";
    SetRequest request(instrument, EntryPort(instrument, entry));
    request.Text(Column(row, 5), qvx_CenterFrequencyText(entry.frequency));
    // There is a single bandwidth numbering here, whatever the port's hardware: index 0 goes out
    // as 5, index 3 as 8.
    request.Gauge(Column(row, 6), static_cast<std::uint32_t>(entry.dvbt2BandwidthIndex + 5));
    request.Integer(Column(row, 7), entry.dvbt2FrequencyOffsetIndex + 2);
    request.Integer(Column(row, 8), entry.plpId);
    // Unlike in the DVB-T writer, the preselector is sent for every port, again as 1 or 2.
    request.Integer(Column(row, 10), entry.dvbt2PreselectorIndex != 0 ? 1 : 2);
    return request.Send();
}

// Writes one IP preset row, addressed by ipIndex in place of a port. With ipFlag 0 the same
// request also sets two further columns to 1.
FunctionStatus QVX_SetIpConfiguration(const QvxInstrument& instrument,
                                      const ConfigurationEntry& entry, int ipIndex, int ipFlag) {
    constexpr const char* row = ".3.1.5.20.1";
    SetRequest request(instrument, PresetRow(instrument, entry, ipIndex));
    request.Text(Column(row, 4), AddressOctets(entry.ipAddress));
    request.Integer(Column(row, 5), entry.ipPort);
    request.Text(Column(row, 6), AddressOctets(entry.sourceAddress));
    request.Text(Column(row, 7),
                 CutText(entry.ipMonitorConfiguration, kIpMonitorConfigurationLength - 1));
    // The Ok test also guards the array access below: after an invalid address, entry.analyzer may
    // not be a usable index.
    if (ipFlag == 0 && request.Ok()) {
        const int firstOwn =
            instrument.analyzers[static_cast<std::size_t>(entry.analyzer)].ownPresetRows[0];
        // The column follows from the row's distance to the analyzer's first own preset row: if
        // that is row 5, ipIndex 6 writes column 9. An ipIndex below the first own row would land
        // on a column below 8.
        request.Integer(Column(row, 8 + (ipIndex - firstOwn)), 1);
        request.Integer(Column(row, 2), 1);
    }
    return request.Send();
}

// Appends to the caller's list and sends nothing, so the texts can share a request with other
// bindings. It stops at the first failed append and returns that status.
FunctionStatus QVX_AttachUserTexts(const QvxInstrument& instrument, const ConfigurationEntry& entry,
                                   BindingList& bindings) {
    constexpr const char* row = ".3.1.2.5.1";
    const PortAddress port = RouterFedPort(instrument, entry);
    if (!port.valid) {
        // This empties the whole list, including whatever the caller had put in before the call.
        bindings.Clear();
        return UnaddressableSet();
    }
    // The cut applies to the finished text, so a prefix uses up part of the limit: with "!!" in
    // front, 253 characters of the alias remain.
    const auto append = [&](int column, const std::string& text) {
        return qvx_AttachOctstringSetBinding(bindings, instrument.baseOid,
                                             PortIndexOid(Column(row, column), port),
                                             CutText(text, kUserTextLength));
    };
    FunctionStatus status{};
    if (EDITION == EDITION_TS_ROUTER && Router.type != ROUTER_TYPE_INTERN) {
        static constexpr const char* prefixes[] = {"", "!", "!!"};
        const int variant = entry.userTextVariant;
        // The range test keeps the array index within 0 to 2; every other variant, negative ones
        // included, gets "!!!".
        const std::string prefix = variant >= 0 && variant <= 2 ? prefixes[variant] : "!!!";
        status = append(5, prefix + entry.alias);
        if (status.code < 0) {
            return status;
        }
    }
    status = append(10, CutText(instrument.siteName, kSiteNameInUserText));
    if (status.code < 0) {
        return status;
    }
    // Here the alias goes out without the prefix that column 5 may carry.
    return append(11, entry.alias);
}

// Sends the user texts alone, in a request of their own. If attaching fails, nothing is sent;
// otherwise the SET status is returned just as it came.
FunctionStatus QVX_SetUserTexts(const QvxInstrument& instrument, const ConfigurationEntry& entry) {
    BindingList list;
    const FunctionStatus attached = QVX_AttachUserTexts(instrument, entry, list);
    if (attached.code < 0) {
        return attached;
    }
    return qvx_SetAllBindings(instrument.session, std::move(list));
}
