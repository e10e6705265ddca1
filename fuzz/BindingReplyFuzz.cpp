// What the program does with the instrument's replies, whatever they hold: a
// reply of another length, with other OIDs or other types than asked, an
// error status with any index. The device detection, the GETs of every
// object that the program reads, an event log's info row and the HALO
// router's counts and switch run against replies built from the input, with
// no network: SnmpMgrRequest and SnmpMgrGet (the GETs of binding lists) are
// wrapped at link time, and the wrappers turn the next input bytes into the
// octets of a reply PDU, let the SNMP library read them as it reads a reply
// off the wire, and hand the result to the real reply handling of the SNMP
// layer (SnmpMgrTakeReply, SnmpMgrTakeGetReply). Once the input is used up
// every request times out, so every walk ends.
//
// A reply, from the input: one byte of shape (bits 0-1: 3 times out, 2 gives
// the next byte's count of bindings instead of the request's; bit 2: the next
// two bytes are error status and index), then per binding a byte whose top
// bit says the name is changed (the request's name cut at the next byte and
// lengthened by up to three sub-identifiers that follow), a GETNEXT answer
// being the asked name lengthened by one; then the value's type byte, its
// length byte and its octets, as the wire carries them.
//
// Beside the sanitizers it checks what the layers promise: a reply taken has
// as many bindings as the request and, for GET and SET, its names; a reply
// refused leaves the bindings as they were (a GET's values are taken in
// order, and none from a refused reply); and the record that detection
// fills stays within its bounds.

#include <sys/stat.h>

#include <ftw.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "Edition.h"
#include "GuiRecord.h"
#include "QvxControl.h"
#include "RouterControl.h"
#include "SnmpManager.h"
#include "SnmpReply.h"
#include "SnmpReplyParse.h"
#include "Startup.h"
#include "qvxMib.h"

bool WrappedSnmpMgrRequest(
    SnmpSession session, int requestType, SnmpVarBindList& list, int& errorStatus,
    int& errorIndex) asm("__wrap__Z14SnmpMgrRequestliRSt6vectorI11SnmpVarBindSaIS0_EERiS4_");
bool WrappedSnmpMgrGet(SnmpSession session, SnmpGetBindings& bindings, int& errorStatus,
                       int& errorIndex) asm("__wrap__Z10SnmpMgrGetlR15SnmpGetBindingsRiS1_");

namespace {

std::string Sandbox;
std::thread::id FuzzThread;
int Requests = 0;  // that reached either wrapper
int Gets = 0;      // that reached SnmpMgrGet's

void Require(bool holds, const char* what) {
    if (!holds) {
        std::fprintf(stderr, "binding_reply_fuzz: %s\n", what);
        std::abort();
    }
}

// The input, read from the front; 0 once it is used up.
struct Input {
    const std::uint8_t* data = nullptr;
    std::size_t left = 0;

