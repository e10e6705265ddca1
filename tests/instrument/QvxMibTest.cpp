// The MIB catalogue's shape: the OID text, kind and destination of what each
// accessor appends, for both families; the enumeration of the catalogue; and
// the value encodings of the configuration tables.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "MibTestSupport.h"
#include "SnmpTools.h"
#include "qvxMib.h"

namespace {

constexpr FunctionStatus OK{STATUS_SUCCESS, 0};
// Each accessor is handed its base as an argument, so every case runs once per entry here and a
// base fixed inside an accessor would fail one of the two rounds.
const std::vector<std::string> BASES = {QVX_BASE_OID, QVXS_BASE_OID};

// 02:00:00:01:02:0A
const MacAddress MAC = {2, 0, 0, 1, 2, 10};
// The octets of MAC as decimal sub-identifiers, so hex 0A becomes 10. The leading dot lets it be
// joined straight onto a column's suffix; it has to change together with MAC.
const std::string MAC_TEXT = ".2.0.0.1.2.10";

// Goes through the OID stored in the binding instead of the text that was passed in, so a
// comparison also covers the parsing of that text.
std::string OidText(const BindingItem& item) {
    return QVX_OidToStr(item.varBind.name);
}

using Slots = MibTestSlots;

// The lambda in `attach` hides the different index arguments and destination types of the
// accessors behind one signature. `oidAfterBase` starts with a dot because the test joins it
// directly to the base, and `kind` also selects the slot whose address the binding must hold.
struct ShapeCase {
    const char* accessor;
    std::function<FunctionStatus(BindingList&, const std::string&, Slots&)> attach;
    std::string oidAfterBase;
    ValueKind kind;
};

// A handful of accessors of every table, called by name, with the OID text
// written out by hand.
std::vector<ShapeCase> ShapeCases() {
    // Gives ".2.0.0.1.2.10.2": six MAC octets, then the port as the last sub-identifier.
    const std::string port2 = MAC_TEXT + ".2";
    return {
        {"qvx_AttachGetSystemSiteName",
         [](BindingList& l, const std::string& b, Slots& s) {
             return qvx_AttachGetSystemSiteName(l, b, &s.text);
         },
         ".3.1.1.1.0", KIND_TEXT},
        {"qvx_AttachGetSystemAnalyzerCount",
         [](BindingList& l, const std::string& b, Slots& s) {
             return qvx_AttachGetSystemAnalyzerCount(l, b, &s.u32);
         },
         ".3.1.2.1.0", KIND_UINT32},
        {"qvx_AttachGetMacAddress",
         [](BindingList& l, const std::string& b, Slots& s) {
             return qvx_AttachGetMacAddress(l, b, 1, &s.mac);
         },
         ".3.1.2.2.1.50.1", KIND_MAC},
        {"qvx_AttachGetAnalyzerIpAddress",
         [](BindingList& l, const std::string& b, Slots& s) {
             return qvx_AttachGetAnalyzerIpAddress(l, b, MAC, &s.ip);
         },
         ".3.1.2.3.1.3" + MAC_TEXT, KIND_IPV4},
        {"qvx_AttachGetAnalyzerTime",
         [](BindingList& l, const std::string& b, Slots& s) {
             return qvx_AttachGetAnalyzerTime(l, b, MAC, &s.time);
         },
         ".3.1.2.3.1.5" + MAC_TEXT, KIND_DAT},
        {"qvx_AttachGetAnalyzerBordTemp",
         [](BindingList& l, const std::string& b, Slots& s) {
             return qvx_AttachGetAnalyzerBordTemp(l, b, MAC, &s.fp);
         },
         ".3.1.2.3.1.14" + MAC_TEXT, KIND_FP},
        {"qvx_AttachGetAnalyzerPortCapability",
         [](BindingList& l, const std::string& b, Slots& s) {
             return qvx_AttachGetAnalyzerPortCapability(l, b, MAC, 2, &s.apc);
         },
         ".3.1.2.5.1.2" + port2, KIND_APC},
        {"qvx_AttachGetAnalyzerPortLedState",
         [](BindingList& l, const std::string& b, Slots& s) {
             // The index of this row is spelled out in full, so it does not depend on MAC_TEXT
             // being right.
             return qvx_AttachGetAnalyzerPortLedState(l, b, MAC, 2, &s.i32);
         },
         ".3.1.2.5.1.20.2.0.0.1.2.10.2", KIND_INT32},
        {"qvx_AttachGetAnalyzerPortStateBits",
         [](BindingList& l, const std::string& b, Slots& s) {
             return qvx_AttachGetAnalyzerPortStateBits(l, b, MAC, 2, &s.apsb);
         },
         ".3.1.2.5.1.21" + port2, KIND_APSB},
        {"qvx_AttachGetAnalyzerPortMonitoringConfigName",
         [](BindingList& l, const std::string& b, Slots& s) {
             return qvx_AttachGetAnalyzerPortMonitoringConfigName(l, b, MAC, 2, &s.text);
         },
         ".3.1.2.5.1.25" + port2, KIND_TEXT},
        {"qvx_AttachGetAnalyzerPortDvbtChannelBandwidth",
         [](BindingList& l, const std::string& b, Slots& s) {
             return qvx_AttachGetAnalyzerPortDvbtChannelBandwidth(l, b, MAC, 2, &s.u32);
         },
         ".3.1.5.5.1.6" + port2, KIND_UINT32},
        {"qvx_AttachGetAnalyzerPortDvbsSymbolRate",
         [](BindingList& l, const std::string& b, Slots& s) {
             return qvx_AttachGetAnalyzerPortDvbsSymbolRate(l, b, MAC, 2, &s.i32);
         },
         ".3.1.5.10.1.6" + port2, KIND_INT32},
        {"qvx_AttachGetAnalyzerPortDvbsLNBControl",
         [](BindingList& l, const std::string& b, Slots& s) {
             return qvx_AttachGetAnalyzerPortDvbsLNBControl(l, b, MAC, 2, &s.i32);
         },
         ".3.1.5.10.1.8" + port2, KIND_INT32},
        {"qvx_AttachGetAnalyzerPortDvbcCenterFrequency",
         [](BindingList& l, const std::string& b, Slots& s) {
             return qvx_AttachGetAnalyzerPortDvbcCenterFrequency(l, b, MAC, 2, &s.fp);
         },
         ".3.1.5.15.1.5" + port2, KIND_FP},
        {"qvx_AttachGetAnalyzerPortDvbcSymbolRate",
         [](BindingList& l, const std::string& b, Slots& s) {
             // Reads into the floating-point slot, unlike the DVB-S symbol rate above, which is an
             // INT32. It is one of the two objects that a later test lists as written with another
             // type than they are read with.
             return qvx_AttachGetAnalyzerPortDvbcSymbolRate(l, b, MAC, 2, &s.fp);
         },
         ".3.1.5.15.1.8" + port2, KIND_FP},
        {"qvx_AttachGetAnalyzerPortDvbtMeasurementIndepthInterleaverOn",
         [](BindingList& l, const std::string& b, Slots& s) {
             return qvx_AttachGetAnalyzerPortDvbtMeasurementIndepthInterleaverOn(l, b, MAC, 2,
                                                                                 &s.i32);
         },
         ".3.2.1.1.1.37" + port2, KIND_INT32},
        {"qvx_AttachGetAnalyzerPortDvbsMeasurementBERbeforeLDPCValue",
         [](BindingList& l, const std::string& b, Slots& s) {
             return qvx_AttachGetAnalyzerPortDvbsMeasurementBERbeforeLDPCValue(l, b, MAC, 2, &s.mf);
         },
         ".3.2.1.2.1.33" + port2, KIND_MF},
        {"qvx_AttachGetAnalyzerPortDvbcMeasurementFrequencyOffset",
         [](BindingList& l, const std::string& b, Slots& s) {
             return qvx_AttachGetAnalyzerPortDvbcMeasurementFrequencyOffset(l, b, MAC, 2, &s.mf);
         },
         ".3.2.1.3.1.8" + port2, KIND_MF},
        {"qvx_AttachGetAnalyzerPortDvbt2MeasurementCellId",
         [](BindingList& l, const std::string& b, Slots& s) {
             return qvx_AttachGetAnalyzerPortDvbt2MeasurementCellId(l, b, MAC, 2, &s.u32);
         },
         ".3.2.1.6.1.56" + port2, KIND_UINT32},
        {"qvx_AttachGetAnalyzerPortDvbt2MeasurementPlpFecType",
         [](BindingList& l, const std::string& b, Slots& s) {
             return qvx_AttachGetAnalyzerPortDvbt2MeasurementPlpFecType(l, b, MAC, 2, &s.i32);
         },
         ".3.2.1.6.1.80" + port2, KIND_INT32},
        {"qvx_AttachGetLogInfoSequenceNumberMax",
         [](BindingList& l, const std::string& b, Slots& s) {
             return qvx_AttachGetLogInfoSequenceNumberMax(l, b, MAC, 2, &s.u32);
         },
         ".3.13.2.1.2" + port2, KIND_UINT32},
        {"qvx_AttachGetLogEntryTime, the last number before the wrap",
         [](BindingList& l, const std::string& b, Slots& s) {
             // 3999999999 does not fit a signed 32-bit integer; passed through one it would turn
             // into -294967297 and the OID text would no longer match.
             return qvx_AttachGetLogEntryTime(l, b, MAC, 2, 3999999999U, &s.time);
         },
         ".3.13.3.1.2" + port2 + ".3999999999", KIND_DAT},
        {"qvx_AttachGetLogEntryDetail, a number above 2^31",
         [](BindingList& l, const std::string& b, Slots& s) {
             // 2147483648 is one more than the largest signed 32-bit value, so this is the first
             // number at which a signed conversion shows.
             return qvx_AttachGetLogEntryDetail(l, b, MAC, 2, 2147483648U, &s.text);
         },
         ".3.13.3.1.6" + port2 + ".2147483648", KIND_TEXT},
        {"qvx_AttachGetLogEntryService, number 0",
         [](BindingList& l, const std::string& b, Slots& s) {
             // A zero index must still add its own ".0"; leaving it out would address the column
             // rather than a row.
             return qvx_AttachGetLogEntryService(l, b, MAC, 2, 0, &s.u32);
         },
         ".3.13.3.1.8" + port2 + ".0", KIND_UINT32},
        {"qvx_AttachGetAnalyzerPortType, octets 255 and 0, port 4",
         [](BindingList& l, const std::string& b, Slots& s) {
             // 255 and 0 are the limits of an octet. In an encoded OID a sub-identifier above 127
             // takes more than one byte, so 255 also exercises the multi-byte form if the OID is
             // encoded.
             return qvx_AttachGetAnalyzerPortType(l, b, {255, 0, 0, 0, 0, 255}, 4, &s.i32);
         },
         ".3.1.2.5.1.3.255.0.0.0.0.255.4", KIND_INT32},
    };
}

// List and slots are new for each case, so a binding left by one accessor cannot satisfy the
// checks of the next. The accessor name is streamed into each check because the loop alone would
// not tell which row failed.
TEST(MibCatalogue, AccessorsAppendTheirObjectUnderEitherBase) {
    for (const std::string& base : BASES) {
        for (const ShapeCase& c : ShapeCases()) {
            Slots slots;
            BindingList list;
            ASSERT_EQ(c.attach(list, base, slots), OK) << c.accessor;
            // Has to stop the test on a mismatch, since the next line indexes the first item and
            // an empty list has none.
            ASSERT_EQ(list.Count(), 1U) << c.accessor;
            const BindingItem& item = list.Items()[0];
            EXPECT_EQ(OidText(item), base + c.oidAfterBase) << c.accessor;
            EXPECT_EQ(item.kind, c.kind) << c.accessor;
            // Compares addresses, not contents: nothing has been received yet, and what matters is
            // that a reply would later be stored in the slot the caller passed.
            EXPECT_EQ(item.destination, slots.For(c.kind)) << c.accessor;
            // An SNMP GET request carries NULL in the place of each value; the agent fills it in
            // the reply.
            EXPECT_EQ(item.varBind.value.asnType, ASN_TYPE_NULL) << c.accessor;
        }
    }
}

// The accessors put the base in front of the full standard OID without looking at it. To reach the
// real object a caller must therefore pass an empty base, as the first call does; the second call
// shows the doubled path that any other base produces.
TEST(MibCatalogue, StandardObjectsTakeTheBaseTheyAreGiven) {
    std::string description;
    std::uint32_t upTime = 0;
    BindingList list;
    ASSERT_EQ(qvx_AttachGetSystemDescription(list, "", &description), OK);
    ASSERT_EQ(qvx_AttachGetSystemUptime(list, QVX_BASE_OID, &upTime), OK);
    ASSERT_EQ(list.Count(), 2U);
    EXPECT_EQ(OidText(list.Items()[0]), ".1.3.6.1.2.1.1.1.0");
    EXPECT_EQ(OidText(list.Items()[1]), std::string(QVX_BASE_OID) + ".1.3.6.1.2.1.1.3.0");
}

// Port 3 is attached before port 1, so a list that sorted its bindings by OID would fail here.
TEST(MibCatalogue, CallsAppendInTheirOrderAndAFailureEmptiesTheList) {
    std::int32_t first = 0;
    std::int32_t second = 0;
    BindingList list;
    ASSERT_EQ(qvx_AttachGetAnalyzerPortType(list, QVX_BASE_OID, MAC, 3, &first), OK);
    ASSERT_EQ(qvx_AttachGetAnalyzerPortType(list, QVX_BASE_OID, MAC, 1, &second), OK);
    ASSERT_EQ(list.Count(), 2U);
    EXPECT_EQ(OidText(list.Items()[0]),
              std::string(QVX_BASE_OID) + ".3.1.2.5.1.3" + MAC_TEXT + ".3");
    EXPECT_EQ(OidText(list.Items()[1]),
              std::string(QVX_BASE_OID) + ".3.1.2.5.1.3" + MAC_TEXT + ".1");
    // Both bindings have the same kind, so only the address tells whether the second reply would
    // land in its own variable.
    EXPECT_EQ(list.Items()[1].destination, BindingDestination(&second));

    // The "x" is not a number, so the base cannot be turned into an OID. The failed call also
    // discards the two bindings attached before it, and a caller has to start the whole list
    // again.
    EXPECT_EQ(qvx_AttachGetAnalyzerPortType(list, ".1.3.x", MAC, 2, &first),
              (FunctionStatus{STATUS_SNMP_ATTACH_GET_UNKNOWN_OID, 0}));
    EXPECT_TRUE(list.Empty());
}

// The index text each form appends for the sample index below.
const std::map<MibIndexForm, std::string> INDEX_TEXTS = {
    {MIB_INDEX_NONE, ""},
    {MIB_INDEX_N, ".3"},
    {MIB_INDEX_MAC, MAC_TEXT},
    {MIB_INDEX_MAC_PORT, MAC_TEXT + ".2"},
    {MIB_INDEX_MAC_PORT_SEQ, MAC_TEXT + ".2.3000000000"},
    {MIB_INDEX_MAC_ROW, MAC_TEXT + ".5"},
    // "M", "y" and a character above 127, each its octet, then the limit id.
    {MIB_INDEX_NAME_ID, ".77.121.252.8011"},
    {MIB_INDEX_ROWS, ""},
    {MIB_INDEX_ZERO, ".0"},
};

// Fills every field, whichever form is used, and must agree with INDEX_TEXTS above. Analyzer 3,
// port 2 and row 5 differ so that a form using the wrong field gives a different text.
MibIndex SampleIndex() {
    MibIndex index;
    index.analyzer = 3;
    index.mac = MAC;
    index.port = 2;
    // Above the signed 32-bit range, so the index text must be formed from the unsigned value.
    index.sequenceNumber = 3000000000U;
    index.row = 5;
    // Where char is signed, this last character has the value -4; it has to be taken as an
    // unsigned octet to give 252.
    index.name = "My\xFC";
    index.limitId = 8011;
    return index;
}

TEST(MibCatalogue, EveryEnumeratedObjectAttachesExactlyOneBinding) {
    const std::span<const MibObject> catalogue = qvx_MibCatalogue();
    ASSERT_FALSE(catalogue.empty());
    std::set<std::string> names;
    std::set<std::string> suffixes;
    for (const MibObject& object : catalogue) {
        const std::string name = object.name;
        EXPECT_TRUE(names.insert(name).second) << "two objects named " << name;
        // A repeated suffix would make two objects share one OID, and a served OID could then not
        // be assigned to a single catalogue entry.
        EXPECT_TRUE(suffixes.insert(object.suffix).second) << "two objects at " << object.suffix;
        EXPECT_EQ(name.starts_with("qvx_AttachGet"), object.hasAccessor) << name;
        // The trailing dot makes the prefix end on a whole sub-identifier, so a path such as
        // ".1.3.6.1.2.10" does not count as standard.
        EXPECT_EQ(std::string(object.suffix).starts_with(".1.3.6.1.2.1."), object.standardOid)
            << name;
        // Objects read by GET must have both a kind and an attach function, and the others
        // neither. The binding checks further down dereference the kind and call the function on
        // the strength of this.
        const bool readByGet = object.read == MIB_READ_GET;
        EXPECT_EQ(object.kind.has_value(), readByGet) << name;
        EXPECT_EQ(object.attach != nullptr, readByGet) << name;
        EXPECT_TRUE(readByGet || !object.hasAccessor) << name;
        // An entry that is neither read nor written would serve no purpose in the catalogue.
        EXPECT_TRUE(object.read != MIB_READ_NONE || object.set != MIB_SET_NONE) << name;
        // `at` throws for a form without an entry, so a new index form fails here until its text
        // is added to the table.
        const std::string indexText = INDEX_TEXTS.at(object.index);
        // Stands before the `continue` so that the suffixes of objects that are only written or
        // walked are checked as well.
        EXPECT_EQ(qvx_MibObjectSuffix(object, SampleIndex()), object.suffix + indexText) << name;
        if (!readByGet) {
            continue;
        }
        for (const std::string& base : BASES) {
            Slots slots;
            std::int32_t earlier = 0;
            BindingList list;
            // Puts an unrelated binding in first. The object must then appear as item 1, which
            // shows that attaching adds to the list and does not replace it.
            ASSERT_EQ(qvx_AttachGetBinding(list, base, ".1.0", KIND_INT32, &earlier), OK);
            ASSERT_EQ(object.attach(list, base, SampleIndex(), slots.For(*object.kind)), OK)
                << name;
            ASSERT_EQ(list.Count(), 2U) << name;
            const BindingItem& item = list.Items()[1];
            EXPECT_EQ(OidText(item), base + object.suffix + indexText) << name;
            EXPECT_EQ(item.kind, *object.kind) << name;
            EXPECT_EQ(item.destination, slots.For(*object.kind)) << name;

            // Reuses the list that now holds two bindings, so the check for emptiness below proves
            // that the failure removed them and not merely that nothing was added.
            EXPECT_EQ(object.attach(list, "not an oid", SampleIndex(), slots.For(*object.kind)),
                      (FunctionStatus{STATUS_SNMP_ATTACH_GET_UNKNOWN_OID, 0}))
                << name;
            EXPECT_TRUE(list.Empty()) << name;
        }
    }
}

// Reply types each kind accepts, and the wire type of each way of writing.
bool KindAccepts(ValueKind kind, MibSetSyntax set) {
    switch (set) {
        case MIB_SET_INTEGER:
            return kind == KIND_INT32;
        case MIB_SET_GAUGE32:
            return kind == KIND_INT32 || kind == KIND_UINT32;
        case MIB_SET_OCTET_STRING:
        case MIB_SET_FREQUENCY:
        case MIB_SET_IPV4_OCTETS:
            // Depends on the order of the ValueKind enumerators: every kind from KIND_TEXT to
            // KIND_APSB counts as read from an octet string. A kind added inside or moved out of
            // that range changes the answer.
            return kind >= KIND_TEXT && kind <= KIND_APSB;
        case MIB_SET_NONE:
            break;
    }
    // Reached for MIB_SET_NONE, where nothing is written and so nothing can conflict.
    return true;
}

// The catalogue keeps the read kinds that the instrument's objects are
// listed with; for these two a value written as INTEGER cannot be read back
// through the accessor. Nothing in the program reads them back.
TEST(MibCatalogue, OnlyTheCableBandwidthAndSymbolRateReadWithAnotherKindThanTheyAreWritten) {
    std::set<std::string> misfits;
    for (const MibObject& object : qvx_MibCatalogue()) {
        // The kind is tested first because objects not read by GET have none to dereference. An
        // object with KIND_FP written as MIB_SET_INTEGER, for example, is refused by KindAccepts
        // and its name is collected.
        if (object.kind && object.set != MIB_SET_NONE && !KindAccepts(*object.kind, object.set)) {
            misfits.insert(object.name);
        }
    }
    // Compares the whole set, so the test fails for a new mismatch and equally when one of these
    // two is brought into line; the list must then be changed too.
    EXPECT_EQ(misfits, (std::set<std::string>{"qvx_AttachGetAnalyzerPortDvbcChannelBandwidth",
                                              "qvx_AttachGetAnalyzerPortDvbcSymbolRate"}));
}

TEST(MibEncodings, SymbolRatesGoOutRoundedToWholeSymbols) {
    struct Case {
        double megasymbols;
        std::int32_t symbols;
    };
    // The small values sit on both sides of the rounding limit: 0.4 symbols gives 0 and 0.6 gives
    // 1. 1e10 becomes 1e16 symbols, far outside 32 bits, and must stop at the nearest limit.
    // Converting such a value or a NaN directly to an integer is undefined in C++, so both need
    // handling before the cast.
    const std::vector<Case> cases = {
        {27.5, 27500000},
        {6.9, 6900000},
        // 4.1 * 1000000 is 4099999.9999999995 in binary: cut off it would
        // go out one symbol short.
        {4.1, 4100000},
        {6.875, 6875000},
        {0.0000004, 0},
        {0.0000006, 1},
        {100, 100000000},
        {0, 0},
        {-1.5, -1500000},
        {1e10, std::numeric_limits<std::int32_t>::max()},
        {-1e10, std::numeric_limits<std::int32_t>::min()},
        {std::numeric_limits<double>::quiet_NaN(), 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(qvx_SymbolRateToInstrument(c.megasymbols), c.symbols) << c.megasymbols;
    }
}

TEST(MibEncodings, CenterFrequencyTextHasSixDecimals) {
    struct Case {
        double megahertz;
        const char* text;
    };
    // Trailing zeros are kept, so 474 has the same form as 1234.5678, which is padded by two
    // digits. A value below one keeps its leading zero, after the sign if there is one.
    const std::vector<Case> cases = {
        {474, "474.000000"},
        {1234.5678, "1234.567800"},
        {-0.5, "-0.500000"},
        {2000, "2000.000000"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(qvx_CenterFrequencyText(c.megahertz), c.text);
    }
}

}  // namespace
