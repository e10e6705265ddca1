// Binding lists against the simulated instrument: the requests on the wire
// (read back from its log), the decoding of every reply type, and every way a
// request can fail.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

#include "QvxSim.h"
#include "SnmpTools.h"
#include "qvx.h"

using nlohmann::json;

namespace {

// The base has 11 sub-identifiers. The size counts and batch lengths expected below rest on that
// number, so a longer or shorter base would shift them.
const std::string BASE = ".1.3.6.1.4.1.4917.127.1.1.157";
// At 19 counts for an integer, 120 of them need three batches (57, 57 and 6), which the test of a
// failing later batch relies on.
constexpr int BATCH_OBJECTS = 120;

// Adds four sub-identifiers to the base, the last being the .0 instance of a scalar, so BASE plus
// a Scalar is an OID of 15.
std::string Scalar(const std::string& group, int n) {
    return ".9." + group + "." + std::to_string(n) + ".0";
}

json Object(const std::string& suffix, const std::string& type, const json& value,
            const char* access = "read-write") {
    return {{"oid", BASE + suffix}, {"type", type}, {"value", value}, {"access", access}};
}

// Builds the JSON the simulated agent is started from. The number after .9 is a group: 1 holds one
// object per reply type, 2 a string that a test rewrites, 3 integers for batching, 4 a small
// table, 5 a read-only object and 6 the targets of SET requests. A test that changes stored values
// keeps to group 2 or 6, because the agent is not rebuilt between tests.
std::string Scenario() {
    json objects = json::array();
    // One object of every type the agent can send in SNMPv1.
    objects.push_back(Object(Scalar("1", 1), "INTEGER", -7));
    // Above 2147483647 on purpose, so that reading it as signed and as unsigned gives different
    // numbers.
    objects.push_back(Object(Scalar("1", 2), "Gauge32", 4000000000U));
    objects.push_back(Object(Scalar("1", 3), "UInteger32", 8));
    objects.push_back(Object(Scalar("1", 4), "TimeTicks", 12345));
    objects.push_back(Object(Scalar("1", 5), "OCTET STRING", "text"));
    objects.push_back(Object(Scalar("1", 6), "IpAddress", "10.1.2.3"));
    objects.push_back(Object(Scalar("1", 7), "Counter32", 7));
    objects.push_back(Object(Scalar("1", 8), "OBJECT IDENTIFIER", ".1.3.6.1.4.1.4917"));
    objects.push_back({{"oid", BASE + Scalar("1", 9)}, {"type", "Opaque"}, {"hex", "01 02"}});
    objects.push_back(Object(Scalar("2", 1), "OCTET STRING", ""));
    // The value equals the object's own number, so a reply stored in the wrong destination shows
    // up at once.
    for (int n = 1; n <= BATCH_OBJECTS; ++n) {
        objects.push_back(Object(Scalar("3", n), "INTEGER", n));
    }
    for (int row = 1; row <= 3; ++row) {
        objects.push_back(Object(".9.4.1.2." + std::to_string(row), "OCTET STRING",
                                 "row " + std::to_string(row)));
    }
    // The object that follows the last row of column 2. A walk of that column must meet it and
    // stop there.
    objects.push_back(Object(".9.4.1.3.1", "INTEGER", 31));
    objects.push_back(Object(Scalar("5", 1), "INTEGER", 51, "read-only"));
    objects.push_back(Object(Scalar("6", 1), "INTEGER", 0));
    objects.push_back(Object(Scalar("6", 2), "Gauge32", 0));
    objects.push_back(Object(Scalar("6", 3), "UInteger32", 0));
    objects.push_back(Object(Scalar("6", 4), "OCTET STRING", ""));
    objects.push_back(Object(Scalar("6", 5), "IpAddress", "0.0.0.0"));
    objects.push_back(Object(Scalar("6", 6), "OBJECT IDENTIFIER", ".0.0"));
    objects.push_back(Object(Scalar("6", 7), "INTEGER", 0));
    // The last object of the agent: nothing follows it.
    objects.push_back(Object(".9.9.9.0", "INTEGER", 99));
    return json{{"communities", {{"read", "public"}, {"write", "private"}}}, {"objects", objects}}
        .dump();
}

constexpr FunctionStatus OK{STATUS_SUCCESS, 0};

// One simulator serves the whole suite, while a session is opened and closed around each test.
// Faults and the log are reset in SetUp, but objects changed by a SET or by SetObject keep their
// new values, so a test must not count on the starting values of groups 2 and 6.
class Bindings : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { sim_ = std::make_unique<QvxSim>(Scenario()); }
    static void TearDownTestSuite() { sim_.reset(); }

    void SetUp() override {
        sim_->ClearFaults();
        // Uses the write community, so the same session can send both GET and SET requests. If
        // this assertion fails, GoogleTest skips the test body but still runs TearDown.
        ASSERT_EQ(QVX_NewSession(sim_->Address(), "private", 5000, 0, session_), OK);
        // Cleared after the session is opened, so that the log a test reads starts with the test's
        // own requests.
        sim_->ClearLog();
    }
    void TearDown() override { EXPECT_EQ(QVX_CloseSession(session_), OK); }

    // The sizes of the GET requests the agent received, in order.
    static std::vector<std::size_t> GetBatches() {
        // Reduces the log to one number per request, the count of its bindings. A request of
        // another type fails the running test here, so this helper only suits tests that send
        // nothing but GETs.
        std::vector<std::size_t> sizes;
        for (const QvxSimRequest& request : sim_->RequestLog()) {
            EXPECT_EQ(request.pdu, "get");
            sizes.push_back(request.oids.size());
        }
        return sizes;
    }