    bool More() const { return left > 0; }
    std::uint8_t Byte() {
        if (left == 0) {
            return 0;
        }
        --left;
        return *data++;
    }
    std::uint32_t Number() {
        std::uint32_t number = 0;
        for (int i = 0; i < 4; ++i) {
            number = number << 8 | Byte();
        }
        return number;
    }
};
Input In;

// ---- BER octets ----

void PutLength(std::vector<std::uint8_t>& out, std::size_t length) {
    if (length < 0x80) {
        out.push_back(static_cast<std::uint8_t>(length));
        return;
    }
    std::vector<std::uint8_t> octets;
    for (; length > 0; length >>= 8) {
        octets.insert(octets.begin(), static_cast<std::uint8_t>(length & 0xFF));
    }
    out.push_back(static_cast<std::uint8_t>(0x80 | octets.size()));
    out.insert(out.end(), octets.begin(), octets.end());
}

void PutTlv(std::vector<std::uint8_t>& out, std::uint8_t type,
            const std::vector<std::uint8_t>& content) {
    out.push_back(type);
    PutLength(out, content.size());
    out.insert(out.end(), content.begin(), content.end());
}

std::vector<std::uint8_t> Integer(std::int64_t number) {
    std::vector<std::uint8_t> octets;
    do {
        octets.insert(octets.begin(), static_cast<std::uint8_t>(number & 0xFF));
        number >>= 8;
    } while (number != 0 && number != -1);
    if (number == 0 && (octets.front() & 0x80) != 0) {
        octets.insert(octets.begin(), 0);
    } else if (number == -1 && (octets.front() & 0x80) == 0) {
        octets.insert(octets.begin(), 0xFF);
    }
    return octets;
}

void PutSubIdentifier(std::vector<std::uint8_t>& out, std::uint64_t number) {
    std::vector<std::uint8_t> octets{static_cast<std::uint8_t>(number & 0x7F)};
    for (number >>= 7; number > 0; number >>= 7) {
        octets.insert(octets.begin(), static_cast<std::uint8_t>(0x80 | (number & 0x7F)));
    }
    out.insert(out.end(), octets.begin(), octets.end());
}

std::vector<std::uint8_t> Oid(const AsnObjectIdentifier& name) {
    std::vector<std::uint8_t> octets;
    if (name.size() < 2) {
        PutSubIdentifier(octets, name.empty() ? 0 : name[0] * 40ULL);
        return octets;
    }
    PutSubIdentifier(octets, name[0] * 40ULL + name[1]);
    for (std::size_t i = 2; i < name.size(); ++i) {
        PutSubIdentifier(octets, name[i]);
    }
    return octets;
}

// The octets of the reply to a request for these names, from the input;
// empty for one that times out.
std::vector<std::uint8_t> ReplyOctets(int requestType, const SnmpVarBindList& request) {
    const std::uint8_t shape = In.Byte();
    if ((shape & 0x03) == 0x03) {
        return {};
    }
    std::size_t count = request.size();
    if ((shape & 0x03) == 0x02) {
        count = In.Byte() % (request.size() + 3);
    }
    std::int64_t errorStatus = 0;
    std::int64_t errorIndex = 0;
    if ((shape & 0x04) != 0) {
        errorStatus = In.Byte();
        errorIndex = static_cast<std::int8_t>(In.Byte());
    }
    std::vector<std::uint8_t> bindings;
    for (std::size_t k = 0; k < count; ++k) {
        const std::uint8_t how = In.Byte();
        AsnObjectIdentifier name =
            request.empty() ? AsnObjectIdentifier{1, 3} : request[k % request.size()].name;
        if ((how & 0x80) != 0) {
            name.resize(std::max<std::size_t>(2, In.Byte() % (name.size() + 1)));
            for (int extra = how & 0x03; extra > 0; --extra) {
                name.push_back(In.Number());
            }
        } else if (requestType == SNMP_REQUEST_GETNEXT) {
            name.push_back(In.Byte());
        }
        const std::uint8_t type = In.Byte();
        std::vector<std::uint8_t> value;
        for (std::size_t length = In.Byte(); length > 0 && In.More(); --length) {
            value.push_back(In.Byte());
        }
        std::vector<std::uint8_t> binding;
        PutTlv(binding, 0x06, Oid(name));
        PutTlv(binding, type, value);
        PutTlv(bindings, 0x30, binding);
    }
    std::vector<std::uint8_t> content;
    PutTlv(content, 0x02, Integer(1));
    PutTlv(content, 0x02, Integer(errorStatus));
    PutTlv(content, 0x02, Integer(errorIndex));
    PutTlv(content, 0x30, bindings);
    std::vector<std::uint8_t> pdu;
    PutTlv(pdu, 0xA2, content);
    return pdu;
}

bool Same(const SnmpVarBindList& a, const SnmpVarBindList& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t k = 0; k < a.size(); ++k) {
        const AsnAny& x = a[k].value;
        const AsnAny& y = b[k].value;
        if (a[k].name != b[k].name || x.asnType != y.asnType || x.number != y.number ||
            x.octets != y.octets || x.oid != y.oid) {
            return false;
        }
    }
    return true;
}

// ---- What runs against the replies ----

void FreshInstrument(QvxInstrument& record) {
    record = QvxInstrument{};
    record.agentAddress = "127.0.0.1";
    record.community = "public";
    record.session = 1;  // never looked up: every request is the wrapper's
}

void CheckInstrument(const QvxInstrument& record) {
    Require(record.analyzerCount >= 0 && record.analyzerCount <= kMaxAnalyzers,
            "an analyzer count beyond 0 to 8");
    Require(record.siteName.size() < kSiteNameLength, "a site name beyond 255 characters");
    Require(
        record.baseOid.empty() || record.baseOid == QVX_BASE_OID || record.baseOid == QVXS_BASE_OID,
        "a base OID of neither family");
    for (const Analyzer& analyzer : record.analyzers) {
        Require(analyzer.portCount >= 0 && analyzer.portCount <= kMaxPorts,
                "a port count beyond 0 to 4");
        for (const int octet : analyzer.mac) {
            Require(octet >= 0 && octet <= 255, "a MAC octet beyond 0 to 255");
        }
        for (const IpPreset& preset : analyzer.foreignPresets) {
            Require(preset.name.size() < kPresetTextLength &&
                        preset.monitoringConfiguration.size() < kPresetTextLength,
                    "a preset text beyond 255 characters");
        }
    }
    for (const MonitorConfiguration& configuration : record.monitorConfigurations) {
        Require(configuration.name.size() < kConfigurationNameLength,
                "a configuration name beyond 255 characters");
    }
}

