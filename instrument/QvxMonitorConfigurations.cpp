// The instrument's monitoring configurations and the RF limits each edition
// reads from them.

#include <span>

#include "QvxControl.h"
#include "QvxWalk.h"
#include "SnmpTools.h"

namespace {

constexpr const char* kConfigurationNameColumn = ".3.1.3.2.1.3";
constexpr const char* kLimitColumn = ".3.1.3.3.1.3";

// Ties a limit id, the last index of its OID, to the RfLimits member that receives the value. A
// pointer to member, rather than an address, lets one constant table serve every configuration's
// own limits.
struct LimitField {
    int id;
    double RfLimits::*field;
};

// The edition's limit ids in the order they are attached.
constexpr LimitField kDvbtLimits[] = {
    {8011, &RfLimits::levelMin}, {8012, &RfLimits::levelMax},
    {8021, &RfLimits::merMin},   {8031, &RfLimits::dvbtBerAfterViterbiMax},
    {8041, &RfLimits::perMax},   {8032, &RfLimits::dvbtBerBeforeViterbiMax},
};
// The ids need not ascend, as 8122 before 8121 shows: each entry names its own destination, so the
// order affects only the bindings in the request.
constexpr LimitField kDvbsLimits[] = {
    {8111, &RfLimits::levelMin},         {8112, &RfLimits::levelMax},
    {8122, &RfLimits::dvbsCnMin},        {8124, &RfLimits::dvbsEbn0Min},
    {8121, &RfLimits::merMin},           {8132, &RfLimits::dvbsBerFirstMax},
    {8133, &RfLimits::dvbsBerSecondMax}, {8141, &RfLimits::perMax},
};
constexpr LimitField kCableLimits[] = {
    {8211, &RfLimits::levelMin}, {8212, &RfLimits::levelMax},
    {8221, &RfLimits::merMin},   {8231, &RfLimits::cableBerBeforeRsMax},
    {8241, &RfLimits::perMax},
};
constexpr LimitField kIpLimits[] = {
    {8310, &RfLimits::ipLimit8310},           {8320, &RfLimits::ipLimit8320},
    {8334, &RfLimits::ipDataLengthMin},       {8335, &RfLimits::ipDataLengthMax},
    {8336, &RfLimits::ipBitRateMin},          {8337, &RfLimits::ipBitRateMax},
    {8338, &RfLimits::ipTsBitRateMin},        {8339, &RfLimits::ipTsBitRateMax},
    {8340, &RfLimits::ipNominalTsBitRateMin}, {8341, &RfLimits::ipNominalTsBitRateMax},
};
constexpr LimitField kDvbt2Limits[] = {
    {8411, &RfLimits::levelMin},
    {8412, &RfLimits::levelMax},
    {8421, &RfLimits::merMin},
    {8431, &RfLimits::dvbt2BerBeforeLdpcMax},
    {8432, &RfLimits::dvbt2BerBeforeBchMax},
    {8472, &RfLimits::dvbt2FrequencyOffsetMax},
    {8474, &RfLimits::dvbt2BitrateOffsetMax},
};

// The span refers to one of the arrays above, which have static storage, so it stays valid after
// the return. An edition without a table gets an empty span, and QVX_GetLimits then attaches no
// limits.
std::span<const LimitField> EditionLimits() {
    switch (EDITION) {
        case EDITION_DVB_TH:
            return kDvbtLimits;
        case EDITION_DVB_S:
            return kDvbsLimits;
        case EDITION_J83:
            return kCableLimits;
        case EDITION_IP:
            return kIpLimits;
        case EDITION_DVB_T2:
            return kDvbt2Limits;
        default:
            return {};
    }
}

}  // namespace

// The old list is dropped before the first request, so a walk that fails part-way leaves just the
// names found until then. QVX_GetLimits works from this list and has to run after it.
FunctionStatus QVX_GetMonitorConfigurations(QvxInstrument* record) {
    record->monitorConfigurations.clear();
    const std::string column = record->baseOid + kConfigurationNameColumn;
    return qvx_WalkRows(record->session, column, column, [record](const QvxWalk& walk) {
        MonitorConfiguration configuration;
        configuration.name = qvx_WalkValueText(walk.Value());
        record->monitorConfigurations.push_back(std::move(configuration));
        return qvx_MakeFunctionStatus(STATUS_SUCCESS, 0);
    });
}

FunctionStatus QVX_AttachRfLimit(BindingList& list, const std::string& baseOid,
                                 const std::string& prefix, int limitId, double* destination) {
    // No dot is put between prefix and id, so the prefix has to bring its own: after ".65", id
    // 8011 would become ".658011" instead of a new sub-identifier.
    return qvx_AttachGetBinding(list, baseOid, prefix + std::to_string(limitId), KIND_FP,
                                destination);
}

// Sends one request per configuration and stops at the first failure. Configurations before the
// failing one then have their new limits, while that one and those after it keep what they had.
FunctionStatus QVX_GetLimits(QvxInstrument* record) {
    const std::span<const LimitField> limits = EditionLimits();
    for (MonitorConfiguration& item : record->monitorConfigurations) {
        // The bindings write through pointers into this copy, so it must stay in place until the
        // request is done. Only a complete read is moved back into the list, and a failed one
        // cannot leave item with half its limits changed.
        MonitorConfiguration copy = item;
        const std::string prefix = std::string(kLimitColumn) + "." + StrToOid(copy.name);
        // A name too long to index its limits (an OID holds at most 128
        // sub-identifiers) fails in the first attach, before anything is sent.
        BindingList list;
        for (const LimitField& limit : limits) {
            const FunctionStatus attached = QVX_AttachRfLimit(
                list, record->baseOid, prefix, limit.id, &(copy.limits.*limit.field));
            if (attached.code < 0) {
                return attached;
            }
        }
        const FunctionStatus read = qvx_GetAllBindings(record->session, std::move(list));
        if (read.code < 0) {
            return read;
        }
        item = std::move(copy);
    }
    return qvx_MakeFunctionStatus(STATUS_SUCCESS, 0);
}
