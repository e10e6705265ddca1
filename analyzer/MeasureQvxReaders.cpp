// The readers of a port's measurement row, one per standard, and the lock
// test. The readers only append GET bindings whose destinations are the
// fields of the thread's RfResults; the caller sends the list.

#include <cstdint>

#include "Edition.h"
#include "MeasureQvxControl.h"
#include "MeasureQvxFrame.h"
#include "qvxMib.h"

namespace {

// Appends while every append before succeeded; the first failure (which has
// emptied the list) ends the chain and is what the reader returns.
class Chain {
  public:
    // Resolves the port once, so that each binding of the chain addresses the same one. The list
    // and the base OID are kept by reference: both must outlive the chain, which is why the
    // readers hold it as a local.
    Chain(BindingList& list, const MeasureThreadContext& context)
        : list_(list),
          base_(context.instrument.baseOid),
          port_(EntryPort(context.instrument, context.currentEntry)) {
        // A port without an address starts the chain in the failed state. Add and AddIp then do
        // nothing, and the reader returns this status with the list empty, just as after a failed
        // append.
        if (!port_.valid) {
            list_.Clear();
            status_ = UnaddressableGet();
        }
    }

    // A template because the destinations differ in type; an accessor paired with a field of the
    // wrong pointer type does not compile. Nothing is stored in destination here: it is filled
    // when the list is sent, so it must still exist then.
    template <typename Accessor, typename Destination>
    void Add(Accessor accessor, Destination* destination) {
        if (status_.code >= 0) {
            status_ = accessor(list_, base_, port_.mac, port_.port, destination);
        }
    }
    // An IP column: its index is the IP input row, not the port.
    void AddIp(const char* column, int row, std::uint32_t* destination) {
        // Shares the status with Add, so the two can be mixed in one chain and a failure in either
        // stops both. From the port only the MAC address is used; row takes the place of the port
        // number in the index.
        if (status_.code >= 0) {
            status_ = qvx_AttachGetBinding(
                list_, base_, qvx_IndexOid_M_I(column, port_.mac, static_cast<std::uint32_t>(row)),
                KIND_UINT32, destination);
        }
    }
    // To be asked after the last append: it holds the first failure, or the result of the last
    // append if none failed.
    FunctionStatus Status() const { return status_; }

  private:
    BindingList& list_;
    const std::string& base_;
    PortAddress port_;
    FunctionStatus status_{};
};

// The IP row's values are signed wherever they are judged; the binding layer
// decodes them as unsigned 32-bit numbers into the same storage.
std::uint32_t* AsUnsigned(std::int32_t& field) {
    // Signed and unsigned forms of the same integer type may alias, so the cast is well defined
    // and no bit changes: a received 4294967295 is judged as -1.
    return reinterpret_cast<std::uint32_t*>(&field);
}

}  // namespace

