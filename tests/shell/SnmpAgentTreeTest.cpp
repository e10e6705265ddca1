// The sub-agent's OID tree without a master agent: its node containers, the
// GET and GETNEXT answers of the tables' handler over a small fixture, and
// the texts and time stamps of the tables.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "SnmpAgent.h"
#include "SubAgentTables.h"

namespace {

using Oid = std::vector<std::uint32_t>;

// Builds a full OID from the agent's base and a tail, so the tests name objects relative to the
// base. Base({}) is the base itself, the start of a whole walk.
Oid Base(std::initializer_list<std::uint32_t> tail) {
    Oid oid(SNMP_AGENT_BASE_OID, SNMP_AGENT_BASE_OID + SNMP_AGENT_BASE_LENGTH);
    oid.insert(oid.end(), tail);
    return oid;
}

// Appends one component per character with no length in front: "AB" becomes 65, 66 and is
// therefore a true prefix of "ABC". The unsigned cast keeps a character above 127 from turning
// into a huge component by sign extension.
Oid WithText(Oid oid, const std::string& text) {
    for (const char character : text) {
        oid.push_back(static_cast<unsigned char>(character));
    }
    return oid;
}

// Writes a dot before each component, so {7, 1} gives ".7.1" and an empty OID gives an empty text.
std::string Dotted(const Oid& oid) {
    std::string text;
    for (const std::uint32_t component : oid) {
        text += "." + std::to_string(component);
    }
    return text;
}

// The sub-identifiers a node's slots hold, in slot order (-1 for an empty slot).
std::vector<int> Slots(const SnmpNode& node) {
    std::vector<int> ids;
    for (const auto& child : node.children) {
        // Reads the number back from the child's value, which works for nodes made by Marked; stoi
        // throws on a value that does not start with a number.
        ids.push_back(child ? std::stoi(child->value) : -1);
    }
    return ids;
}

// Makes a leaf whose value is its number in decimal. A test can then tell which node sits in a
// slot independently of the index arithmetic it is checking.
std::unique_ptr<SnmpNode> Marked(int subId) {
    const std::string mark = std::to_string(subId);
    return SnmpNode_Create(0, static_cast<int>(mark.size()), SUBAGENT_TYPE_OCTET_STRING,
                           mark.data());
}

TEST(SnmpNode, RingKeepsAWindowAndTakesOnlyTheNextSubIdentifier) {
    std::unique_ptr<SnmpNode> ring = SnmpNode_Create(100, 0, 0, nullptr);
    ASSERT_TRUE(ring);
    // Fills all 100 slots with 0 to 99, so the next insertion has to displace something.
    for (std::uint32_t id = 0; id < 100; ++id) {
        ASSERT_EQ(SnmpNode_UpdateChildOfParentIndex(Marked(static_cast<int>(id)), ring.get(), id),
                  ring.get());
    }
    // The full ring gives up its oldest child for 100. The window moves from 0..99 to 1..100, and
    // firstIndex follows.
    EXPECT_EQ(SnmpNode_UpdateChildOfParentIndex(Marked(100), ring.get(), 100), ring.get());
    EXPECT_EQ(ring->firstIndex, 1);
    std::int64_t slot = -1;
    // A hit returns 1 and the slot; a miss in a ring returns 0 and sets the slot to -1.
    EXPECT_EQ(SnmpNode_GetIndexPosition(ring.get(), 100, &slot), 1);
    EXPECT_EQ(slot, 0);  // the dropped 0's slot
    EXPECT_EQ(SnmpNode_GetIndexPosition(ring.get(), 0, &slot), 0);
    EXPECT_EQ(slot, -1);
    // 102 would leave a hole at 101, and 0 lies before the window. Both are refused with a null
    // result, where an accepted child returns the parent.
    EXPECT_EQ(SnmpNode_UpdateChildOfParentIndex(Marked(102), ring.get(), 102), nullptr);
    EXPECT_EQ(SnmpNode_UpdateChildOfParentIndex(Marked(0), ring.get(), 0), nullptr);
    // Oldest first, whatever the slots: a GETNEXT from the ring's start finds 1.
    SubAgentVariable variable;
    // Any prefix will do here, as the ring is queried directly and not through the tree. Slot 0
    // now holds 100 and slot 1 holds 1, so a search in slot order would wrongly answer 7.100.
    const Oid start = {7};
    variable.oid = start;
    ASSERT_EQ(SnmpNode_RespondQuery(ring.get(), &variable, start.data(), 1, 2, 1), 0);
    EXPECT_EQ(variable.oid, (Oid{7, 1}));
}

// With a capacity of 0 the node is an array whose slot is the sub-identifier minus firstIndex.
// Growth in front therefore has to shift the children already there.
TEST(SnmpNode, GrowableArrayGrowsAtBothEndsAndKeepsGapsEmpty) {
    std::unique_ptr<SnmpNode> array = SnmpNode_Create(0, 0, 0, nullptr);
    for (const std::uint32_t id : {5U, 6U, 7U}) {
        SnmpNode_UpdateChildOfParentIndex(Marked(static_cast<int>(id)), array.get(), id);
    }
    // Going from a first index of 5 down to 2 adds three slots in front: one for 2 and empty ones
    // for 3 and 4. The child 5 moves to slot 5 - 2 = 3.
    SnmpNode_UpdateChildOfParentIndex(Marked(2), array.get(), 2);
    EXPECT_EQ(array->firstIndex, 2);
    EXPECT_EQ(Slots(*array), (std::vector<int>{2, -1, -1, 5, 6, 7}));
    // Growth at the end leaves 8 and 9 empty and puts 10 in slot 10 - 2 = 8.
    SnmpNode_UpdateChildOfParentIndex(Marked(10), array.get(), 10);
    EXPECT_EQ(Slots(*array), (std::vector<int>{2, -1, -1, 5, 6, 7, -1, -1, 10}));
    // Outside the array the miss reports a signed distance from the nearer end: 0 - 2 = -2 before
    // the first child, 11 - 10 = 1 after the last.
    std::int64_t distance = 0;
    EXPECT_EQ(SnmpNode_GetIndexPosition(array.get(), 0, &distance), 0);
    EXPECT_EQ(distance, -2);
    EXPECT_EQ(SnmpNode_GetIndexPosition(array.get(), 11, &distance), 0);
    EXPECT_EQ(distance, 1);
    // Deleting empties the slot without closing the gap, since moving 7 down would change its
    // sub-identifier. An index beyond the end deletes nothing and returns 0.
    EXPECT_EQ(SnmpNode_DeleteIndex(array.get(), 6), 1);
    EXPECT_EQ(SnmpNode_DeleteIndex(array.get(), 11), 0);
    EXPECT_EQ(Slots(*array), (std::vector<int>{2, -1, -1, 5, -1, 7, -1, -1, 10}));
    // A replaced child goes with its subtree.
    SnmpNode_UpdateChildOfParentIndex(Marked(99), array.get(), 5);
    // The new node is marked 99 but stored under 5, so reading 99 in slot 5 - 2 = 3 shows that the
    // old child was replaced.
    EXPECT_EQ(Slots(*array)[3], 99);
}

// Null and empty texts append nothing, a leading dot counts as a 0 before it, and a number beyond
// 32 bits is held at 4294967295 instead of wrapping round.
TEST(SnmpAgentIndexOid, AppendsTheNumbersOfTheText) {
    const Oid table = {1, 3, 6};
    const struct {
        const char* text;
        Oid expected;
    } cases[] = {
        {"1.2", {1, 3, 6, 1, 2}}, {"", {1, 3, 6}},
        {nullptr, {1, 3, 6}},     {"20", {1, 3, 6, 20}},
        {".7", {1, 3, 6, 0, 7}},  {"99999999999.1", {1, 3, 6, 4294967295U, 1}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SnmpAgent_IndexOid(table.data(), 3, c.text), c.expected)
            << (c.text ? c.text : "null");
    }
}

// A small tree through the tables' handler.
class SnmpTree : public ::testing::Test {
  protected:
    // The lock is held across the Store calls. SnmpAgent_UpdateOidValue must therefore not take
    // this mutex itself, because a std::mutex cannot be locked twice by one thread.
    void SetUp() override {
        std::lock_guard<std::mutex> guard(SnmpAgent.lock);
        SnmpAgent.root = SnmpNode_Create(0, 0, 0, nullptr);
        // Rows of an Alias-like table.
        Store(Base({1, 2, 2, 1, 2}), 1, 0, "", "first");
        // Rows 1 and 3 leave slot 2 empty, which GET must report as missing and GETNEXT must step
        // over. With an empty index the row itself is the leaf.
        Store(Base({1, 2, 2, 1, 2}), 3, 0, "", "third");
        // Info-like columns indexed by aliases, one beginning another.
        Store(Base({2, 1, 1, 1}), 1, 0, "AB", "1");
        // "ABC" hangs below the node of "AB", so that node has both a value and a child. A walk
        // must answer the value first and then go down.
        Store(Base({2, 1, 1, 1}), 1, 0, "ABC", "2");
        Store(Base({2, 1, 1, 1}), 2, 0, "AB", "3");
        // A Meas-like column with sparse rows.
        Store(Base({2, 1, 2, 1, 2}), 5, SNMP_NODE_SPARSE, "X", "r5");
        // Rows 5 and 900 would span 896 slots in a contiguous array. The sparse flag travels in
        // the argument that otherwise gives the ring size.
        Store(Base({2, 1, 2, 1, 2}), 900, SNMP_NODE_SPARSE, "X", "r900");
    }
    // Removes the tree under the same lock, so each test starts from the fixture's rows and not
    // from what an earlier test added.
    void TearDown() override {
        std::lock_guard<std::mutex> guard(SnmpAgent.lock);
        SnmpNode_Delete(SnmpAgent.root);
    }

