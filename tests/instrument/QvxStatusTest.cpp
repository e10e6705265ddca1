// Function status texts, session checks, OID texts and index builders.

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "SnmpTools.h"
#include "qvx.h"

namespace {

// Checks the text and session helpers that the SNMP code leans on, comparing whole strings so that
// punctuation counts as much as wording. A function status is a pair of code and detail, rendered
// directly behind a prefix the caller gives. The session tests read such pairs back from opening
// and closing a handle. The OID tests cover two opposite styles of dotted text, one with the point
// before each number and one with it after, and the builders that append numbers to a base. Each
// test depends on its own inputs alone.
TEST(FunctionStatus, EveryCodeRendersItsTextAndDetail) {
    struct Case {
        FunctionStatus status;
        const char* text;
    };
    // Codes -2, -3 and -4 render without a colon, and the table holds that spelling fixed. Codes 7
    // and -28 have no text of their own, so they show the detail behind a general wording. The
    // smallest int is written as a subtraction because 2147483648 by itself does not fit in an
    // int.
    const std::vector<Case> cases = {
        {{0, 0}, "Success: 0"},
        {{1, 77}, "ConstantNotKnown: 77"},
        {{2, 0}, "NoIndexedOidToFree: 0"},
        {{-1, 0}, "InvalidAgentString: 0"},
        {{-2, 0}, "InvalidCommunityString 0"},
        {{-3, 9}, "SnmpTimeoutTooLow 9"},
        {{-4, -1}, "SnmpRetriesTooLow -1"},
        {{-6, 0}, "SnmpNoSessionToClose: 0"},
        {{-8, 0}, "MemoryAllocationError: 0"},
        {{-9, 4}, "SnmpGetError: 4"},
        {{-10, 1}, "SnmpGetTooBig: 1"},
        {{-11, 3}, "SnmpGetNoSuchName: 3"},
        {{-12, 7}, "SnmpGetUnknownVariableType: 7"},
        {{-13, 65}, "SnmpGetUnknownASNType: 65"},
        {{-14, 2}, "SnmpSetError: 2"},
        {{-17, 1}, "SnmpSetTooBig: 1"},
        {{-18, 2}, "SnmpSetNoSuchName: 2"},
        {{-19, 3}, "SnmpSetBadValue: 3"},
        {{-20, 4}, "SnmpSetReadOnly: 4"},
        {{-21, 0}, "SnmpAttachGetUnknownOid: 0"},
        {{-22, 0}, "SnmpAttachSetUnknownOid: 0"},
        {{-23, 0}, "SnmpAttachSetUnknownOidToSet: 0"},
        {{-24, 9}, "OctstringToDATWrongLength: 9"},
        {{-25, 16}, "OctstringToMACWrongLength: 16"},
        {{-26, 3}, "OctstringToAPCWrongLength: 3"},
        {{-27, 1}, "OctstringToAPSBWrongLength: 1"},
        {{7, 5}, "Unknown Function Status: 5"},
        {{-28, -2147483647 - 1}, "Unknown Function Status: -2147483648"},
        // The platform's codes, with a number the platform has no text for.
        {{-5, 987654}, "SnmpSessionOpenError: Timeout"},
        {{-7, 987654}, "SnmpSessionCloseError: Timeout"},
        {{-15, 987654}, "SnmpSetWinError: Timeout"},
        {{-16, 987654}, "SnmpSetWinError: Timeout"},
    };
    // The line break at the end must survive: the status text follows the prefix directly, with no
    // separator added.
    const std::string prefix = ">>> Couldn't execute (New SNMP session).\n";
    for (const Case& c : cases) {
        EXPECT_EQ(QVX_FunctionStatusToS256(prefix, c.status), prefix + c.text)
            << c.status.code << "/" << c.status.detail;
    }
    // An empty prefix leaves the bare text. The helper takes the code first and the detail second,
    // so -11 picks the wording and 3 is the number shown.
    EXPECT_EQ(QVX_FunctionStatusToS256("", qvx_MakeFunctionStatus(-11, 3)), "SnmpGetNoSuchName: 3");
}

// For these codes the detail is a platform error number, and its message takes the place of the
// number. Get and set errors share one label, so the status code is what tells them apart.
TEST(FunctionStatus, PlatformErrorsRenderTheirTextWithoutTheNumber) {
    struct Case {
        FunctionStatus status;
        const char* text;
    };
    // The last row has detail 0, which reads as a timeout just like the unknown number 987654 in
    // the test above.
    const std::vector<Case> cases = {
        {{STATUS_SNMP_GET_WIN_ERROR, SNMP_ERROR_TIMEOUT}, "SnmpSetWinError: Timeout"},
        {{STATUS_SNMP_SET_WIN_ERROR, SNMP_ERROR_TIMEOUT}, "SnmpSetWinError: Timeout"},
        {{STATUS_SNMP_SET_WIN_ERROR, ENETUNREACH}, "SnmpSetWinError: Network is unreachable"},
        {{STATUS_SNMP_GET_WIN_ERROR, SNMP_ERROR_REPLY_MISMATCH},
         "SnmpSetWinError: The agent's reply does not match the request"},
        {{STATUS_SNMP_SESSION_OPEN_ERROR, SNMP_ERROR_BAD_ADDRESS},
         "SnmpSessionOpenError: The agent address is not an IPv4 address"},
        {{STATUS_SNMP_SESSION_CLOSE_ERROR, SNMP_ERROR_NO_SESSION},
         "SnmpSessionCloseError: The SNMP session is not open"},
        {{STATUS_SNMP_GET_WIN_ERROR, 0}, "SnmpSetWinError: Timeout"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(QVX_FunctionStatusToS256("P ", c.status), std::string("P ") + c.text);
    }
}

TEST(FunctionStatus, TextIsCutToTheStatusLine) {
    const std::string prefix(300, 'p');
    const std::string text = QVX_FunctionStatusToS256(prefix, {STATUS_SNMP_GET_ERROR, 1});
    // The prefix alone is longer than the 255 characters kept, so nothing of the status text is
    // left.
    EXPECT_EQ(text, std::string(255, 'p'));
    const std::string near(240, 'p');
    // The prefix of 240 and the 16 characters of "SnmpGetError: 12" make 256, one too many. The
    // last digit is lost and the line ends in "SnmpGetError: 1".
    EXPECT_EQ(QVX_FunctionStatusToS256(near, {STATUS_SNMP_GET_ERROR, 12}),
              (near + "SnmpGetError: 12").substr(0, 255));
}

TEST(Session, NewSessionChecksItsArgumentsInOrder) {
    struct Case {
        std::string agent;
        std::string community;
        int timeout;
        int retries;
        FunctionStatus expected;
    };
    // The first row breaks all four arguments and each of the next ones repairs one more, so the
    // code returned shows which check comes first. A timeout of 9 is refused, while 10 gets as far
    // as the retries check. A host name, an added port and an octet above 255 all count as bad
    // addresses.
    const std::vector<Case> cases = {
        {"", "", 9, -1, {STATUS_INVALID_AGENT_STRING, 0}},
        {"127.0.0.2", "", 9, -1, {STATUS_INVALID_COMMUNITY_STRING, 0}},
        {"127.0.0.2", "public", 9, -1, {STATUS_SNMP_TIMEOUT_TOO_LOW, 9}},
        {"127.0.0.2", "public", -5000, 0, {STATUS_SNMP_TIMEOUT_TOO_LOW, -5000}},
        {"127.0.0.2", "public", 10, -1, {STATUS_SNMP_RETRIES_TOO_LOW, -1}},
        {"localhost", "public", 5000, 0, {STATUS_SNMP_SESSION_OPEN_ERROR, SNMP_ERROR_BAD_ADDRESS}},
        {"127.0.0.2:1161",
         "public",
         5000,
         0,
         {STATUS_SNMP_SESSION_OPEN_ERROR, SNMP_ERROR_BAD_ADDRESS}},
        {"256.0.0.1", "public", 5000, 0, {STATUS_SNMP_SESSION_OPEN_ERROR, SNMP_ERROR_BAD_ADDRESS}},
    };
    for (const Case& c : cases) {
        // The handle starts with a value that is not 0, which shows that a failed open resets it
        // and does not just leave it alone.
        SnmpSession session = 12345;
        EXPECT_EQ(QVX_NewSession(c.agent, c.community, c.timeout, c.retries, session), c.expected)
            << c.agent << " " << c.community << " " << c.timeout << " " << c.retries;
        EXPECT_EQ(session, 0);
    }
}

// The timeout of 10 is the lowest one accepted, and 0 retries is allowed as well.
TEST(Session, OpensWithoutTheAgentAndClosesOnce) {
    // Nothing answers here: opening does not need it to.
    for (const int timeout : {10, 5000}) {
        SnmpSession session = 0;
        ASSERT_EQ(QVX_NewSession("127.0.0.254", "public", timeout, 0, session),
                  (FunctionStatus{STATUS_SUCCESS, 0}));
        EXPECT_NE(session, 0);
        EXPECT_EQ(QVX_CloseSession(session), (FunctionStatus{STATUS_SUCCESS, 0}));
        // Closing the same handle again is reported as an error, so a caller must not close twice
        // and expect success.
        EXPECT_EQ(QVX_CloseSession(session),
                  (FunctionStatus{STATUS_SNMP_SESSION_CLOSE_ERROR, SNMP_ERROR_NO_SESSION}));
    }
    // Handle 0 is what a failed open leaves behind, and closing it is an error too.
    EXPECT_EQ(QVX_CloseSession(0).code, STATUS_SNMP_SESSION_CLOSE_ERROR);
}

// Values from 2147483648 upwards would turn negative if they passed through a signed 32-bit
// number. An empty OID gives an empty text, not a lone point.
TEST(OidText, OidToStrWritesEverySubIdentifierUnsigned) {
    EXPECT_EQ(QVX_OidToStr({}), "");
    EXPECT_EQ(QVX_OidToStr({1, 3, 6, 1, 2, 1, 1, 3, 0}), ".1.3.6.1.2.1.1.3.0");
    EXPECT_EQ(QVX_OidToStr({0, 2147483648U, 4294967295U}), ".0.2147483648.4294967295");
}

// Here the point follows each octet, so the result fits between a base that ends in a point and a
// further number. Bytes above 127 must be read as unsigned: 0xfc is 252, not -4.
TEST(OidText, StrToOidWritesEachOctetWithItsPoint) {
    EXPECT_EQ(StrToOid(""), "");
    EXPECT_EQ(StrToOid("ab"), "97.98.");
    EXPECT_EQ(StrToOid("My"), "77.121.");
    EXPECT_EQ(StrToOid("\xfc\x80 "), "252.128.32.");
    // The length is given because a string built from the literal alone would stop at the zero
    // byte.
    EXPECT_EQ(StrToOid(std::string("a\0b", 3)), "97.0.98.");
    // How the RF limits index a configuration's rows.
    EXPECT_EQ(".3.1.3.3.1.3." + StrToOid("My") + "8011", ".3.1.3.3.1.3.77.121.8011");
}

TEST(OidText, IndexBuildersAppendTheirNumbers) {
    const MacAddress mac = {2, 0, 0, 1, 2, 10};
    // The extremes show that 255 stays unsigned and that zero octets are written out, not dropped.
    const MacAddress edges = {255, 0, 0, 0, 0, 255};
    struct Case {
        std::string built;
        std::string expected;
    };
    // The builder for two texts joins them as they are, so "a" and "b" give "ab" and the second
    // text must bring its own point. The others put a point before each number. Address octets are
    // written in decimal without padding, so 10 appears as 10. The cast of -1 wraps to 4294967295.
    const std::vector<Case> cases = {
        {qvx_IndexOid_B(".1.3.6.1.4.1.4917.127.1.1.157", ".3.1.1.1.0"),
         ".1.3.6.1.4.1.4917.127.1.1.157.3.1.1.1.0"},
        {qvx_IndexOid_B("", ".1.3.6.1.2.1.1.5.0"), ".1.3.6.1.2.1.1.5.0"},
        {qvx_IndexOid_B("a", "b"), "ab"},
        {qvx_IndexOid_I(".5.3.4.1", 0), ".5.3.4.1.0"},
        {qvx_IndexOid_I(".3.1.2.2.1.50", 1), ".3.1.2.2.1.50.1"},
        {qvx_IndexOid_I("", 2147483648U), ".2147483648"},
        {qvx_IndexOid_I("", static_cast<std::uint32_t>(-1)), ".4294967295"},
        {qvx_IndexOid_I_I(".9", 3, 4294967295U), ".9.3.4294967295"},
        {qvx_IndexOid_M(".3.1.2.3.1.3", mac), ".3.1.2.3.1.3.2.0.0.1.2.10"},
        {qvx_IndexOid_M("", edges), ".255.0.0.0.0.255"},
        {qvx_IndexOid_M_I(".3.1.2.5.1.20", mac, 2), ".3.1.2.5.1.20.2.0.0.1.2.10.2"},
        {qvx_IndexOid_M_I_I(".3.13.3.1.2", mac, 4, 2147483648U),
         ".3.13.3.1.2.2.0.0.1.2.10.4.2147483648"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.built, c.expected);
    }
}

}  // namespace
