#pragma once

// The latest readings of one analyzer port. Every measurement thread owns
// exactly one, in its context; the readers of the port's measurement row
// write straight into its fields (each field is the destination of one GET
// binding), and the table row, the CSV line, the sub-agent and the
// repetition test read it after each measured entry, all on that thread.
//
// The record is never cleared between entries: a field that a reading does
// not write keeps what an earlier entry of the same thread left there. Zero
// (every MeasureFloat invalid, carrierLocked 0) reads as "nothing measured,
// not locked".

#include <cstdint>

#include "MeasureFloat.h"

struct RfResults {
    // Shared by the RF standards (DVB-T2 has no packet error rate).
    MeasureFloat level;              // dBm
    MeasureFloat mer;                // dB
    MeasureFloat per;                // erroneous packets per second
    std::int32_t carrierLocked = 0;  // 1 locked; 2 set for an implausible reading; else not locked

    // Time stamp of the reading.
    std::int32_t year = 0;
    std::int32_t month = 0;
    std::int32_t day = 0;
    std::int32_t hour = 0;
    std::int32_t minute = 0;
    double seconds = 0;

    // DVB-T/H.
    std::int32_t dvbtAgcLocked = 0;      // 1 OK, 2 lost
    std::int32_t dvbtMpegLocked = 0;     // 1 OK, 2 lost
    std::int32_t dvbtConstellation = 0;  // 0 QPSK, 1 16QAM, 2 64QAM; -1 undefined
    std::int32_t dvbtFftMode = 0;        // 0 2k, 1 4k, 2 8k; -1 undefined
    std::int32_t dvbtGuardInterval = 0;  // 0 1/32, 1 1/16, 2 1/8, 3 1/4; -1 undefined
    std::int32_t dvbtHierarchy = 0;      // 0 none, 1 alpha 1, 2 alpha 2, 3 alpha 4; -1 undefined
    std::uint32_t dvbtCellId = 0;
    MeasureFloat dvbtBerAfterViterbi;
    std::int32_t dvbtCodeRate = 0;  // 0 1/2, 1 2/3, 2 3/4, 3 5/6, 4 7/8; -1 undefined
    // Only ports with the W61 option measure these; on the others the reader
    // resets them (invalid, 0, -1 for the sideband) without asking.
    MeasureFloat dvbtBerBeforeViterbi;
    std::int32_t dvbtFrequencyOffset = 0;           // Hz
    std::int32_t dvbtBitrateOffset = 0;             // ppm
    std::int32_t dvbtSidebandPosition = 0;          // 0 normal, 1 inverted; -1 undefined
    std::int32_t dvbtReferenceFrequencyLocked = 0;  // 1 OK, 2 lost; 0 undefined
    std::int32_t dvbtTimeSlicing = 0;               // 1 on, 2 off; 0 undefined
    std::int32_t dvbtMpeFec = 0;                    // 1 on, 2 off; 0 undefined
    std::int32_t dvbtIndepthInterleaver = 0;        // 1 on, 2 off; 0 undefined

    // DVB-S/S2.
    std::int32_t dvbsConstellation = 0;  // 0 QPSK, 1 8PSK, 2 16APSK, 3 32APSK; -1 undefined
    // 0 1/2, 1 1/3, 2 1/4, 3 2/3, 4 2/5, 5 3/4, 6 3/5, 7 4/5, 8 5/6, 9 7/8,
    // 10 8/9, 11 9/10; -1 undefined
    std::int32_t dvbsCodeRate = 0;
    std::int32_t dvbsSpectrum = 0;  // 0 auto, 1 normal, 2 inverted; -1 undefined
    std::int32_t dvbsPilots = 0;    // 0 off, 1 on; -1 undefined
    MeasureFloat dvbsCn;            // dB
    MeasureFloat dvbsEbn0;          // dB
    // DVB-S: before and after Viterbi; DVB-S2: before LDPC and before BCH.
    MeasureFloat dvbsBerFirst;
    MeasureFloat dvbsBerSecond;

    // Cable (DVB-C, J.83 annex B and C, ATSC).
    std::int32_t cableMpegLocked = 0;    // 1 OK, 2 lost
    MeasureFloat cableSymbolRateOffset;  // symbols/s as read; MSymb/s once rescaled
    MeasureFloat cableFrequencyOffset;   // Hz
    MeasureFloat cableBerBeforeRs;

    // IP. Decoded as unsigned 32-bit values but signed wherever they are
    // judged or written.
    std::int32_t ipTsPacketsPerIpPacket = 0;
    std::int32_t ipDataLength = 0;          // bytes
    std::int32_t ipBitRate = 0;             // bit/s
    std::int32_t ipTsBitRate = 0;           // bit/s
    std::int32_t ipNominalTsBitRate = 0;    // bit/s
    std::int32_t ipInterarrivalJitter = 0;  // microseconds
    std::int32_t ipMdiDelayFactor = 0;      // hundredths of a millisecond
    std::int32_t ipMdiMediaLossRate = 0;    // TS packets per second
    std::uint32_t ipDataType = 0;           // 0 invalid, 1 unknown, 2 mpeg2TsUdpRtp

    // DVB-T2.
    std::int32_t dvbt2AgcLocked = 0;   // 1 OK, 2 lost
    std::int32_t dvbt2MpegLocked = 0;  // 1 OK, 2 lost
    std::uint32_t dvbt2NetworkId = 0;
    std::uint32_t dvbt2CellId = 0;
    std::int32_t dvbt2Fft = 0;  // -1 undefined, 0 1k, 1 2k, 2 4k, 3 8k, 4 16k, 5 32k
    // -1 undefined, 0 1/32, 1 1/16, 2 1/8, 3 1/4, 4 1/128, 5 19/128, 6 19/256
    std::int32_t dvbt2GuardInterval = 0;
    std::uint32_t dvbt2PlpId = 0;
    std::uint32_t dvbt2PlpGroupId = 0;
    std::int32_t dvbt2PlpConstellation = 0;  // -1 undefined, 0 QPSK, 1 16QAM, 2 64QAM, 3 256QAM
    std::int32_t dvbt2PlpRotated = 0;   // 0 undefined, 1 yes, 2 no; -1 after a reading without lock
    std::int32_t dvbt2PlpFecType = 0;   // -1 undefined, 0 16k LDPC, 1 64k LDPC
    std::int32_t dvbt2PlpCodeRate = 0;  // -1 undefined, 0 1/2, 1 3/5, 2 2/3, 3 3/4, 4 4/5, 5 5/6
    MeasureFloat dvbt2BerBeforeLdpc;
    std::int32_t dvbt2LdpcIterations = 0;
    MeasureFloat dvbt2BerBeforeBch;
    std::int32_t dvbt2BbFramesAfterBch = 0;  // 0 undefined, 1 errored, 2 ok
    std::int32_t dvbt2FrequencyOffset = 0;   // Hz
    std::int32_t dvbt2BitrateOffset = 0;     // hundredths of a ppm
    MeasureFloat dvbt2BitrateOffsetPpm;      // dvbt2BitrateOffset / 100
};