    // Stores a value at oid, then subId, then one component per character of index: column 1 with
    // "AB" ends in 1.65.66. A failed assertion here leaves Store but not the calling test.
    static void Store(const Oid& oid, std::uint32_t subId, int ring, const std::string& index,
                      const std::string& value) {
        ASSERT_EQ(SnmpAgent_UpdateOidValue(oid.data(), static_cast<int>(oid.size()), subId, ring,
                                           index, SUBAGENT_TYPE_OCTET_STRING, value.data(),
                                           static_cast<int>(value.size())),
                  1);
    }

  public:
    // The handler's answer to one variable: {status, OID or "end", value}.
    struct Answer {
        int status;
        std::string oid;
        std::string value;
        friend bool operator==(const Answer&, const Answer&) = default;
    };
    // Uses a new variable for each question, because the handler writes its answer into it,
    // including the OID found by GETNEXT. At the end of the view the OID is replaced by "end", so
    // a stale OID cannot pass for an answer.
    static Answer Ask(int pduType, const Oid& oid) {
        SubAgentVariable variable;
        variable.oid = oid;
        Answer answer;
        answer.status = SnmpAgent_TableHandler(pduType, &variable);
        answer.oid = variable.endOfView ? "end" : Dotted(variable.oid);
        answer.value.assign(variable.value.begin(), variable.value.end());
        return answer;
    }
};

// GoogleTest finds this by argument-dependent lookup when a comparison fails, so it has to stay in
// the namespace that encloses SnmpTree.
void PrintTo(const SnmpTree::Answer& answer, std::ostream* out) {
    *out << answer.status << " " << answer.oid << " " << answer.value;
}

TEST_F(SnmpTree, GetAnswersOnlyAnObjectThatIsThere) {
    const Oid ab = WithText(Base({2, 1, 1, 1, 1}), "AB");
    const struct {
        Oid oid;
        int status;
        std::string value;
    } cases[] = {
        {Base({1, 2, 2, 1, 2, 3}), 0, "third"},
        {ab, 0, "1"},
        {WithText(Base({2, 1, 1, 1, 1}), "ABC"), 0, "2"},
        {WithText(Base({2, 1, 2, 1, 2, 900}), "X"), 0, "r900"},
        {Base({2, 1, 1}), 2, ""},                          // a table's own OID
        {WithText(Base({2, 1, 1, 1, 1}), "A"), 2, ""},     // part of an alias
        {Base({1, 2, 2, 1, 2, 2}), 2, ""},                 // an empty slot
        {Base({1, 2, 2, 1, 2, 3, 0}), 2, ""},              // a leaf and one more
        {WithText(Base({2, 1, 2, 1, 2, 4}), "X"), 2, ""},  // a row below the lowest
        {Base({9}), 2, ""},
    };
    for (const auto& c : cases) {
        const Answer answer = Ask(SUBAGENT_PDU_GET, c.oid);
        // The expected OID is the one asked in every case, so a GET that fails must also leave the
        // variable's OID as it was and not set the end of view.
        EXPECT_EQ(answer, (Answer{c.status, Dotted(c.oid), c.value})) << Dotted(c.oid);
    }
}

// Order goes component by component: 65.127 comes after 65.66.67 although it is shorter, so the
// walk leaves column 1. The component 4000000000 does not fit a signed 32-bit integer and must
// still compare as larger than every row's.
TEST_F(SnmpTree, GetNextAnswersTheFirstObjectAfterTheOneAsked) {
    const Oid column1 = Base({2, 1, 1, 1, 1});
    const Oid column2 = Base({2, 1, 1, 1, 2});
    const struct {
        Oid asked;
        std::string oid;
        std::string value;
    } cases[] = {
        {Base({}), Dotted(Base({1, 2, 2, 1, 2, 1})), "first"},
        {Base({1, 2, 2}), Dotted(Base({1, 2, 2, 1, 2, 1})), "first"},
        {Base({1, 2, 2, 1, 2, 1}), Dotted(Base({1, 2, 2, 1, 2, 3})), "third"},
        // The last row of the Alias-like table: on to the next table.
        {Base({1, 2, 2, 1, 2, 3}), Dotted(WithText(column1, "AB")), "1"},
        {column1, Dotted(WithText(column1, "AB")), "1"},
        {WithText(column1, "A"), Dotted(WithText(column1, "AB")), "1"},
        {WithText(column1, "AB"), Dotted(WithText(column1, "ABC")), "2"},
        // The last leaf of a column: the first of the next column.
        {WithText(column1, "ABC"), Dotted(WithText(column2, "AB")), "3"},
        {WithText(column1, "ABD"), Dotted(WithText(column2, "AB")), "3"},
        {WithText(Base({2, 1, 1, 1, 1, 65}), std::string(1, '\x7f')),
         Dotted(WithText(column2, "AB")), "3"},
        {Base({2, 1, 1, 1, 1, 4000000000U}), Dotted(WithText(column2, "AB")), "3"},
        {WithText(column2, "AB"), Dotted(WithText(Base({2, 1, 2, 1, 2, 5}), "X")), "r5"},
        {Base({2, 1, 2, 1, 2, 6}), Dotted(WithText(Base({2, 1, 2, 1, 2, 900}), "X")), "r900"},
        // Past the last object: end of view, never the asked OID again.
        {WithText(Base({2, 1, 2, 1, 2, 900}), "X"), "end", ""},
        {WithText(Base({2, 1, 2, 1, 2, 901}), "A"), "end", ""},
        {Base({3}), "end", ""},
    };
    for (const auto& c : cases) {
        const Answer answer = Ask(SUBAGENT_PDU_GETNEXT, c.asked);
        // The status is 0 even past the last object: the end is told by endOfView and not by an
        // error.
        EXPECT_EQ(answer, (Answer{0, c.oid, c.value})) << Dotted(c.asked);
    }
}

// The missing object stands in the middle of the chain, so a handler that stopped at the first
// failure would leave the last variable empty. The status tells of the failure while the found
// values are still filled in.
TEST_F(SnmpTree, AnswersEveryVariableOfOneRequest) {
    SubAgentVariable first;
    SubAgentVariable missing;
    SubAgentVariable last;
    first.oid = Base({1, 2, 2, 1, 2, 1});
    missing.oid = Base({1, 2, 2, 1, 2, 2});
    last.oid = Base({1, 2, 2, 1, 2, 3});
    first.next = &missing;
    missing.next = &last;
    EXPECT_EQ(SnmpAgent_TableHandler(SUBAGENT_PDU_GET, &first), SUBAGENT_NO_SUCH_NAME);
    EXPECT_EQ(std::string(first.value.begin(), first.value.end()), "first");
    EXPECT_EQ(missing.type, 0);
    EXPECT_EQ(std::string(last.value.begin(), last.value.end()), "third");
}

TEST_F(SnmpTree, ObjectsTooLongForSnmpAreSkipped) {
    // 12 + 4 + 1 components before the alias: an alias of 111 characters
    // still fits in 128 components, one of 112 does not.
    const std::string fits(111, 'a');
    // Both 112-character aliases lie below the node of the 111-character one. The walk has to
    // answer that node and then pass over its children to reach the next table.
    const std::string tooLong = std::string(112, 'a');
    Store(Base({2, 1, 1, 1}), 3, 0, tooLong, "long");
    Store(Base({2, 1, 1, 1}), 3, 0, fits + "b", "longer still");
    Store(Base({2, 1, 1, 1}), 3, 0, fits, "fits");
    const Answer answer = Ask(SUBAGENT_PDU_GETNEXT, Base({2, 1, 1, 1, 3}));
    EXPECT_EQ(answer.value, "fits");
    EXPECT_EQ(Ask(SUBAGENT_PDU_GETNEXT, WithText(Base({2, 1, 1, 1, 3}), fits)).oid,
              Dotted(WithText(Base({2, 1, 2, 1, 2, 5}), "X")));
}

// The second field at 0 gives "NAN". The third puts .9999 and the fourth .1111 after the value
// rounded to a whole number, so 45.6 becomes 46.9999; with both set, the third wins.
TEST(SnmpAgentTexts, MeasureFloatText) {
    const struct {
        MeasureFloat value;
        const char* text;
    } cases[] = {
        {{35.2, 1, 0, 0}, "35.200000"}, {{45, 1, 1, 0}, "45.9999"},
        {{-45.3, 1, 0, 1}, "-45.1111"}, {{45.6, 1, 1, 1}, "46.9999"},
        {{1e-7, 1, 0, 0}, "0.000000"},  {{-2500, 1, 0, 0}, "-2500.000000"},
        {{12.0, 0, 0, 0}, "NAN"},       {{1e300, 1, 1, 0}, nullptr},
    };
    for (const auto& c : cases) {
        const std::string text = SnmpAgent_MeasureFloatToString(&c.value);
        if (c.text == nullptr) {
            // 1e300 has 301 digits before the point, and ".9999" adds five characters.
            EXPECT_EQ(text.size(), 301u + 5u);  // every digit, no exponent
        } else {
            EXPECT_EQ(text, c.text) << c.value.value;
        }
    }
}

TEST(SnmpAgentTexts, TimeStampNeverReadsSixtySeconds) {
    const struct {
        int year, month, day, hour, minute;
        double seconds;
        int expected[7];
    } cases[] = {
        {2025, 6, 14, 8, 30, 12.4, {7, 233, 6, 14, 8, 30, 12}},
        {2025, 6, 14, 8, 30, 59.49, {7, 233, 6, 14, 8, 30, 59}},
        {2025, 6, 14, 8, 30, 59.5, {7, 233, 6, 14, 8, 31, 0}},
        {2025, 6, 14, 8, 59, 59.9, {7, 233, 6, 14, 9, 0, 0}},
        {2025, 6, 30, 23, 59, 59.7, {7, 233, 7, 1, 0, 0, 0}},
        {2024, 2, 28, 23, 59, 59.7, {7, 232, 2, 29, 0, 0, 0}},
        {2025, 2, 28, 23, 59, 59.7, {7, 233, 3, 1, 0, 0, 0}},
        {1900, 2, 28, 23, 59, 59.7, {7, 108, 3, 1, 0, 0, 0}},
        {2000, 2, 28, 23, 59, 59.7, {7, 208, 2, 29, 0, 0, 0}},
        {2025, 12, 31, 23, 59, 59.5, {7, 234, 1, 1, 0, 0, 0}},
        {2025, 6, 14, 8, 30, 0.2, {7, 233, 6, 14, 8, 30, 0}},
    };
    for (const auto& c : cases) {
        RfResults results;
        results.year = c.year;
        results.month = c.month;
        results.day = c.day;
        results.hour = c.hour;
        results.minute = c.minute;
        results.seconds = c.seconds;
        const std::string stamp = SnmpAgent_TimeStamp(results);
        // An assertion that ends the test, since the checks below index up to byte 8.
        ASSERT_EQ(stamp.size(), 9u);
        for (int k = 0; k < 7; ++k) {
            // Without the unsigned cast a byte such as 233 would compare as negative where char is
            // signed.
            EXPECT_EQ(static_cast<unsigned char>(stamp[k]), c.expected[k])
                << c.year << "-" << c.month << "-" << c.day << " " << c.hour << ":" << c.minute
                << ":" << c.seconds << " byte " << k;
        }
        EXPECT_EQ(stamp[7], 0);
        EXPECT_EQ(stamp[8], 0);
    }
}

}  // namespace
