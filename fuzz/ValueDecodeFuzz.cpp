// The decoders of the instrument's octet-string values, each fed the input as
// the octets a reply carried. Beside the sanitizers it checks what each
// promises: a refused length writes nothing and names the length, a decoded
// value lies in its field's range, a flag is 0 or 1, and the text of a walked
// value holds at most 255 characters and no NUL.

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "QvxWalk.h"
#include "qvx.h"

namespace {

// Aborting, rather than returning a failure, is what makes the fuzzer stop and keep the input that
// broke the promise.
void Require(bool holds, const char* what) {
    if (!holds) {
        std::fprintf(stderr, "value_decode_fuzz: %s\n", what);
        std::abort();
    }
}

// The -1 that the checks fill in beforehand is no flag, so this also catches a value that the
// decoder skipped.
bool Flag(int value) {
    return value == 0 || value == 1;
}

// A refused length: its own status with the length as detail.
void RequireRefused(FunctionStatus status, std::int32_t code, std::size_t size) {
    Require(status.code == code, "a wrong length gives another status");
    Require(status.detail == static_cast<std::int32_t>(size), "a refusal names another length");
}

void CheckDate(const AsnOctetString& octets) {
    DateAndTime untouched;
    // No decoded year can be -1, so the comparison after a refusal notices even a date of all
    // zeros being written.
    untouched.year = -1;
    DateAndTime time = untouched;
    const FunctionStatus status = qvx_OctstringToDAT(octets, time);
    const std::size_t size = octets.size();
    // Only these three lengths may decode; 9 octets, for example, must come back refused with 9 as
    // the detail.
    if (size != 7 && size != 8 && size != 11) {
        RequireRefused(status, STATUS_OCTSTRING_TO_DAT_WRONG_LENGTH, size);
        Require(time == untouched, "a refused date was written");
        return;
    }
    Require(status.code == STATUS_SUCCESS, "a date of a right length was refused");
    // The year is unsigned: octets FF FF may give 65535, while a sign-extended -1 fails here.
    Require(time.year >= 0 && time.year <= 65535, "a year beyond two octets");
    // Only the octet range is held, not the calendar: a month of 200 passes.
    for (const std::int32_t field :
         {time.month, time.day, time.hour, time.minute, time.second, time.deciSeconds,
          time.utcDirection, time.utcHours, time.utcMinutes}) {
        Require(field >= 0 && field <= 255, "a date field beyond one octet");
    }
}

void CheckMac(const AsnOctetString& octets) {
    MacAddress mac;
    mac.fill(-1);
    const FunctionStatus status = qvx_OctstringToMAC(octets, mac);
    // Six pairs of hexadecimal digits and five separators make 12 + 5 = 17 characters.
    if (octets.size() != 17) {
        RequireRefused(status, STATUS_OCTSTRING_TO_MAC_WRONG_LENGTH, octets.size());
        for (const int octet : mac) {
            Require(octet == -1, "a refused MAC was written");
        }
        return;
    }
    Require(status.code == STATUS_SUCCESS, "a MAC text of 17 octets was refused");
    for (const int octet : mac) {
        // The lower bound is -1, not 0, because 17 arbitrary octets need not spell a MAC, and an
        // octet left at its fill value is accepted.
        Require(octet >= -1 && octet <= 255, "a MAC octet beyond 255");
    }
}

void CheckNumbers(const AsnOctetString& octets) {
    double number = 0;
    // Neither number decoder may refuse anything, not even empty input; the number itself is not
    // checked.
    Require(qvx_OctstringToFP(octets, number).code == STATUS_SUCCESS, "a number text was refused");
    MeasureFloat measured;
    Require(qvx_OctstringToMF(octets, measured).code == STATUS_SUCCESS,
            "a measured-value text was refused");
    // The flags are tested one by one, so no combination of them is ruled out.
    Require(Flag(measured.valid) && Flag(measured.greaterThan) && Flag(measured.lessThan),
            "a measured value's flag is neither 0 nor 1");
}

void CheckCapability(const AsnOctetString& octets) {
    PortCapability slots;
    // The fill serves both outcomes: after a refusal all slots must still hold it, after a success
    // only slot 3 may.
    slots.fill(-1);
    const FunctionStatus status = qvx_OctstringToAPC(octets, slots);
    if (octets.size() != 1 && octets.size() != 2) {
        RequireRefused(status, STATUS_OCTSTRING_TO_APC_WRONG_LENGTH, octets.size());
        for (const int slot : slots) {
            Require(slot == -1, "a refused capability was written");
        }
        return;
    }
    Require(status.code == STATUS_SUCCESS, "a capability of a right length was refused");
    for (int slot = 0; slot < PORT_CAPABILITY_SLOTS; ++slot) {
        const int value = slots[static_cast<std::size_t>(slot)];
        // Slot 3 stands for no input type and is never written.
        Require(slot == 3 ? value == -1 : Flag(value), "a capability slot is neither 0 nor 1");
    }
}

void CheckStateBits(const AsnOctetString& octets) {
    PortStateBits bits;
    bits.fill(-1);
    const FunctionStatus status = qvx_OctstringToAPSB(octets, bits);
    if (octets.size() != 2) {
        RequireRefused(status, STATUS_OCTSTRING_TO_APSB_WRONG_LENGTH, octets.size());
        for (const int bit : bits) {
            Require(bit == -1, "refused state bits were written");
        }
        return;
    }
    Require(status.code == STATUS_SUCCESS, "state bits of two octets were refused");
    // Unlike the capability, no slot is exempt here: a bit still at -1 after a success fails.
    for (const int bit : bits) {
        Require(Flag(bit), "a state bit is neither 0 nor 1");
    }
}

void CheckWalkText(const AsnOctetString& octets) {
    // The same octets go in under each type, the integer included, and a new value each time keeps
    // one pass from affecting the next.
    for (const std::uint8_t type : {ASN_TYPE_OCTET_STRING, ASN_TYPE_OPAQUE, ASN_TYPE_INTEGER}) {
        AsnAny value;
        value.asnType = type;
        value.octets = octets;
        const std::string text = qvx_WalkValueText(value);
        // The bound holds for longer input too: 300 octets must still give at most 255 characters.
        Require(text.size() <= 255, "a walked text beyond 255 characters");
        Require(text.find('\0') == std::string::npos, "a walked text holds a NUL");
    }
}

}  // namespace

// One input reaches all the decoders, whatever its length: 2 octets, for instance, must be refused
// as a date and as a MAC but decoded as a capability and as state bits. The checks share only the
// constant octets, so their order does not matter.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const AsnOctetString octets(data, data + size);
    CheckDate(octets);
    CheckMac(octets);
    CheckNumbers(octets);
    CheckCapability(octets);
    CheckStateBits(octets);
    CheckWalkText(octets);
    return 0;
}