    // Takes the fault by value because it adds the OID to its own copy. The fault stays in force
    // until ClearFaults, so a test that loops over cases has to clear it itself.
    static void Fault(const std::string& suffix, json fault) {
        fault["oid"] = BASE + suffix;
        sim_->SetFault(fault);
    }

    static std::unique_ptr<QvxSim> sim_;
    SnmpSession session_ = 0;
};

std::unique_ptr<QvxSim> Bindings::sim_;

// An item as an attach makes it, with a chosen size count.
BindingItem SizedItem(int n, std::int32_t size, std::int32_t* destination) {
    // Fills the item by hand instead of attaching it, so the size count can be any number,
    // unrelated to the OID's real length. The checks here are EXPECT and not ASSERT because
    // GoogleTest's ASSERT macros only work in functions that return void.
    BindingItem item;
    EXPECT_TRUE(SnmpMgrStrToOid(BASE + Scalar("3", n), item.varBind.name));
    item.kind = KIND_INT32;
    item.destination = destination;
    item.size = size;
    return item;
}

// Checked at compile time, since a copy that must not be possible cannot be tried out in a running
// test.
static_assert(!std::is_copy_constructible_v<BindingList> && !std::is_copy_assignable_v<BindingList>,
              "a list is handed over when it is sent, never copied");

// A batch takes bindings while its total stays below 1100. For integers 57 * 19 = 1083 fits and a
// 58th would make 1102, so 60 split into 57 and 3. For texts 4 * 271 = 1084 fits and a fifth would
// make 1355.
TEST_F(Bindings, ReadsGoOutInBatchesBelowTheSizeLimit) {
    struct Case {
        const char* what;
        int count;
        ValueKind kind;
        std::vector<std::size_t> batches;
    };
    // An OID of 15 sub-identifiers: an integer counts 19, a text 271.
    const std::vector<Case> cases = {
        {"60 integers", 60, KIND_INT32, {57, 3}},
        {"57 integers", 57, KIND_INT32, {57}},
        {"5 texts", 5, KIND_TEXT, {4, 1}},
        {"1 integer", 1, KIND_INT32, {1}},
    };
    for (const Case& c : cases) {
        // Without this the batches of the previous case would be counted again.
        sim_->ClearLog();
        BindingList list;
        // Both vectors get their full size before the first attach. The list keeps pointers to the
        // elements until the reply is decoded, so a vector that grew in between would leave them
        // dangling.
        std::vector<std::int32_t> numbers(static_cast<std::size_t>(c.count), 0);
        std::vector<std::string> texts(static_cast<std::size_t>(c.count));
        for (int n = 1; n <= c.count; ++n) {
            const std::size_t k = static_cast<std::size_t>(n - 1);
            // The text bindings all name the same object, so one request holds the same OID
            // several times and the replies have to be matched by position.
            const std::string suffix = c.kind == KIND_TEXT ? Scalar("1", 5) : Scalar("3", n);
            BindingDestination destination = &numbers[k];
            if (c.kind == KIND_TEXT) {
                destination = &texts[k];
            }
            ASSERT_EQ(qvx_AttachGetBinding(list, BASE, suffix, c.kind, destination), OK);
        }
        EXPECT_EQ(qvx_GetAllBindings(session_, std::move(list)), OK) << c.what;
        // The call uses up the list, whether it went out in one batch or in several.
        EXPECT_TRUE(list.Empty());
        EXPECT_EQ(GetBatches(), c.batches) << c.what;
        for (int n = 1; n <= c.count; ++n) {
            const std::size_t k = static_cast<std::size_t>(n - 1);
            if (c.kind == KIND_TEXT) {
                EXPECT_EQ(texts[k], "text");
            } else {
                // Also proves that a later batch goes on at the right destination: with 60
                // integers, number 58 arrives as the first value of the second request.
                EXPECT_EQ(numbers[k], n) << c.what;
            }
        }
    }
}

// Uses made-up size counts to test the limit itself, apart from how attaching computes a size.
TEST_F(Bindings, BatchesFollowTheSizeCounts) {
    struct Case {
        std::vector<std::int32_t> sizes;
        std::vector<std::size_t> batches;
    };
    // A binding that would bring the total to 1100 or more starts a new batch, and one that is too
    // big by itself is still sent. In the case of 10, 1200, 10, 10 the first 10 is sent alone
    // because 1210 is too much, 1200 then fills its own request, and the last two share one with a
    // total of 20.
    const std::vector<Case> cases = {
        {{550, 550}, {1, 1}},  // 1100 is not below the limit
        {{549, 550}, {2}},     //
        {{1099, 1}, {1, 1}},   //
        {{1100}, {1}},         // too big for any batch: it goes alone
        {{10, 1200, 10, 10}, {1, 1, 2}},
        {{5000, 6000}, {1, 1}},
    };
    for (const Case& c : cases) {
        sim_->ClearLog();
        BindingList list;
        std::vector<std::int32_t> numbers(c.sizes.size(), 0);
        for (std::size_t k = 0; k < c.sizes.size(); ++k) {
            list.Append(SizedItem(static_cast<int>(k) + 1, c.sizes[k], &numbers[k]));
        }
        EXPECT_EQ(qvx_GetAllBindings(session_, std::move(list)), OK);
        EXPECT_EQ(GetBatches(), c.batches) << c.sizes.size() << " items from " << c.sizes[0];
        for (std::size_t k = 0; k < numbers.size(); ++k) {
            EXPECT_EQ(numbers[k], static_cast<int>(k) + 1);
        }
    }
}