// The device detection in the activation's order; each step also after a
// failed one, so that every step meets every kind of reply.
void Detect() {
    QvxInstrument record;
    FreshInstrument(record);
    QVX_GetType(&record);
    QVX_WriteAccessTest(&record);
    QVX_GetSystemSiteName(&record);
    QVX_GetCompatibleInputs(&record);
    CheckInstrument(record);
    if (EDITION == EDITION_IP) {
        QVX_DeleteOrvaneIpPresets(&record);
        QVX_AnalyzeAndConfigureIpPresets(&record);
        CheckInstrument(record);
    }
    QVX_GetMonitorConfigurations(&record);
    QVX_GetLimits(&record);
    CheckInstrument(record);
}

// Destinations of every kind, for the objects of the catalogue.
struct Destinations {
    std::int32_t int32 = 0;
    std::uint32_t uint32 = 0;
    std::string text;
    DateAndTime time;
    double number = 0;
    MeasureFloat measured;
    PortCapability capability{};
    Ipv4Address address{};
    MacAddress mac{};
    PortStateBits bits{};

    BindingDestination For(ValueKind kind) {
        switch (kind) {
            case KIND_INT32:
                return &int32;
            case KIND_UINT32:
                return &uint32;
            case KIND_TEXT:
                return &text;
            case KIND_DAT:
                return &time;
            case KIND_FP:
                return &number;
            case KIND_MF:
                return &measured;
            case KIND_APC:
                return &capability;
            case KIND_IPV4:
                return &address;
            case KIND_MAC_TEXT:
            case KIND_MAC:
                return &mac;
            case KIND_APSB:
                return &bits;
        }
        return {};
    }
};

// One GET of the objects that the next bytes pick from the catalogue, each
// with a destination of its kind.
void ReadObjects() {
    const auto catalogue = qvx_MibCatalogue();
    std::vector<Destinations> destinations(1 + In.Byte() % 8);
    BindingList list;
    MibIndex index;
    index.mac = {0x00, 0x0A, 0x1B, 0x00, 0x00, 0x35};
    index.name = "Default";
    for (Destinations& destination : destinations) {
        const MibObject& object = catalogue[In.Byte() % catalogue.size()];
        if (object.attach == nullptr || !object.kind.has_value()) {
            continue;
        }
        const std::string base = object.standardOid ? "" : QVX_BASE_OID;
        if (object.attach(list, base, index, destination.For(*object.kind)).code < 0) {
            return;
        }
    }
    qvx_GetAllBindings(1, std::move(list));
    for (const Destinations& destination : destinations) {
        Require(destination.text.size() <= 255, "a text beyond 255 characters");
    }
}

void ReadLogInfo() {
    std::uint32_t lowest = 0;
    std::uint32_t highest = 0;
    std::uint32_t count = 0;
    qvx_GetLogInfoTable(1, QVX_BASE_OID, lowest, highest, count,
                        {0x00, 0x0A, 0x1B, 0x00, 0x00, 0x35}, 1 + In.Byte() % 4);
}

void HaloRouter() {
    RouterRecord router;
    router.session = 1;
    if (Router_probelHALO_GetPortCounts(&router).code == STATUS_SUCCESS) {
        Router_probelHALO_SetSourceForDestinationPort(&router, 1 + In.Byte(), 1 + In.Byte());
    }
}

}  // namespace

