/*
 * Checks the helper functions on plain values, without loading a panel: the parsers for IP and MAC
 * address texts, the range test, the maps between analyzer and port indices and control numbers,
 * the lock query and the preset index. The parsers and the preset lookup run through tables of
 * inputs, with malformed texts beside valid ones. The tests share no state and can run in any
 * order.
 */
#include <gtest/gtest.h>

#include <thread>

#include "Tools.h"
#include "gui.h"

TEST(Tools, IpAddressTexts) {
    struct Case {
        const char* text;
        int valid;
    };
    // One leading blank or a plus sign is accepted, while anything after the fourth number is
    // rejected, even a blank. The long case does not fit a 32-bit integer and must fail rather
    // than wrap into range.
    const Case cases[] = {
        {"192.168.0.1", 1},
        {" 10.0.0.1", 1},
        {"0.0.0.0", 1},
        {"255.255.255.255", 1},
        {"+1.2.3.4", 1},
        {"192.168.0.1 ", 0},
        {"192.168.0", 0},
        {"256.1.1.1", 0},
        {"1.2.3.-1", 0},
        {"1..2.3", 0},
        {"", 0},
        {"1.2.3.4.5", 0},
        {"a.b.c.d", 0},
        {"99999999999.1.1.1", 0},
        {"1.2.3.4x", 0},
    };
    for (const Case& c : cases) {
        std::array<int, 4> octets{};
        EXPECT_EQ(StringToIpAddress(c.text, octets), c.valid) << '"' << c.text << '"';
    }
    std::array<int, 4> octets{};
    ASSERT_EQ(StringToIpAddress("10.20.30.40", octets), 1);
    EXPECT_EQ(octets, (std::array<int, 4>{10, 20, 30, 40}));
    // A caller must look at the result before using the octets, since a rejected text can still
    // change them.
    EXPECT_EQ(StringToIpAddress("300.2.3.4", octets), 0);
    EXPECT_EQ(octets[0], 300) << "what was read is written even when invalid";
}

TEST(Tools, MacAddressTexts) {
    struct Case {
        const char* text;
        int valid;
    };
    // Six hexadecimal numbers separated by colons, in either case, with or without leading zeros
    // or "0x". "100" fails because it is 256 and does not fit a byte.
    const Case cases[] = {
        {"00:00:00:00:00:00", 1},       {"0:a:B:ff:10:7", 1},        {"0x1:2:3:4:5:6", 1},
        {"00:00:00:00:00:100", 0},      {"00-00-00-00-00-00", 0},    {"00:00:00:00:00", 0},
        {"00:00:00:00:00:00 ", 0},      {"00:00:00:00:00:00:00", 0}, {"g0:00:00:00:00:00", 0},
        {"fffffffffffff:0:0:0:0:0", 0},
    };
    for (const Case& c : cases) {
        MacAddress mac{};
        EXPECT_EQ(StringToMacAddress(c.text, mac), c.valid) << '"' << c.text << '"';
    }
    MacAddress mac{};
    ASSERT_EQ(StringToMacAddress("0:a:B:ff:10:7", mac), 1);
    EXPECT_EQ(mac, (MacAddress{0, 10, 11, 255, 16, 7}));
    MacAddress other = mac;
    EXPECT_EQ(MacAreEqual(mac, other), 1);
    other[5] = 8;
    EXPECT_EQ(MacAreEqual(mac, other), 0);
}

TEST(Tools, RangeTest) {
    EXPECT_EQ(IsIntegerInRange(0, 0, 255), 1);
    EXPECT_EQ(IsIntegerInRange(255, 0, 255), 1);
    EXPECT_EQ(IsIntegerInRange(256, 0, 255), 0);
    EXPECT_EQ(IsIntegerInRange(-1, 0, 255), 0);
}

TEST(Tools, ControlMaps) {
    int mac = -1, label = -1, picture = -1, ring = -1;
    // Indices count from 0 while the names count from 1, so analyzer 2, port 3 is the control
    // ending in 34.
    AnalyzerPortToCtrlIds(2, 3, &mac, &label, &picture, &ring);
    EXPECT_EQ(mac, TEXT_ANALYZER_MAC_3);
    EXPECT_EQ(label, TEXT_ANALYZER_LABEL_3);
    EXPECT_EQ(picture, PICTURE_PORT_34);
    EXPECT_EQ(ring, RING_IP_34);
    // Port 4 is one past the end: picture and ring become 0, but the MAC field depends on the
    // analyzer alone and is still found.
    AnalyzerPortToCtrlIds(2, 4, &mac, &label, &picture, &ring);
    EXPECT_EQ(mac, TEXT_ANALYZER_MAC_3);
    EXPECT_EQ(picture, 0);
    EXPECT_EQ(ring, 0);
    AnalyzerPortToCtrlIds(8, 0, &mac, &label, &picture, &ring);
    EXPECT_EQ(mac + label + picture + ring, 0);
    // Null is accepted for results the caller does not need.
    AnalyzerPortToCtrlIds(-1, 0, &mac, nullptr, nullptr, nullptr);
    EXPECT_EQ(mac, 0);
    // The panel's own numbers for the first analyzer, as the operator sees them.
    AnalyzerPortToCtrlIds(0, 0, &mac, &label, &picture, &ring);
    EXPECT_EQ(mac, 11);
    EXPECT_EQ(label, 74);
    EXPECT_EQ(picture, 48);
    EXPECT_EQ(ring, 144);

    EXPECT_EQ(IpIndicesToCtrlId(0, 1), RING_IP_12);
    // Here the answer for a bad index is -1, not 0 as in AnalyzerPortToCtrlIds.
    EXPECT_EQ(IpIndicesToCtrlId(0, 4), -1);
    EXPECT_EQ(IpIndicesToCtrlId(8, 0), -1);
    // Every ring maps back to its own indices.
    for (int a = 0; a < 8; ++a) {
        for (int p = 0; p < 4; ++p) {
            int ra = -1, rp = -1;
            IpCtrlIdToIndices(IpIndicesToCtrlId(a, p), &ra, &rp);
            EXPECT_EQ(ra, a);
            EXPECT_EQ(rp, p);
        }
    }
    // For a control that is not an IP ring the outputs are not written.
    int untouched = 42;
    IpCtrlIdToIndices(TEXT_ANALYZER_MAC_1, &untouched, &untouched);
    EXPECT_EQ(untouched, 42);
}

TEST(Tools, MyLockAnswersForTheCallingThread) {
    OwnedLock lock;
    EXPECT_EQ(MyLock(lock), 0);
    std::lock_guard<OwnedLock> guard(lock);
    EXPECT_EQ(MyLock(lock), 1);
    int other = -1;
    // The lock is held by this thread during the call, so 0 means "not mine", not "free". The join
    // makes reading other safe from a race.
    std::thread([&] { other = MyLock(lock); }).join();
    EXPECT_EQ(other, 0);
}

TEST(Tools, OnlyATranscodingDigitNamesAPreset) {
    struct Case {
        const char* text;
        int index;
    };
    // The index is the digit less one, and the digits end at 3; "X" is a choice of the ring that
    // names no preset.
    for (const Case& c : {Case{"1", 0}, Case{"2", 1}, Case{"3", 2}, Case{"X", -1}, Case{"", -1},
                          Case{"4", -1}, Case{"0", -1}, Case{"-", -1}}) {
        EXPECT_EQ(IpTranscodingPresetIndex(c.text), c.index) << c.text;
    }
}