// Nothing to read counts as success. The log is empty only because SetUp cleared it after opening
// the session.
TEST_F(Bindings, EmptyListSendsNothing) {
    EXPECT_EQ(qvx_GetAllBindings(session_, BindingList{}), OK);
    EXPECT_TRUE(sim_->RequestLog().empty());
}

TEST_F(Bindings, FailureInALaterBatchKeepsTheEarlierValuesAndSendsNoMore) {
    // Three batches of 57, 57 and 6; the first binding of the second is missing.
    BindingList list;
    std::vector<std::int32_t> numbers(BATCH_OBJECTS, -1);
    for (int n = 1; n <= BATCH_OBJECTS; ++n) {
        // Group 3 ends at 120, so 999 does not exist. Its OID has as many sub-identifiers as the
        // others, which leaves the batch sizes unchanged.
        const std::string suffix = n == 58 ? Scalar("3", 999) : Scalar("3", n);
        ASSERT_EQ(qvx_AttachGetBinding(list, BASE, suffix, KIND_INT32,
                                       &numbers[static_cast<std::size_t>(n - 1)]),
                  OK);
    }
    // The index in the status counts within the failing batch: binding 58 of the list is reported
    // as 1, the first of the second request.
    EXPECT_EQ(qvx_GetAllBindings(session_, std::move(list)),
              (FunctionStatus{STATUS_SNMP_GET_NO_SUCH_NAME, 1}));
    // The third batch, with the last 6 bindings, is never sent.
    EXPECT_EQ(GetBatches(), (std::vector<std::size_t>{57, 57}));
    // The first 57 values were written when their own reply came in, before the second request
    // failed. The rest keep their mark of -1.
    for (int n = 1; n <= BATCH_OBJECTS; ++n) {
        EXPECT_EQ(numbers[static_cast<std::size_t>(n - 1)], n <= 57 ? n : -1) << n;
    }
}

// The four bindings travel in one request and the agent answers it without an error. The failure
// arises while decoding, which runs in list order: the two values before the refused one are
// stored, the one after it is not, although its value had arrived.
TEST_F(Bindings, ValueThatDoesNotDecodeStopsTheReadThere) {
    BindingList list;
    std::int32_t first = -1;
    std::int32_t second = -1;
    std::string text = "kept";
    std::int32_t last = -1;
    ASSERT_EQ(qvx_AttachGetBinding(list, BASE, Scalar("3", 1), KIND_INT32, &first), OK);
    ASSERT_EQ(qvx_AttachGetBinding(list, BASE, Scalar("3", 2), KIND_INT32, &second), OK);
    ASSERT_EQ(qvx_AttachGetBinding(list, BASE, Scalar("3", 3), KIND_TEXT, &text), OK);
    ASSERT_EQ(qvx_AttachGetBinding(list, BASE, Scalar("3", 4), KIND_INT32, &last), OK);
    EXPECT_EQ(qvx_GetAllBindings(session_, std::move(list)),
              (FunctionStatus{STATUS_SNMP_GET_UNKNOWN_VARIABLE_TYPE, KIND_TEXT}));
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 2);
    EXPECT_EQ(text, "kept");
    EXPECT_EQ(last, -1);
}