// Appends twelve columns for any port and eight more for a port with hasW61 set. Without it those
// eight fields are given fixed values here, so that readings of an earlier port or set-up do not
// linger in the results.
FunctionStatus QVX_AttachDvbTMeasurement(BindingList& list, MeasureThreadContext* context) {
    RfResults& r = context->results;
    Chain chain(list, *context);
    chain.Add(qvx_AttachGetAnalyzerPortDvbtMeasurementLevelValue, &r.level);
    chain.Add(qvx_AttachGetAnalyzerPortDvbtMeasurementMERValue, &r.mer);
    chain.Add(qvx_AttachGetAnalyzerPortDvbtMeasurementPERValue, &r.per);
    chain.Add(qvx_AttachGetAnalyzerPortDvbtMeasurementBERafterValue, &r.dvbtBerAfterViterbi);
    chain.Add(qvx_AttachGetAnalyzerPortDvbtMeasurementAGCLocked, &r.dvbtAgcLocked);
    chain.Add(qvx_AttachGetAnalyzerPortDvbtMeasurementMPEGLocked, &r.dvbtMpegLocked);
    chain.Add(qvx_AttachGetAnalyzerPortDvbtMeasurementFFTTPS, &r.dvbtFftMode);
    chain.Add(qvx_AttachGetAnalyzerPortDvbtMeasurementConstellationTPS, &r.dvbtConstellation);
    chain.Add(qvx_AttachGetAnalyzerPortDvbtMeasurementGuardIntervalTPS, &r.dvbtGuardInterval);
    chain.Add(qvx_AttachGetAnalyzerPortDvbtMeasurementHierarchyTPS, &r.dvbtHierarchy);
    chain.Add(qvx_AttachGetAnalyzerPortDvbtMeasurementCodeRateTPS, &r.dvbtCodeRate);
    chain.Add(qvx_AttachGetAnalyzerPortDvbtMeasurementCellId, &r.dvbtCellId);

    const ConfigurationEntry& entry = context->currentEntry;
    const PortAddress port = EntryPort(context->instrument, entry);
    // port.valid must be tested first: it keeps an entry without a usable port from indexing the
    // two arrays. Ports count from 1, so port 1 is found at ports[0].
    const bool w61 =
        port.valid && context->instrument.analyzers[static_cast<std::size_t>(entry.analyzer)]
                              .ports[static_cast<std::size_t>(entry.port - 1)]
                              .hasW61 != 0;
    if (w61) {
        chain.Add(qvx_AttachGetAnalyzerPortDvbtMeasurementReferenceFrequencyLocked,
                  &r.dvbtReferenceFrequencyLocked);
        chain.Add(qvx_AttachGetAnalyzerPortDvbtMeasurementSidebandPosition,
                  &r.dvbtSidebandPosition);
        chain.Add(qvx_AttachGetAnalyzerPortDvbtMeasurementTimeSlicingOn, &r.dvbtTimeSlicing);
        chain.Add(qvx_AttachGetAnalyzerPortDvbtMeasurementMpeFecOn, &r.dvbtMpeFec);
        chain.Add(qvx_AttachGetAnalyzerPortDvbtMeasurementIndepthInterleaverOn,
                  &r.dvbtIndepthInterleaver);
        chain.Add(qvx_AttachGetAnalyzerPortDvbtMeasurementFrequencyOffsetValue,
                  &r.dvbtFrequencyOffset);
        chain.Add(qvx_AttachGetAnalyzerPortDvbtMeasurementBitrateOffsetValue, &r.dvbtBitrateOffset);
        chain.Add(qvx_AttachGetAnalyzerPortDvbtMeasurementBERbeforeValue, &r.dvbtBerBeforeViterbi);
    } else {
        // Not measured on ports without the option.
        r.dvbtBerBeforeViterbi.valid = 0;
        // These are set at once, not when the list is sent, and even if an append above has
        // failed. The sideband position gets -1, unlike the 0 of its neighbours.
        r.dvbtFrequencyOffset = 0;
        r.dvbtBitrateOffset = 0;
        r.dvbtSidebandPosition = -1;
        r.dvbtReferenceFrequencyLocked = 0;
        r.dvbtTimeSlicing = 0;
        r.dvbtMpeFec = 0;
        r.dvbtIndepthInterleaver = 0;
    }
    return chain.Status();
}

// Which two error rates are read depends on the entry's dvbsStandardIndex; the other columns are
// the same for both standards. Level, MER and PER go to the fields that the DVB-T and cable
// readers also use, so the results hold one standard's readings at a time.
FunctionStatus QVX_AttachDvbSMeasurement(BindingList& list, MeasureThreadContext* context) {
    RfResults& r = context->results;
    Chain chain(list, *context);
    chain.Add(qvx_AttachGetAnalyzerPortDvbsMeasurementLevelValue, &r.level);
    chain.Add(qvx_AttachGetAnalyzerPortDvbsMeasurementCNValue, &r.dvbsCn);
    chain.Add(qvx_AttachGetAnalyzerPortDvbsMeasurementEBN0Value, &r.dvbsEbn0);
    chain.Add(qvx_AttachGetAnalyzerPortDvbsMeasurementMERValue, &r.mer);
    const int standard = context->currentEntry.dvbsStandardIndex;
    // Both standards share two fields. With index 0 dvbsBerFirst and dvbsBerSecond are the rates
    // before and after Viterbi, with index 1 those before LDPC and before BCH, so whoever shows
    // them must look at the same index. With another index neither is requested and both keep
    // their former values.
    if (standard == 0) {
        chain.Add(qvx_AttachGetAnalyzerPortDvbsMeasurementBERbeforeViterbiValue, &r.dvbsBerFirst);
        chain.Add(qvx_AttachGetAnalyzerPortDvbsMeasurementBERafterViterbiValue, &r.dvbsBerSecond);
    } else if (standard == 1) {
        chain.Add(qvx_AttachGetAnalyzerPortDvbsMeasurementBERbeforeLDPCValue, &r.dvbsBerFirst);
        chain.Add(qvx_AttachGetAnalyzerPortDvbsMeasurementBERbeforeBCHValue, &r.dvbsBerSecond);
    }
    chain.Add(qvx_AttachGetAnalyzerPortDvbsMeasurementPERValue, &r.per);
    chain.Add(qvx_AttachGetAnalyzerPortDvbsMeasurementConstellationTPS, &r.dvbsConstellation);
    chain.Add(qvx_AttachGetAnalyzerPortDvbsMeasurementCodeRateTPS, &r.dvbsCodeRate);
    chain.Add(qvx_AttachGetAnalyzerPortDvbsMeasurementSpectrum, &r.dvbsSpectrum);
    chain.Add(qvx_AttachGetAnalyzerPortDvbsMeasurementPilots, &r.dvbsPilots);
    return chain.Status();
}

