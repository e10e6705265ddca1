#pragma once

// Device detection and what it fills in the instrument record: the family
// (QVX or QVXS) and its base OID, the write-access test, the site name, the
// analyzers with their ports and the inputs the edition may use, the
// monitoring configurations with their RF limits, and in the IP edition the
// IP presets. Every operation needs record->session open (QVX_NewSession);
// none retries, none shows anything: each returns its FunctionStatus and
// leaves what it filled so far. The device activation calls them in this
// order:
//   QVX_GetType, QVX_WriteAccessTest, QVX_GetSystemSiteName,
//   QVX_GetCompatibleInputs, (IP edition) QVX_DeleteOrvaneIpPresets and
//   QVX_AnalyzeAndConfigureIpPresets, QVX_GetMonitorConfigurations,
//   QVX_GetLimits.
//
// The GETNEXT walks here take a row only when the returned OID begins with
// the walked column (and index) as whole sub-identifiers, and fail with
// STATUS_SNMP_GET_ERROR (detail 1) when the agent answers an OID that is not
// past the one asked for, instead of walking in a circle.

#include <string>

#include "Edition.h"
#include "QvxInstrument.h"

extern QvxInstrument Qvx;

// No analyzers, no configurations, no session; the agent address and the
// community from the main panel's TEXT_QVX_IP and TEXT_COMMUNITY (the panel
// must be loaded).
void Init_QvxControl(QvxInstrument* record);

// ---- The instrument and its analyzers ----

// Reads the site name under the QVX base, then, on any failure, under the
// QVXS base; sets baseOid and isQvxs. Returns the last read's status.
FunctionStatus QVX_GetType(QvxInstrument* record);
// One SET of Gauge32 1 at .5.3.4.1.0: success when the community may write.
FunctionStatus QVX_WriteAccessTest(QvxInstrument* record);
FunctionStatus QVX_GetSystemSiteName(QvxInstrument* record);
// The ports of each analyzer whose MAC is read: one walk of the port table's
// capability column per analyzer, from that analyzer's own rows, so the
// order in which the instrument numbers its analyzers does not matter. At
// most 4.
FunctionStatus QVX_GetAnalyzerPortCount(QvxInstrument* record);
// Negative, zero or positive as a's MAC sorts before, with or after b's.
int InputViaMACCompare(const Analyzer* a, const Analyzer* b);
// The analyzers, their MACs and ports, each port's type and capabilities
// masked for the edition, the usable flags (and in the DVB-T/H edition the
// W61 option); sorted by MAC unless the instrument is a QVXS. No usable port
// at all gives success with analyzerCount 0.
FunctionStatus QVX_GetCompatibleInputs(QvxInstrument* record);
// Sets ports[port].hasW61 of analyzer `analyzer` (0-based both) from the
// DVB-T preselector: 1 when it reads 1 or takes 2, 0 when it refuses 2 with
// a bad value.
FunctionStatus QVX_CheckForW61(QvxInstrument* record, int analyzer, int port);

// ---- The edition's inputs ----

// The eleven-character capability mask of an edition: character k stands for
// slot k (k < 3) or k + 1 (k >= 3); a digit sets the slot, 'x' keeps what the
// instrument reported. The TS Router edition keeps every type with the
// router "Intern" and only ASI with an external router.
const char* PortCapabilityMask(Edition edition, const std::string& routerType);
// Whether a port with these (masked) capabilities is usable in the edition.
// The IP edition uses every port.
int PortUsableInEdition(Edition edition, const std::string& routerType,
                        const PortCapability& capability);
// Applies this program's mask (EDITION, Router.type); an 'x' slot becomes 1
// while Main.offlineMode is set. Slot 3 is never written.
void AdjustPortCapability(PortCapability& capability);

// ---- Monitoring configurations and RF limits ----

// Rebuilds record->monitorConfigurations from the instrument's names, in the
// order listed, all limits 0. An instrument without configurations gives
// success and an empty list.
FunctionStatus QVX_GetMonitorConfigurations(QvxInstrument* record);
// Reads the edition's limits of every configuration, one GET request each
// (none in the TS Router and Basic editions). A name whose limit OIDs would
// exceed 128 sub-identifiers fails with STATUS_SNMP_ATTACH_GET_UNKNOWN_OID
// before anything is sent for it.
FunctionStatus QVX_GetLimits(QvxInstrument* record);
// Appends the GET of limit limitId: baseOid, prefix (ending in a point) and
// the id, read as a number text into *destination.
FunctionStatus QVX_AttachRfLimit(BindingList& list, const std::string& baseOid,
                                 const std::string& prefix, int limitId, double* destination);

// ---- IP presets (IP edition) ----

// The name the program gives its own presets, with the numbers 1 to 3.
inline constexpr const char* OWN_PRESET_PREFIX = "QVX_ORVANE_";

// Deletes, on every analyzer, the preset rows whose name contains
// "QVX_ORVANE_" (case counts), last row first. A failed deletion ends that
// analyzer's deletions; the others go on, and the first failure is returned.
FunctionStatus QVX_DeleteOrvaneIpPresets(QvxInstrument* record);
// Lists every analyzer's presets into foreignPresets and the IP presets
// panel's list box (value: position * 10 + analyzer index), sets
// Gui.ipPresetsAvailable, and creates the three own presets on rows after
// the highest row in use. An analyzer that refuses them with a bad value
// loses its usable ports. Success when some analyzer took its presets, else
// STATUS_SNMP_SET_BAD_VALUE.
FunctionStatus QVX_AnalyzeAndConfigureIpPresets(QvxInstrument* record);
// Makes the analyzer's own presets again on the rows the detection gave
// them (ownPresetRows, in order; a row of 0 was never taken), for an
// instrument that lost them with a restart: one SET of the name each, which
// creates a row that is missing and names one that is there as before.
FunctionStatus QVX_CreateOwnIpPresets(const QvxInstrument& record, int analyzer);