// Every reply type against every kind: 'v' decoded, 'k' refused with the
// kind's number, 'a' refused with the type's number, '.' an octet-string
// kind (decoded in the next test).
TEST_F(Bindings, EveryKindAcceptsOnlyTheTypesOfItsRow) {
    struct Row {
        int object;
        std::uint8_t type;
        const char* outcome;  // kinds 0 to 11
    };
    // A letter's position in the string is the number of the kind. An IpAddress is refused even by
    // KIND_IPV4, which decodes from an octet string. Types marked 'a' are refused with the type's
    // number for every kind, and kind 11 is refused in every row.
    const std::vector<Row> rows = {
        {1, ASN_TYPE_INTEGER, "vkkkkkkkkkkk"},      {2, ASN_TYPE_GAUGE32, "vvkkkkkkkkkk"},
        {3, ASN_TYPE_UINTEGER32, "kvkkkkkkkkkk"},   {4, ASN_TYPE_TIMETICKS, "kvkkkkkkkkkk"},
        {5, ASN_TYPE_OCTET_STRING, "kk.........k"}, {6, ASN_TYPE_IP_ADDRESS, "kkkkkkkkkkkk"},
        {7, ASN_TYPE_COUNTER32, "aaaaaaaaaaaa"},    {8, ASN_TYPE_OBJECT_IDENTIFIER, "aaaaaaaaaaaa"},
        {9, ASN_TYPE_OPAQUE, "aaaaaaaaaaaa"},
    };
    for (const Row& row : rows) {
        for (int kind = 0; kind <= 11; ++kind) {
            const char outcome = row.outcome[kind];
            if (outcome == '.') {
                continue;
            }
            // A destination of the kind's own type, holding a mark.
            std::int32_t signedValue = -99;
            std::uint32_t unsignedValue = 99;
            std::string text = "mark";
            DateAndTime time{};
            double number = -99;
            MeasureFloat measured{-99, 0, 0, 0};
            PortCapability capability{};
            Ipv4Address address{9, 9, 9, 9};
            MacAddress mac{9, 9, 9, 9, 9, 9};
            PortStateBits bits{};
            // Indexed by the kind's number. Kinds 8 and 9 both fill a MacAddress. Kind 11 has no
            // type of its own and borrows the signed integer, so that the refusal can only come
            // from the kind and not from an empty destination.
            const BindingDestination destinations[] = {
                &signedValue, &unsignedValue, &text, &time, &number, &measured,
                &capability,  &address,       &mac,  &mac,  &bits,   &signedValue};
            BindingList list;
            ASSERT_EQ(qvx_AttachGetBinding(list, BASE, Scalar("1", row.object),
                                           static_cast<ValueKind>(kind), destinations[kind]),
                      OK);
            const FunctionStatus status = qvx_GetAllBindings(session_, std::move(list));
            const std::string where =
                "type " + std::to_string(row.type) + ", kind " + std::to_string(kind);
            if (outcome == 'v') {
                EXPECT_EQ(status, OK) << where;
            } else if (outcome == 'k') {
                EXPECT_EQ(status, (FunctionStatus{STATUS_SNMP_GET_UNKNOWN_VARIABLE_TYPE, kind}))
                    << where;
            } else {
                EXPECT_EQ(status, (FunctionStatus{STATUS_SNMP_GET_UNKNOWN_ASN_TYPE, row.type}))
                    << where;
            }
            // A refused value must leave its destination as it was, so the marks set above have to
            // survive.
            if (outcome != 'v') {
                EXPECT_EQ(signedValue, -99) << where;
                EXPECT_EQ(unsignedValue, 99U) << where;
                EXPECT_EQ(text, "mark") << where;
                EXPECT_EQ(mac, (MacAddress{9, 9, 9, 9, 9, 9})) << where;
            }
        }
    }
    // What the accepted numbers decode to.
    struct Number {
        int object;
        ValueKind kind;
        std::int64_t expected;
    };
    // 4000000000 does not fit a signed 32-bit integer. Read as KIND_INT32 its bits are kept and it
    // shows as 4000000000 - 4294967296 = -294967296.
    for (const Number& n : std::vector<Number>{{1, KIND_INT32, -7},
                                               {2, KIND_INT32, -294967296},
                                               {2, KIND_UINT32, 4000000000},
                                               {3, KIND_UINT32, 8},
                                               {4, KIND_UINT32, 12345}}) {
        std::int32_t signedValue = 0;
        std::uint32_t unsignedValue = 0;
        BindingList list;
        // Both branches are wrapped in BindingDestination because pointers to a signed and an
        // unsigned integer have no common type for the conditional operator.
        ASSERT_EQ(qvx_AttachGetBinding(list, BASE, Scalar("1", n.object), n.kind,
                                       n.kind == KIND_INT32 ? BindingDestination(&signedValue)
                                                            : BindingDestination(&unsignedValue)),
                  OK);
        EXPECT_EQ(qvx_GetAllBindings(session_, std::move(list)), OK);
        // Widened to 64 bits before the choice. Otherwise the signed branch would be converted to
        // unsigned and -7 would compare as 4294967289.
        EXPECT_EQ(n.kind == KIND_INT32 ? std::int64_t{signedValue} : std::int64_t{unsignedValue},
                  n.expected)
            << n.object;
    }
}