// One fixed set of columns, with no dependence on the entry's settings. The columns are the DVB-C
// ones, which QVX_Locked also asks for the carrier state in the J.83 edition.
FunctionStatus QVX_AttachDvbCMeasurement(BindingList& list, MeasureThreadContext* context) {
    RfResults& r = context->results;
    Chain chain(list, *context);
    chain.Add(qvx_AttachGetAnalyzerPortDvbcMeasurementLevelValue, &r.level);
    chain.Add(qvx_AttachGetAnalyzerPortDvbcMeasurementMERValue, &r.mer);
    chain.Add(qvx_AttachGetAnalyzerPortDvbcMeasurementPERValue, &r.per);
    chain.Add(qvx_AttachGetAnalyzerPortDvbcMeasurementBERbeforeRsValue, &r.cableBerBeforeRs);
    chain.Add(qvx_AttachGetAnalyzerPortDvbcMeasurementMPEGLocked, &r.cableMpegLocked);
    chain.Add(qvx_AttachGetAnalyzerPortDvbcMeasurementFrequencyOffset, &r.cableFrequencyOffset);
    chain.Add(qvx_AttachGetAnalyzerPortDvbcMeasurementSymbolRateOffset, &r.cableSymbolRateOffset);
    return chain.Status();
}

// context->ipInputIndex must be set before the call, since it selects the row for every column
// here. The port still has to be valid, because its MAC address is part of each index.
FunctionStatus QVX_AttachIpMeasurement(BindingList& list, MeasureThreadContext* context) {
    RfResults& r = context->results;
    const int row = context->ipInputIndex;
    Chain chain(list, *context);
    // Each field is signed while the binding is KIND_UINT32, hence AsUnsigned on every line; a
    // field added here needs it too if it is signed.
    chain.AddIp(".3.2.1.5.1.2", row, AsUnsigned(r.ipTsPacketsPerIpPacket));
    chain.AddIp(".3.2.1.5.1.3", row, AsUnsigned(r.ipDataLength));
    chain.AddIp(".3.2.1.5.1.4", row, AsUnsigned(r.ipBitRate));
    chain.AddIp(".3.2.1.5.1.5", row, AsUnsigned(r.ipTsBitRate));
    chain.AddIp(".3.2.1.5.1.6", row, AsUnsigned(r.ipNominalTsBitRate));
    chain.AddIp(".3.2.1.5.1.7", row, AsUnsigned(r.ipInterarrivalJitter));
    chain.AddIp(".3.2.1.5.1.8", row, AsUnsigned(r.ipMdiDelayFactor));
    // The columns run from 2 to 8 and then go on with 10. The suffix alone decides which value a
    // field receives, not its place in this sequence.
    chain.AddIp(".3.2.1.5.1.10", row, AsUnsigned(r.ipMdiMediaLossRate));
    return chain.Status();
}