bool WrappedSnmpMgrRequest(SnmpSession session, int requestType, SnmpVarBindList& list,
                           int& errorStatus, int& errorIndex) {
    (void)session;
    ++Requests;
    // Requests of the program's own threads, if any, find no agent.
    if (std::this_thread::get_id() != FuzzThread || !In.More()) {
        return false;
    }
    snmp_pdu* reply = ParseReplyPdu(ReplyOctets(requestType, list));
    if (reply == nullptr) {
        return false;
    }
    const SnmpVarBindList asked = list;
    const bool taken = SnmpMgrTakeReply(*reply, requestType, list, errorStatus, errorIndex);
    FreeReplyPdu(reply);
    if (!taken) {
        Require(Same(list, asked), "a refused reply changed the bindings");
        Require(SnmpMgrLastError() == SNMP_ERROR_REPLY_MISMATCH, "a refusal of another error");
    } else if (errorStatus == 0) {
        Require(list.size() == asked.size(), "a reply taken has another count");
        for (std::size_t k = 0; k < list.size() && requestType != SNMP_REQUEST_GETNEXT; ++k) {
            Require(list[k].name == asked[k].name, "a reply taken has another name");
        }
    }
    return taken;
}

namespace {

// The bindings of a wrapped GET, watching what the reply handling takes.
class WatchedBindings final : public SnmpGetBindings {
  public:
    explicit WatchedBindings(SnmpGetBindings& bindings) : bindings_(bindings) {}

    std::size_t Count() const override { return bindings_.Count(); }
    const AsnObjectIdentifier& Name(std::size_t k) const override { return bindings_.Name(k); }
    bool Take(std::size_t k, const AsnValueView& value) override {
        Require(k == taken_ && k < bindings_.Count(), "a value taken out of order");
        ++taken_;
        return bindings_.Take(k, value);
    }
    std::size_t Taken() const { return taken_; }

  private:
    SnmpGetBindings& bindings_;
    std::size_t taken_ = 0;
};

}  // namespace

bool WrappedSnmpMgrGet(SnmpSession session, SnmpGetBindings& bindings, int& errorStatus,
                       int& errorIndex) {
    (void)session;
    ++Requests;
    ++Gets;
    if (std::this_thread::get_id() != FuzzThread || !In.More()) {
        return false;
    }
    SnmpVarBindList asked(bindings.Count());
    for (std::size_t k = 0; k < asked.size(); ++k) {
        asked[k].name = bindings.Name(k);
    }
    snmp_pdu* reply = ParseReplyPdu(ReplyOctets(SNMP_REQUEST_GET, asked));
    if (reply == nullptr) {
        return false;
    }
    WatchedBindings watched(bindings);
    const bool taken = SnmpMgrTakeGetReply(*reply, watched, errorStatus, errorIndex);
    FreeReplyPdu(reply);
    if (!taken) {
        Require(watched.Taken() == 0, "a refused reply gave values");
        Require(SnmpMgrLastError() == SNMP_ERROR_REPLY_MISMATCH, "a refusal of another error");
    } else if (errorStatus != 0) {
        Require(watched.Taken() == 0, "an error reply gave values");
    }
    return taken;
}

namespace {

int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) {
    return std::remove(path);
}

void RemoveSandbox() {
    if (!Sandbox.empty()) {
        nftw(Sandbox.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    (void)argc;
    (void)argv;
    char folder[] = "/tmp/orvane-fuzz-XXXXXX";
    if (mkdtemp(folder) == nullptr) {
        std::abort();
    }
    Sandbox = folder;
    std::atexit(RemoveSandbox);
    setenv("ORVANE_REGISTRY", (Sandbox + "/registry").c_str(), 1);
    setenv("ORVANE_HEADLESS", "1", 1);
    static char name[] = "orvane";
    static char* arguments[] = {name, nullptr};
    // The IP presets panel that detection lists the presets in.
    if (StartUpProgram(1, arguments) != 0) {
        std::abort();
    }
    StartSnmpLibrary();
    FuzzThread = std::this_thread::get_id();
    return 0;
}

// The first byte picks what runs: bit 0 detection, bit 1 the catalogue's
// objects, bit 2 an event log's info row, bit 3 the HALO router.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    In = Input{data, size};
    Requests = 0;
    Gets = 0;
    const std::uint8_t what = In.Byte();
    if ((what & 0x01) != 0) {
        Detect();
    }
    if ((what & 0x02) != 0) {
        ReadObjects();
    }
    if ((what & 0x04) != 0) {
        ReadLogInfo();
    }
    if ((what & 0x08) != 0) {
        HaloRouter();
    }
    // Detection, the log's info row and the router always send (the objects
    // picked may all be unread ones): a changed signature would leave a
    // wrapper unused and the replies untested.
    Require((what & 0x0D) == 0 || Requests > 0, "SnmpMgrRequest is not wrapped");
    // Detection's first step is a GET of a binding list.
    Require((what & 0x01) == 0 || Gets > 0, "SnmpMgrGet is not wrapped");
    return 0;
}