TEST_F(Bindings, OctetStringKindsDecodeIntoTheirDestinations) {
    const std::string oid = Scalar("2", 1);
    // Gives the one object of group 2 new content, as plain text or as hex octets, and then reads
    // it back with a normal GET. The status is returned to the caller, so that decodings and
    // refusals can be checked the same way.
    const auto Read = [&](const json& content, ValueKind kind, BindingDestination destination) {
        json object = {{"oid", BASE + oid}, {"type", "OCTET STRING"}};
        object.update(content);
        sim_->SetObject(object);
        BindingList list;
        EXPECT_EQ(qvx_AttachGetBinding(list, BASE, oid, kind, destination), OK);
        return qvx_GetAllBindings(session_, std::move(list));
    };
    std::string text = "old";
    // A text is cut to 255 characters and the read still succeeds.
    EXPECT_EQ(Read({{"value", std::string(300, 'x')}}, KIND_TEXT, &text), OK);
    EXPECT_EQ(text, std::string(255, 'x'));
    // An empty reply is a value like any other and replaces the old text.
    EXPECT_EQ(Read({{"value", ""}}, KIND_TEXT, &text), OK);
    EXPECT_EQ(text, "");
    // The text ends at the first zero octet, so the 63 after it is dropped.
    EXPECT_EQ(Read({{"hex", "61 62 00 63"}}, KIND_TEXT, &text), OK);
    EXPECT_EQ(text, "ab");

    DateAndTime time{};
    // The year takes two octets, high one first: 07 D9 is 7 * 256 + 217 = 2009. The others are one
    // octet each, such as 0C for month 12 and 1F for day 31, and 2D is the character '-' of the
    // offset from UTC.
    EXPECT_EQ(Read({{"hex", "07 D9 0C 1F 17 3B 3B 05 2D 05 1E"}}, KIND_DAT, &time), OK);
    EXPECT_EQ(time, (DateAndTime{2009, 12, 31, 23, 59, 59, 5, '-', 5, 30}));
    // Here the number in the status is the length received, not the kind.
    EXPECT_EQ(Read({{"hex", "07 D9 0C 1F 17 3B 3B 05 2D"}}, KIND_DAT, &time),
              (FunctionStatus{STATUS_OCTSTRING_TO_DAT_WRONG_LENGTH, 9}));

    double number = 0;
    // Neither the leading blank nor the unit after the number stops the conversion.
    EXPECT_EQ(Read({{"value", " 474.25 MHz"}}, KIND_FP, &number), OK);
    EXPECT_DOUBLE_EQ(number, 474.25);

    MeasureFloat measured{};
    // This text is not stored as the number it spells: the value becomes -2.0 and lessThan is set.
    EXPECT_EQ(Read({{"value", "-3.1111 dB"}}, KIND_MF, &measured), OK);
    EXPECT_DOUBLE_EQ(measured.value, -2.0);
    EXPECT_EQ(measured.lessThan, 1);

    PortCapability capability{};
    // 84 is 1000 0100 in binary. The two set bits are five places apart, yet they set entries 0
    // and 4, so the entries do not simply follow the order of the bits.
    EXPECT_EQ(Read({{"hex", "84"}}, KIND_APC, &capability), OK);
    EXPECT_EQ(capability, (PortCapability{1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(Read({{"hex", "84 00 00"}}, KIND_APC, &capability),
              (FunctionStatus{STATUS_OCTSTRING_TO_APC_WRONG_LENGTH, 3}));

    Ipv4Address address{};
    // Only the first four octets are used, 0A 01 02 FE giving 10.1.2.254. The surplus 77 is
    // ignored.
    EXPECT_EQ(Read({{"hex", "0A 01 02 FE 77"}}, KIND_IPV4, &address), OK);
    EXPECT_EQ(address, (Ipv4Address{10, 1, 2, 254}));
    // Fewer octets than an address has are refused, not read past.
    EXPECT_EQ(Read({{"hex", "0A 01 02"}}, KIND_IPV4, &address),
              (FunctionStatus{STATUS_SNMP_GET_UNKNOWN_VARIABLE_TYPE, KIND_IPV4}));
    EXPECT_EQ(address, (Ipv4Address{10, 1, 2, 254}));

    MacAddress mac{};
    // The text form accepts hex digits in either case, for example 1a as 26 and 2B as 43.
    EXPECT_EQ(Read({{"value", "00:1a:2B:3c:4D:5e"}}, KIND_MAC_TEXT, &mac), OK);
    EXPECT_EQ(mac, (MacAddress{0, 26, 43, 60, 77, 94}));
    EXPECT_EQ(Read({{"hex", "02 00 00 01 02 0A"}}, KIND_MAC, &mac), OK);
    EXPECT_EQ(mac, (MacAddress{2, 0, 0, 1, 2, 10}));
    // A short address is reported with the number of its kind, unlike the date, capability and
    // state kinds, which have a status of their own that carries the length.
    EXPECT_EQ(Read({{"hex", "02 00 00 01 02"}}, KIND_MAC, &mac),
              (FunctionStatus{STATUS_SNMP_GET_UNKNOWN_VARIABLE_TYPE, KIND_MAC}));

    PortStateBits bits{};
    // 81 is 1000 0001, so the first and the last flag are set. Two octets are needed even though
    // the second is zero here.
    EXPECT_EQ(Read({{"hex", "81 00"}}, KIND_APSB, &bits), OK);
    EXPECT_EQ(bits, (PortStateBits{1, 0, 0, 0, 0, 0, 0, 1}));
    EXPECT_EQ(Read({{"hex", "81"}}, KIND_APSB, &bits),
              (FunctionStatus{STATUS_OCTSTRING_TO_APSB_WRONG_LENGTH, 1}));

    // A destination of another type than its kind names is refused, not written.
    std::int32_t wrong = 5;
    // The octet string does suit KIND_TEXT, so the refusal comes from the destination alone.
    EXPECT_EQ(Read({{"value", "text"}}, KIND_TEXT, &wrong),
              (FunctionStatus{STATUS_SNMP_GET_UNKNOWN_VARIABLE_TYPE, KIND_TEXT}));
    EXPECT_EQ(wrong, 5);
}

TEST_F(Bindings, GetErrorStatusesMapToTheirCodesWithTheIndexInTheBatch) {
    struct Case {
        json fault;  // on the second binding; none: that binding is missing
        FunctionStatus expected;
    };
    // A braced list of pairs that start with a string becomes a JSON object, while json() is null
    // and marks the case without a fault. For a GET, badValue and readOnly have no code of their
    // own and end up in the general error. The index counts from 1.
    const std::vector<Case> cases = {
        {json(), {STATUS_SNMP_GET_NO_SUCH_NAME, 2}},
        {{{"fault", "error-status"}, {"status", "tooBig"}}, {STATUS_SNMP_GET_TOO_BIG, 2}},
        {{{"fault", "error-status"}, {"status", "genErr"}}, {STATUS_SNMP_GET_ERROR, 2}},
        {{{"fault", "error-status"}, {"status", "badValue"}}, {STATUS_SNMP_GET_ERROR, 2}},
        {{{"fault", "error-status"}, {"status", "readOnly"}}, {STATUS_SNMP_GET_ERROR, 2}},
    };
    for (const Case& c : cases) {
        // Removes the fault of the case before, which would otherwise stay in force.
        sim_->ClearFaults();
        std::string second = Scalar("3", 999);
        if (!c.fault.is_null()) {
            second = Scalar("3", 2);
            Fault(second, c.fault);
        }
        std::int32_t first = -1;
        std::int32_t other = -1;
        BindingList list;
        ASSERT_EQ(qvx_AttachGetBinding(list, BASE, Scalar("3", 1), KIND_INT32, &first), OK);
        ASSERT_EQ(qvx_AttachGetBinding(list, BASE, second, KIND_INT32, &other), OK);
        EXPECT_EQ(qvx_GetAllBindings(session_, std::move(list)), c.expected) << c.fault.dump();
        // An error reply writes nothing, not even before the refused binding.
        EXPECT_EQ(first, -1);
        EXPECT_EQ(other, -1);
    }
}

// A SET is not split as a GET is. The 60 integers at the end alone count 60 * 19 = 1140, above the
// limit for one GET batch, and still go out together with the six typed values before them.
TEST_F(Bindings, SetGoesOutAsOneRequestWithItsTypedValues) {
    BindingList list;
    ASSERT_EQ(qvx_AttachInt32SetBinding(list, BASE, Scalar("6", 1), -5), OK);
    ASSERT_EQ(qvx_AttachGauge32SetBinding(list, BASE, Scalar("6", 2), 4000000000U), OK);
    ASSERT_EQ(qvx_AttachUint32SetBinding(list, BASE, Scalar("6", 3), 6), OK);
    ASSERT_EQ(qvx_AttachOctstringSetBinding(list, BASE, Scalar("6", 4), "alias"), OK);
    ASSERT_EQ(qvx_AttachIpSetBinding(list, BASE, Scalar("6", 5), {192, 168, 1, 2}), OK);
    ASSERT_EQ(qvx_AttachOidSetBinding(list, BASE, Scalar("6", 6), ".1.3.6.1.2"), OK);
    for (int n = 1; n <= 60; ++n) {  // far beyond one GET batch: still one request
        ASSERT_EQ(qvx_AttachInt32SetBinding(list, BASE, Scalar("6", 7), n), OK);
    }
    EXPECT_EQ(qvx_SetAllBindings(session_, std::move(list)), OK);
    // Keeps its own copy of the log for the checks that follow.
    const std::vector<QvxSimRequest> log = sim_->RequestLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].pdu, "set");
    ASSERT_EQ(log[0].oids.size(), 66u);
    EXPECT_EQ(log[0].oids[0], BASE + Scalar("6", 1));
    const json expected = json::parse(R"([
        {"type": "INTEGER", "value": -5}, {"type": "Gauge32", "value": 4000000000},
        {"type": "UInteger32", "value": 6}, {"type": "OCTET STRING", "value": "alias"},
        {"type": "IpAddress", "value": "192.168.1.2"},
        {"type": "OBJECT IDENTIFIER", "value": ".1.3.6.1.2"}])");
    for (std::size_t k = 0; k < expected.size(); ++k) {
        EXPECT_EQ(log[0].values[k], expected[k]) << k;
        // Asks the simulator for the stored object through its command interface, which shows that
        // the value was not only sent but also taken over.
        const json object =
            sim_->Command({{"command", "get-object"}, {"oid", log[0].oids[k]}})["object"];
        EXPECT_EQ(object["value"], expected[k]["value"]) << k;
    }
    // The 60 bindings wrote 1 to 60 to the same object in list order, so the last one remains.
    EXPECT_EQ(sim_->Command(
                  {{"command", "get-object"}, {"oid", BASE + Scalar("6", 7)}})["object"]["value"],
              60);
}