// One fixed set of twenty columns. Unlike the other RF readers it requests no PER, so r.per is
// left as it stands. The lock flags have DVB-T2 fields of their own, apart from those of DVB-T.
FunctionStatus QVX_AttachDvbT2Measurement(BindingList& list, MeasureThreadContext* context) {
    RfResults& r = context->results;
    Chain chain(list, *context);
    chain.Add(qvx_AttachGetAnalyzerPortDvbt2MeasurementLevelValue, &r.level);
    chain.Add(qvx_AttachGetAnalyzerPortDvbt2MeasurementMERValue, &r.mer);
    chain.Add(qvx_AttachGetAnalyzerPortDvbt2MeasurementAGCLocked, &r.dvbt2AgcLocked);
    chain.Add(qvx_AttachGetAnalyzerPortDvbt2MeasurementMPEGLocked, &r.dvbt2MpegLocked);
    chain.Add(qvx_AttachGetAnalyzerPortDvbt2MeasurementNetworkId, &r.dvbt2NetworkId);
    chain.Add(qvx_AttachGetAnalyzerPortDvbt2MeasurementCellId, &r.dvbt2CellId);
    chain.Add(qvx_AttachGetAnalyzerPortDvbt2MeasurementFft, &r.dvbt2Fft);
    chain.Add(qvx_AttachGetAnalyzerPortDvbt2MeasurementGuardInterval, &r.dvbt2GuardInterval);
    chain.Add(qvx_AttachGetAnalyzerPortDvbt2MeasurementPlpId, &r.dvbt2PlpId);
    chain.Add(qvx_AttachGetAnalyzerPortDvbt2MeasurementPlpGroupId, &r.dvbt2PlpGroupId);
    chain.Add(qvx_AttachGetAnalyzerPortDvbt2MeasurementPlpConstellation, &r.dvbt2PlpConstellation);
    chain.Add(qvx_AttachGetAnalyzerPortDvbt2MeasurementPlpRotated, &r.dvbt2PlpRotated);
    chain.Add(qvx_AttachGetAnalyzerPortDvbt2MeasurementPlpFecType, &r.dvbt2PlpFecType);
    chain.Add(qvx_AttachGetAnalyzerPortDvbt2MeasurementPlpCodeRate, &r.dvbt2PlpCodeRate);
    // The LDPC decoder runs before the BCH decoder, so the rate before BCH is what LDPC has left
    // over; the two show successive stages of the same signal, with the LDPC iterations between
    // them.
    chain.Add(qvx_AttachGetAnalyzerPortDvbt2MeasurementBERbeforeLDPCValue, &r.dvbt2BerBeforeLdpc);
    chain.Add(qvx_AttachGetAnalyzerPortDvbt2MeasurementLDPCIterations, &r.dvbt2LdpcIterations);
    chain.Add(qvx_AttachGetAnalyzerPortDvbt2MeasurementBERbeforeBCHValue, &r.dvbt2BerBeforeBch);
    chain.Add(qvx_AttachGetAnalyzerPortDvbt2MeasurementBBFramesAfterBCH, &r.dvbt2BbFramesAfterBch);
    chain.Add(qvx_AttachGetAnalyzerPortDvbt2MeasurementFrequencyOffsetValue,
              &r.dvbt2FrequencyOffset);
    chain.Add(qvx_AttachGetAnalyzerPortDvbt2MeasurementBitrateOffsetValue, &r.dvbt2BitrateOffset);
    return chain.Status();
}

// The return value tells whether the state was read (1) or given up (0), not whether the signal is
// locked. The state itself is left in results, in carrierLocked or, for the IP edition, in
// ipDataType.
int QVX_Locked(MeasureThreadContext* context) {
    RfResults& r = context->results;
    const ConfigurationEntry& entry = context->currentEntry;
    const auto attempt = [&]() -> FunctionStatus {
        // List and chain are built anew in each attempt, because sending moves the list away and a
        // failed append empties it.
        BindingList list;
        Chain chain(list, *context);
        // Only the column for the running edition is asked. An edition not named here succeeds
        // without a request and leaves the results untouched.
        switch (EDITION) {
            case EDITION_DVB_TH:
                chain.Add(qvx_AttachGetAnalyzerPortDvbtMeasurementCarrierLocked, &r.carrierLocked);
                break;
            case EDITION_DVB_S:
                chain.Add(qvx_AttachGetAnalyzerPortDvbsMeasurementCarrierLocked, &r.carrierLocked);
                break;
            case EDITION_J83:
                chain.Add(qvx_AttachGetAnalyzerPortDvbcMeasurementCarrierLocked, &r.carrierLocked);
                break;
            case EDITION_DVB_T2:
                chain.Add(qvx_AttachGetAnalyzerPortDvbt2MeasurementCarrierLocked, &r.carrierLocked);
                break;
            case EDITION_IP:
                // The IP edition has no carrier to test and reads the data type of its input row
                // instead; carrierLocked is not written. ipDataType is already unsigned, so it
                // needs no AsUnsigned.
                chain.AddIp(".3.2.1.5.1.12", context->ipInputIndex, &r.ipDataType);
                break;
            default:
                // The editions without readings never ask.
                return qvx_MakeFunctionStatus(STATUS_SUCCESS, 0);
        }
        // Ends the attempt before anything is sent: the list is empty after a failure, and sending
        // it would replace the real cause with the outcome of an empty request.
        if (chain.Status().code < 0) {
            return chain.Status();
        }
        // The bindings point into context->results, so the state is in place when this returns
        // with success; the list must not be used after the move.
        return qvx_GetAllBindings(context->instrument.session, std::move(list));
    };
    // The lambda captures by reference, and r and entry refer into the context, so a retry works
    // on the same entry and fills the same fields.
    return RetryPortOperation(">>> Couldn't execute (Get signal state).\n", attempt, entry.row,
                              context->pictures.measurePicture, context->pictures.warningPicture, 1,
                              context);
}
