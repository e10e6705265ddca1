#pragma once

// Small helpers that several modules share: whether the calling thread holds
// a lock, a range test, strict parsers of IP and MAC address texts, and the
// maps between an analyzer, a port or an IP input and the main-panel controls
// that show it. No state; safe on any thread.

#include <array>
#include <string>

#include "Threads.h"
#include "qvx.h"

// 1 when the calling thread holds the lock.
int MyLock(const OwnedLock& lock);

// 1 when low <= value <= high.
int IsIntegerInRange(int value, int low, int high);

// 1 when all six octets are equal.
int MacAreEqual(const MacAddress& a, const MacAddress& b);

// "a.b.c.d": four decimal numbers 0..255 separated by single dots, each
// optionally preceded by white space and a sign, nothing after the last.
// Returns 1 when valid. The numbers read are written to octets even when the
// text turns out invalid; numbers too large for an int read as out of range.
int StringToIpAddress(const std::string& text, std::array<int, 4>& octets);

// "a:b:c:d:e:f": six hexadecimal numbers 0..255 (either case, optional 0x)
// separated by single colons, nothing after the last. Returns 1 when valid;
// the numbers read are written as for StringToIpAddress.
int StringToMacAddress(const std::string& text, MacAddress& mac);

// The main-panel controls of analyzer a (0..7) and its port p (0..3): MAC
// field, label, port picture and IP ring. An analyzer out of range gives four
// zeros; a port out of range gives zeros for the port's two controls. Null
// pointers are skipped.
void AnalyzerPortToCtrlIds(int a, int p, int* macField, int* label, int* portPicture, int* ipRing);

// The IP ring of analyzer a (0..7) and IP input p (0..3), -1 out of range.
int IpIndicesToCtrlId(int a, int p);

// The inverse of IpIndicesToCtrlId; for any other control nothing is written.
void IpCtrlIdToIndices(int control, int* a, int* p);

// The own IP preset (0..2) that an IP-to-ASI transcoding ring's text
// assigns: "1" to "3" give 0 to 2; "X" (none) and any other text give -1,
// which names no preset and is never an index.
int IpTranscodingPresetIndex(const std::string& ringText);