TEST_F(Bindings, SetErrorStatusesMapToTheirCodesWithTheRefusedPosition) {
    struct Case {
        const char* what;
        std::string suffix;
        bool text;   // write an octet string instead of an INTEGER
        json fault;  // on the second binding
        FunctionStatus expected;
    };
    // The first three cases are refused because of the object itself: it is absent, read-only or
    // of another type. The others get their status from a fault. Status 10 is given as a number
    // and maps to the same code as badValue.
    const std::vector<Case> cases = {
        {"missing", Scalar("6", 999), false, json(), {STATUS_SNMP_SET_NO_SUCH_NAME, 2}},
        {"read-only", Scalar("5", 1), false, json(), {STATUS_SNMP_SET_READ_ONLY, 2}},
        {"wrong type", Scalar("6", 7), true, json(), {STATUS_SNMP_SET_BAD_VALUE, 2}},
        {"tooBig",
         Scalar("6", 7),
         false,
         {{"fault", "error-status"}, {"status", "tooBig"}},
         {STATUS_SNMP_SET_TOO_BIG, 2}},
        {"genErr",
         Scalar("6", 7),
         false,
         {{"fault", "error-status"}, {"status", "genErr"}},
         {STATUS_SNMP_SET_ERROR, 2}},
        {"wrongValue",
         Scalar("6", 7),
         false,
         {{"fault", "error-status"}, {"status", 10}},
         {STATUS_SNMP_SET_BAD_VALUE, 2}},
        {"readOnly",
         Scalar("6", 7),
         false,
         {{"fault", "error-status"}, {"status", "readOnly"}},
         {STATUS_SNMP_SET_READ_ONLY, 2}},
    };
    for (const Case& c : cases) {
        sim_->ClearFaults();
        if (!c.fault.is_null()) {
            Fault(c.suffix, c.fault);
        }
        BindingList list;
        // A valid write comes first, so the expected position 2 shows that the refused binding is
        // reported and not just the start of the request.
        ASSERT_EQ(qvx_AttachInt32SetBinding(list, BASE, Scalar("6", 1), 1), OK);
        ASSERT_EQ(c.text ? qvx_AttachOctstringSetBinding(list, BASE, c.suffix, "x")
                         : qvx_AttachInt32SetBinding(list, BASE, c.suffix, 2),
                  OK);
        EXPECT_EQ(qvx_SetAllBindings(session_, std::move(list)), c.expected) << c.what;
    }
}

TEST_F(Bindings, GetNextWalksAColumnInOrder) {
    const std::string column = BASE + ".9.4.1.2";
    SnmpVarBindList walk(1);
    ASSERT_TRUE(SnmpMgrStrToOid(column, walk[0].name));
    std::vector<std::string> rows;
    // The bound of 10 steps keeps the test finite should the walk never leave the column.
    for (int step = 0; step < 10; ++step) {
        // The call replaces the OID and the value in the same list, so the returned OID is where
        // the next step starts.
        ASSERT_EQ(qvx_GetNext(session_, walk), OK);
        ASSERT_EQ(walk.size(), 1u);
        const std::string returned = QVX_OidToStr(walk[0].name);
        // Compares with a dot after the column, because a column numbered 20 would also begin with
        // the text of column 2.
        if (returned.rfind(column + ".", 0) != 0) {
            EXPECT_EQ(returned, BASE + ".9.4.1.3.1");
            break;
        }
        ASSERT_EQ(walk[0].value.asnType, ASN_TYPE_OCTET_STRING);
        rows.push_back(returned.substr(column.size()) + "=" +
                       std::string(walk[0].value.octets.begin(), walk[0].value.octets.end()));
    }
    EXPECT_EQ(rows, (std::vector<std::string>{".1=row 1", ".2=row 2", ".3=row 3"}));
    // Three requests return rows, and the fourth finds out that the column has ended.
    EXPECT_EQ(sim_->RequestLog().size(), 4u);

    // Past the last object, and an error status, as for GET.
    ASSERT_TRUE(SnmpMgrStrToOid(BASE + ".9.9.9.0", walk[0].name));
    EXPECT_EQ(qvx_GetNext(session_, walk), (FunctionStatus{STATUS_SNMP_GET_NO_SUCH_NAME, 1}));
    Fault(".9.4.1.2.1", {{"fault", "error-status"}, {"status", "genErr"}});
    SnmpVarBindList two(2);
    // The first binding leads to an object of group 3 and succeeds. The second leads to row 1 of
    // the column, where the fault sits, hence index 2. The fault applies to the object that is
    // returned, not to the OID that was asked for.
    ASSERT_TRUE(SnmpMgrStrToOid(BASE + ".9.3", two[0].name));
    ASSERT_TRUE(SnmpMgrStrToOid(column, two[1].name));
    EXPECT_EQ(qvx_GetNext(session_, two), (FunctionStatus{STATUS_SNMP_GET_ERROR, 2}));
}

TEST_F(Bindings, UnansweredRequestsTimeOut) {
    SnmpSession quick = 0;
    // The timeout is 20 instead of the fixture's 5000, so waiting for answers that never come
    // stays short.
    ASSERT_EQ(QVX_NewSession(sim_->Address(), "private", 20, 0, quick), OK);
    Fault(Scalar("3", 1), {{"fault", "no-answer"}});
    Fault(Scalar("6", 1), {{"fault", "no-answer"}});
    // GET and GETNEXT report a timeout with the same status. SET has a code of its own, checked
    // separately below.
    const FunctionStatus timedOut{STATUS_SNMP_GET_WIN_ERROR, SNMP_ERROR_TIMEOUT};

    std::int32_t value = -1;
    BindingList get;
    ASSERT_EQ(qvx_AttachGetBinding(get, BASE, Scalar("3", 1), KIND_INT32, &value), OK);
    const FunctionStatus getStatus = qvx_GetAllBindings(quick, std::move(get));
    EXPECT_EQ(getStatus, timedOut);
    // The caller's text is put unchanged before the description of the error, including its line
    // break.
    EXPECT_EQ(QVX_FunctionStatusToS256(">>> Couldn't execute (Get).\n", getStatus),
              ">>> Couldn't execute (Get).\nSnmpSetWinError: Timeout");
    EXPECT_EQ(value, -1);

    BindingList set;
    ASSERT_EQ(qvx_AttachInt32SetBinding(set, BASE, Scalar("6", 1), 3), OK);
    EXPECT_EQ(qvx_SetAllBindings(quick, std::move(set)),
              (FunctionStatus{STATUS_SNMP_SET_WIN_ERROR, SNMP_ERROR_TIMEOUT}));

    SnmpVarBindList walk(1);
    // The next object after this OID is the first of group 3, which has the fault, so the walk
    // gets no answer either.
    ASSERT_TRUE(SnmpMgrStrToOid(BASE + ".9.3", walk[0].name));
    EXPECT_EQ(qvx_GetNext(quick, walk), timedOut);
    EXPECT_EQ(QVX_CloseSession(quick), OK);

    // A community the instrument does not know gets no answer either.
    SnmpSession stranger = 0;
    ASSERT_EQ(QVX_NewSession(sim_->Address(), "nobody", 20, 0, stranger), OK);
    BindingList other;
    // Object 2 has no fault, so only the unknown community can cause the silence.
    ASSERT_EQ(qvx_AttachGetBinding(other, BASE, Scalar("3", 2), KIND_INT32, &value), OK);
    EXPECT_EQ(qvx_GetAllBindings(stranger, std::move(other)), timedOut);
    EXPECT_EQ(QVX_CloseSession(stranger), OK);
}

// A reply is compared with its request as a whole before anything is decoded. The first binding is
// answered correctly in both cases and is still not stored.
TEST_F(Bindings, ReplyThatDoesNotPairUpWithTheRequestIsAFailure) {
    const FunctionStatus mismatch{STATUS_SNMP_GET_WIN_ERROR, SNMP_ERROR_REPLY_MISMATCH};
    for (const char* fault : {"wrong-oid", "extra-binding"}) {
        sim_->ClearFaults();
        Fault(Scalar("3", 2), {{"fault", fault}});
        std::int32_t first = -1;
        std::int32_t second = -1;
        BindingList list;
        ASSERT_EQ(qvx_AttachGetBinding(list, BASE, Scalar("3", 1), KIND_INT32, &first), OK);
        ASSERT_EQ(qvx_AttachGetBinding(list, BASE, Scalar("3", 2), KIND_INT32, &second), OK);
        EXPECT_EQ(qvx_GetAllBindings(session_, std::move(list)), mismatch) << fault;
        EXPECT_EQ(first, -1) << fault;
        EXPECT_EQ(second, -1) << fault;
    }
    // A walk's reply names other OIDs by nature, but not more of them.
    SnmpVarBindList walk(1);
    // The extra-binding fault from the loop's last round is still set on object 2, which is the
    // one that follows object 1. The order of the two faults in the loop therefore matters for
    // this part.
    ASSERT_TRUE(SnmpMgrStrToOid(BASE + Scalar("3", 1), walk[0].name));
    EXPECT_EQ(qvx_GetNext(session_, walk), mismatch);
    // After the failure the list still holds the OID that was asked for, so nothing from the
    // rejected reply gets into it.
    EXPECT_EQ(QVX_OidToStr(walk[0].name), BASE + Scalar("3", 1));
}

TEST(BindingAttach, FailedAttachEmptiesTheList) {
    struct Case {
        const char* what;
        // A plain function pointer is enough because the lambdas below capture nothing.
        FunctionStatus (*attach)(BindingList&);
        std::int32_t expected;
    };
    // Static, so that those lambdas can name it without a capture.
    static std::int32_t destination = 0;
    const std::vector<Case> cases = {
        {"GET of a text that is no OID",
         [](BindingList& list) {
             return qvx_AttachGetBinding(list, BASE, ".3.x", KIND_INT32, &destination);
         },
         STATUS_SNMP_ATTACH_GET_UNKNOWN_OID},
        {"GET of 129 sub-identifiers",
         [](BindingList& list) {
             std::string suffix;
             // The base's 11 sub-identifiers and these 118 make 129, one more than the 128 that an
             // SNMP OID may have.
             for (int i = 0; i < 118; ++i) {
                 suffix += ".1";
             }
             return qvx_AttachGetBinding(list, BASE, suffix, KIND_INT32, &destination);
         },
         STATUS_SNMP_ATTACH_GET_UNKNOWN_OID},
        {"GET with no base",
         [](BindingList& list) {
             return qvx_AttachGetBinding(list, "", "", KIND_INT32, &destination);
         },
         STATUS_SNMP_ATTACH_GET_UNKNOWN_OID},
        {"SET INTEGER",
         [](BindingList& list) { return qvx_AttachInt32SetBinding(list, BASE, "..1", 1); },
         STATUS_SNMP_ATTACH_SET_UNKNOWN_OID},
        {"SET OCTET STRING",
         [](BindingList& list) { return qvx_AttachOctstringSetBinding(list, "x", ".1", "text"); },
         STATUS_SNMP_ATTACH_SET_UNKNOWN_OID},
        {"SET OBJECT IDENTIFIER value",
         [](BindingList& list) { return qvx_AttachOidSetBinding(list, BASE, ".1.0", "1.3.x"); },
         STATUS_SNMP_ATTACH_SET_UNKNOWN_OID_TO_SET},
    };
    for (const Case& c : cases) {
        BindingList list;
        // Puts a valid binding in first. Without it the list would be empty anyway and the check
        // after the failed attach would prove nothing.
        ASSERT_EQ(qvx_AttachGetBinding(list, BASE, ".3.1.1.1.0", KIND_INT32, &destination), OK);
        EXPECT_EQ(c.attach(list), (FunctionStatus{c.expected, 0})) << c.what;
        EXPECT_TRUE(list.Empty()) << c.what;
    }
}

// The size of a binding is the number of its sub-identifiers plus a fixed count for its kind: 16 +
// 4 = 20 for an integer and 16 + 256 = 272 for a text. The length of the real value plays no part,
// as it is not known before the reply.
TEST(BindingAttach, SizeCountsTheSubIdentifiersAndTheKind) {
    // ".3.1.1.1.0" after the base: 16 sub-identifiers.
    const std::int32_t kindSizes[] = {4, 4, 256, 11, 64, 64, 2, 4, 18, 6, 0, 0, 0};
    // Kinds 11 and -1 name nothing that can be decoded. Attaching accepts them and adds 0 to the
    // size, and a kind such as 11 is only refused when a reply is decoded.
    const int kinds[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, -1};
    BindingList list;
    std::int32_t destination = 0;
    for (const int kind : kinds) {
        // The same integer serves as destination for all the kinds, which works because attaching
        // does not compare the destination's type with the kind.
        ASSERT_EQ(qvx_AttachGetBinding(list, BASE, ".3.1.1.1.0", static_cast<ValueKind>(kind),
                                       &destination),
                  OK);
    }
    ASSERT_EQ(list.Count(), std::size(kinds));
    for (std::size_t k = 0; k < list.Count(); ++k) {
        EXPECT_EQ(list.Items()[k].size, 16 + kindSizes[k]) << kinds[k];
        // A binding that reads carries a null value, as the agent is the one to fill it in.
        EXPECT_EQ(list.Items()[k].varBind.value.asnType, ASN_TYPE_NULL);
    }
    // Handing the list on leaves nothing behind.
    BindingList taken = std::move(list);
    EXPECT_TRUE(list.Empty());
    EXPECT_EQ(taken.Count(), std::size(kinds));
}

}  // namespace
