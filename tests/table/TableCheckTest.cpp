// The table's validation over configuration lists, per edition: the phase
// order, the exact texts, which cells and fields are painted and how.

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "ActivePeriod.h"
#include "Edition.h"
#include "RouterControl.h"
#include "TableCheck.h"
#include "UiTypes.h"
#include "gui.h"

namespace {

constexpr int kRed = MakeColor(255, 220, 220);
constexpr int kGreen = MakeColor(220, 255, 220);
constexpr int kPending = MakeColor(255, 255, 220);
constexpr int kYellow = MakeColor(255, 255, 100);
// The grey of a connection field not in use, the same value as kIdle in the panel tests and not
// their button grey.
constexpr int kGrey = MakeColor(224, 224, 224);

const std::string kAllDay = "Mo,Tu,We,Th,Fr,Sa,Su 00:00-23:59";

bool Is(const char* editions) {
    return std::string(editions).find(EDITION) != std::string::npos;
}

// The text and the port count from 1 but the analyzer field counts from 0: SetInput(entry, 3, 2)
// gives "A3 P2" with analyzer 2 and port 2.
void SetInput(ConfigurationEntry& entry, int analyzer, int port) {
    entry.input = "A" + std::to_string(analyzer) + " P" + std::to_string(port);
    entry.analyzer = analyzer - 1;
    entry.port = port;
}

// Sets the text and its parsed form together; changing one alone would leave the entry
// contradicting itself.
void SetPeriod(ConfigurationEntry& entry, const std::string& text) {
    entry.activePeriod = text;
    StringToAps(text, &entry.aps);
}

// An entry that passes every check of every edition and is no channel of any
// other made here: its own frequency, IP port and (where the edition compares
// nothing else) its own input; no repetition on error, so no notice.
ConfigurationEntry Entry(int row) {
    ConfigurationEntry entry;
    entry.row = row;
    entry.alias = "entry" + std::to_string(row);
    SetPeriod(entry, kAllDay);
    // In these two editions row 3 sits on A3 P1, apart from the others. Elsewhere all rows share
    // A1 P1, so entries active at the same time are company for each other and the only-active
    // notice has to be provoked by a case.
    if (EDITION == EDITION_BASIC || EDITION == EDITION_TS_ROUTER) {
        SetInput(entry, row, 1);
    } else {
        SetInput(entry, 1, 1);
    }
    entry.inputMode = "ASI";
    entry.measurementTime = 60;
    entry.additionalCyclesOnError = -1;
    entry.frequency = 474.0 + row;
    entry.plpId = 0;
    entry.dvbsSymbolRate = 27.5;
    entry.dvbsSearchRange = 5;
    entry.cableSymbolRate = 6.9;
    entry.ipAddressText = "239.1.1.1";
    entry.ipPort = 1000 + row;
    entry.sourceAddressText = "10.0.0.1";
    return entry;
}

ConfigurationList Entries(int count) {
    ConfigurationList list;
    for (int row = 1; row <= count; ++row) {
        list.push_back(Entry(row));
    }
    return list;
}

TableCheckInputs Online() {
    TableCheckInputs inputs;
    // With the internal router the input mode helps to tell channels apart in TS Router; cases
    // that need an external router overwrite this.
    inputs.routerType = ROUTER_TYPE_INTERN;
    for (auto& analyzer : inputs.ipTranscoding) {
        // Each port has some transcoding port; a case takes one away by writing "X".
        analyzer = {"1", "2", "3", "1"};
    }
    return inputs;
}

// The colour each place ends with; the key names the place.
using Paint = std::map<std::string, int>;

std::string Button(int row) {
    // The prefix keeps a button apart from the background of the same cell, so "button 2,4" and
    // "cell 2,4" are two places.
    return "button " + std::to_string(row) + ",4";
}
std::string Cell(int row, int column) {
    return "cell " + std::to_string(row) + "," + std::to_string(column);
}
std::string Field(int control) {
    return "field " + std::to_string(control);
}

Paint Painted(const TableCheckResult& result) {
    Paint paint;
    // Marks are taken in order and a later one overwrites an earlier one at the same place, as on
    // the panel. A button reset first and then marked red ends as red.
    for (const CheckMark& mark : result.marks) {
        switch (mark.kind) {
            case CheckMarkKind::CellButton:
                EXPECT_EQ(mark.column, 4) << "only the period cells are buttons";
                paint[Button(mark.row)] = mark.colour;
                break;
            case CheckMarkKind::CellBackground:
                paint[Cell(mark.row, mark.column)] = mark.colour;
                break;
            case CheckMarkKind::Field:
                paint[Field(mark.control)] = mark.colour;
                break;
        }
    }
    return paint;
}

// The cases that concern the edition under test.
template <typename T, std::size_t N>
std::vector<T> OfThisEdition(const T (&cases)[N]) {
    // Filtering happens before the tests are instantiated, so a case for another edition does not
    // appear at all, rather than as a skipped test.
    std::vector<T> selected;
    for (const T& c : cases) {
        if (Is(c.editions)) {
            selected.push_back(c);
        }
    }
    return selected;
}

// A test name from the case's description.
template <typename T>
std::string CaseName(const ::testing::TestParamInfo<T>& param) {
    std::string name;
    for (const char ch : std::string(param.param.name)) {
        // Test names may hold only letters, digits and underscores, so "PLP ID -1" becomes
        // "PLP_ID__1". Two names that differ only in punctuation would collide. The cast matters
        // because isalnum is undefined for negative char values.
        name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
    }
    return name;
}

// One change to an otherwise valid list, with the full outcome expected from it. The paint names
// every place that ends up marked, so a mark too many fails the case as much as a missing one.
struct Case {
    const char* name;
    const char* editions;
    std::function<void(ConfigurationList&, TableCheckInputs&)> change;
    std::string message;  // "" ready without notice
    Paint paint;
    // How many entries are made before change runs; a case that touches list[2] or beyond has to
    // raise it.
    int count = 2;
};

const std::string kSame = ">>> Same channels overlap in time...";
const std::string kNoAlias = ">>> Please enter an alias for this entry...";
const std::string kSameAlias = ">>> Please assign a different alias for each entry...";
const std::string kTime = ">>> The minimum meas. time is 3 seconds...";
const std::string kFrequency2000 =
    ">>> Please use values greater than 0.0 to 2000.0 for frequency...";
const std::string kFrequency3000 =
    ">>> Please use values greater than 0.0 to 3000.0 for frequency...";
const std::string kSymbolRate =
    ">>> Please use values greater than 0.0 to 100.0 for symbol rate...";
const std::string kAddress = ">>> Please use a valid IP address...";
const std::string kPort = ">>> Please use values greater than 0 to 65535 for port...";
const std::string kTranscoding = ">>> No IP transcoding port assigned for this input...";
// The one text that leaves the list ready; MessageAndPaint recognises a notice by comparing with
// it.
const std::string kOnlyActive = ">>> Ignored, as this is the only active entry in period...";

// The second entry made the same channel as the first, in Monday windows
// that share the minute 12:00.
void SameChannelPair(ConfigurationList& list, TableCheckInputs&) {
    // Row and alias survive the copy. Without its own row the second entry's marks would land on
    // row 1, and without its own alias the cases with windows apart would fail on equal aliases
    // instead of passing.
    const int row = list[1].row;
    const std::string alias = list[1].alias;
    list[1] = list[0];
    list[1].row = row;
    list[1].alias = alias;
    SetPeriod(list[0], "Mo 08:00-12:00");
    SetPeriod(list[1], "Mo 12:00-14:00");
}

// Same channel but for one field.
std::function<void(ConfigurationList&, TableCheckInputs&)> SameBut(
    std::function<void(ConfigurationEntry&)> differ) {
    // The callback is captured by value because the returned function is stored in the case table
    // and runs much later. It is applied after the copy, which would otherwise wipe out the
    // difference.
    return [differ](ConfigurationList& list, TableCheckInputs& inputs) {
        SameChannelPair(list, inputs);
        differ(list[1]);
    };
}

// Defined above the table on purpose: objects at this level are initialised in order of
// definition, and the cases copy this value.
const Paint kBothButtons = {{Button(1), kRed}, {Button(2), kRed}};

// Grouped in the order the check works: same channels, aliases, entry values, then the notice. A
// fault in an earlier phase hides the later ones, so each case must pass all phases before the one
// it is about.
const Case kCases[] = {
    {"every entry valid", "RUSTCIA", [](auto&, auto&) {}, "", {}},
    // Same channels.
    {"same channel, windows sharing a minute", "RUSTCIA", SameChannelPair, kSame, kBothButtons},
    {"same channel, windows apart",
     "RUSTCIA",
     [](ConfigurationList& list, TableCheckInputs& inputs) {
         SameChannelPair(list, inputs);
         // The first window ends with the minute 12:00, so 12:01 is the earliest start that does
         // not overlap.
         SetPeriod(list[1], "Mo 12:01-14:00");
     },
     "",
     {}},
    {"same channel, no common day",
     "RUSTCIA",
     [](ConfigurationList& list, TableCheckInputs& inputs) {
         SameChannelPair(list, inputs);
         // The hours do overlap, from 08:00 to 12:00, but Monday and Tuesday have no day in
         // common.
         SetPeriod(list[1], "Tu 08:00-12:00");
     },
     "",
     {}},
    {"another PLP", "U", SameBut([](auto& e) { e.plpId = 1; }), "", {}},
    {"another polarisation", "S", SameBut([](auto& e) { e.dvbsPolarisationIndex = 1; }), "", {}},
    {"another satellite", "S", SameBut([](auto& e) { e.dvbsSatelliteIndex = 2; }), "", {}},
    {"another frequency", "USTC", SameBut([](auto& e) { e.frequency += 0.5; }), "", {}},
    {"another input", "RUSTCA", SameBut([](auto& e) { SetInput(e, 2, 1); }), "", {}},
    {"another PLP is the same channel where PLPs do not count", "STCA",
     SameBut([](auto& e) { e.plpId = 7; }), kSame, kBothButtons},
    {"another input mode with the internal router",
     "R",
     SameBut([](auto& e) { e.inputMode = "SPI"; }),
     "",
     {}},
    {"another input mode with an external router", "R",
     [](ConfigurationList& list, TableCheckInputs& inputs) {
         SameChannelPair(list, inputs);
         // The same difference in input mode as in the case before, yet here it does not separate
         // the channels, because the router is external.
         list[1].inputMode = "SPI";
         inputs.routerType = ROUTER_TYPE_VIKINX;
     },
     kSame, kBothButtons},
    {"IP: another input, same address and port", "I", SameBut([](auto& e) { SetInput(e, 2, 3); }),
     kSame, kBothButtons},
    {"IP: another port", "I", SameBut([](auto& e) { e.ipPort = 5000; }), "", {}},
    {"three entries pairwise the same channel",
     "RUSTCIA",
     [](ConfigurationList& list, TableCheckInputs&) {
         // Every entry becomes the first one and takes back its own row and alias. The periods
         // stay all day, so each pair clashes and all three buttons turn red.
         for (ConfigurationEntry& entry : list) {
             const int row = entry.row;
             entry = list[0];
             entry.row = row;
             entry.alias = "entry" + std::to_string(row);
         }
     },
     kSame,
     {{Button(1), kRed}, {Button(2), kRed}, {Button(3), kRed}},
     3},
    {"an overlap hides an empty alias", "RUSTCIA",
     [](ConfigurationList& list, TableCheckInputs& inputs) {
         SameChannelPair(list, inputs);
         // Would be a fault of its own, but the alias phase is not reached: neither its text nor a
         // red alias cell is expected.
         list[1].alias.clear();
     },
     kSame, kBothButtons},
    {"a window beyond the day",
     "RUSTCIA",
     [](ConfigurationList& list, TableCheckInputs&) { SetPeriod(list[1], "Mo 08:00-99:99"); },
     kSame,
     {{Button(2), kRed}}},
    {"a period text cut short",
     "RUSTCIA",
     [](ConfigurationList& list, TableCheckInputs&) { SetPeriod(list[0], "Mo 08:0"); },
     kSame,
     {{Button(1), kRed}}},
    // Aliases.
    {"an empty alias",
     "RUSTCIA",
     [](ConfigurationList& list, TableCheckInputs&) { list[1].alias.clear(); },
     kNoAlias,
     {{Cell(2, 3), kRed}}},
    {"two equal aliases",
     "RUSTCIA",
     [](ConfigurationList& list, TableCheckInputs&) { list[2].alias = list[0].alias; },
     kSameAlias,
     {{Cell(1, 3), kRed}, {Cell(3, 3), kRed}},
     3},
    {"aliases differing in case are different",
     "RUSTCIA",
     [](ConfigurationList& list, TableCheckInputs&) {
         list[0].alias = "Berlin";
         list[1].alias = "berlin";
     },
     "",
     {}},
    {"the last offending row's text: equal after empty",
     "RUSTCIA",
     [](ConfigurationList& list, TableCheckInputs&) {
         // Row 1 is empty and rows 2 and 3 are equal. All three cells are marked, but the text is
         // that of row 3, the last offender.
         list[0].alias.clear();
         list[2].alias = list[1].alias;
     },
     kSameAlias,
     {{Cell(1, 3), kRed}, {Cell(2, 3), kRed}, {Cell(3, 3), kRed}},
     3},
    {"the last offending row's text: empty after equal",
     "RUSTCIA",
     [](ConfigurationList& list, TableCheckInputs&) {
         // The mirror image: rows 1 and 2 are equal and row 3 is empty, so the text for the empty
         // alias wins.
         list[1].alias = list[0].alias;
         list[2].alias.clear();
     },
     kNoAlias,
     {{Cell(1, 3), kRed}, {Cell(2, 3), kRed}, {Cell(3, 3), kRed}},
     3},
    // Entry values: the first failing check of the first failing entry.
    {"measurement time 3",
     "RUSTCIA",
     [](auto& list, auto&) { list[0].measurementTime = 3; },
     "",
     {}},
    {"measurement time 2",
     "RUSTCI",
     [](auto& list, auto&) { list[0].measurementTime = 2; },
     kTime,
     {{Cell(1, 8), kRed}}},
    {"Basic checks no measurement time",
     "A",
     [](auto& list, auto&) { list[0].measurementTime = 2; },
     "",
     {}},
    {"measurement time before frequency",
     "USTC",
     [](auto& list, auto&) {
         // Both values are out of range; only column 8 is marked, because an entry's checks stop
         // at its first failure.
         list[0].measurementTime = 2;
         list[0].frequency = 0.0;
     },
     kTime,
     {{Cell(1, 8), kRed}}},
    {"only the first failing entry",
     "RUSTCI",
     [](auto& list, auto&) {
         // Rows 2 and 5 both fail, and only row 2 is marked: the search ends with the first
         // failing entry.
         list[1].measurementTime = 1;
         list[4].measurementTime = 0;
     },
     kTime,
     {{Cell(2, 8), kRed}},
     5},
    {"frequency 2000.0", "UTC", [](auto& list, auto&) { list[0].frequency = 2000.0; }, "", {}},
    {"frequency 0.0",
     "UTC",
     [](auto& list, auto&) { list[0].frequency = 0.0; },
     kFrequency2000,
     {{Cell(1, 10), kRed}}},
    {"frequency above 2000.0",
     "UTC",
     [](auto& list, auto&) { list[1].frequency = 2000.01; },
     kFrequency2000,
     {{Cell(2, 10), kRed}}},
    {"frequency no number",
     "UTC",
     [](auto& list, auto&) { list[0].frequency = std::nan(""); },
     kFrequency2000,
     {{Cell(1, 10), kRed}}},
    {"frequency 3000.0", "S", [](auto& list, auto&) { list[0].frequency = 3000.0; }, "", {}},
    {"frequency above 3000.0",
     "S",
     [](auto& list, auto&) { list[0].frequency = 3000.5; },
     kFrequency3000,
     {{Cell(1, 10), kRed}}},
    {"PLP ID 252", "U", [](auto& list, auto&) { list[0].plpId = 252; }, "", {}},
    {"PLP ID 253",
     "U",
     [](auto& list, auto&) { list[0].plpId = 253; },
     ">>> Please use values from 0 to 252 for PLP ID...",
     {{Cell(1, 13), kRed}}},
    {"PLP ID -1",
     "U",
     [](auto& list, auto&) { list[0].plpId = -1; },
     ">>> Please use values from 0 to 252 for PLP ID...",
     {{Cell(1, 13), kRed}}},
    {"symbol rate 100.0", "S", [](auto& list, auto&) { list[0].dvbsSymbolRate = 100.0; }, "", {}},
    {"symbol rate 0.0",
     "S",
     [](auto& list, auto&) { list[0].dvbsSymbolRate = 0.0; },
     kSymbolRate,
     {{Cell(1, 11), kRed}}},
    {"search range 0 and 50",
     "S",
     [](auto& list, auto&) {
         // Both limits are allowed values, tried in one list.
         list[0].dvbsSearchRange = 0;
         list[1].dvbsSearchRange = 50;
     },
     "",
     {}},
    {"search range 51",
     "S",
     [](auto& list, auto&) { list[1].dvbsSearchRange = 51; },
     ">>> Please use values from 0 to 50 for frequency search range...",
     {{Cell(2, 16), kRed}}},
    {"cable symbol rate 100.0",
     "C",
     [](auto& list, auto&) { list[0].cableSymbolRate = 100.0; },
     "",
     {}},
    {"cable symbol rate above 100.0",
     "C",
     [](auto& list, auto&) { list[0].cableSymbolRate = 100.5; },
     kSymbolRate,
     {{Cell(1, 13), kRed}}},
    {"IP address",
     "I",
     [](auto& list, auto&) { list[0].ipAddressText = "239.1.1"; },
     kAddress,
     {{Cell(1, 10), kRed}}},
    {"IP port 65535", "I", [](auto& list, auto&) { list[0].ipPort = 65535; }, "", {}},
    {"IP port 0", "I", [](auto& list, auto&) { list[0].ipPort = 0; }, kPort, {{Cell(1, 11), kRed}}},
    {"IP port 65536",
     "I",
     [](auto& list, auto&) { list[0].ipPort = 65536; },
     kPort,
     {{Cell(1, 11), kRed}}},
    {"source address",
     "I",
     [](auto& list, auto&) { list[0].sourceAddressText = "10.0.0.256"; },
     kAddress,
     {{Cell(1, 12), kRed}}},
    {"no transcoding port",
     "I",
     [](ConfigurationList& list, TableCheckInputs& inputs) {
         // Input A3 P2 is looked up at [2][1], as both indices of the transcoding table count from
         // zero.
         SetInput(list[1], 3, 2);
         inputs.ipTranscoding[2][1] = "X";
     },
     kTranscoding,
     {{Cell(2, 6), kRed}}},
    {"an input that names no port",
     "I",
     [](ConfigurationList& list, TableCheckInputs&) {
         list[0].input.clear();
         // The values that digit arithmetic yields for an empty text, -49 here and -48 for the
         // port. Such an input must end in the message for a missing port and not index the
         // transcoding table.
         list[0].analyzer = '\0' - '1';
         list[0].port = '\0' - '0';
     },
     kTranscoding,
     {{Cell(1, 6), kRed}}},
    // The only-active notice.
    {"alone on its input, repeats on error",
     "USTCI",
     [](auto& list, auto&) { list[0].additionalCyclesOnError = 2; },
     kOnlyActive,
     {{Cell(1, 9), kYellow}},
     1},
    {"alone on its input, never repeats",
     "RUSTCIA",
     [](auto& list, auto&) { list[0].additionalCyclesOnError = -1; },
     "",
     {},
     1},
    {"alone, TS Router: both columns",
     "R",
     [](auto& list, auto&) { list[0].additionalCyclesOnError = 0; },
     kOnlyActive,
     {{Cell(1, 8), kYellow}, {Cell(1, 9), kYellow}},
     1},
    {"Basic shows no notice",
     "A",
     [](auto& list, auto&) { list[0].additionalCyclesOnError = 5; },
     "",
     {},
     1},
    {"company on another input",
     "USTCI",
     [](auto& list, auto&) {
         // On A1 P1 and A2 P1 neither entry has company. The values 0 and 1 both bring the notice,
         // so only -1 counts as not repeating.
         SetInput(list[1], 2, 1);
         list[0].additionalCyclesOnError = 0;
         list[1].additionalCyclesOnError = 1;
     },
     kOnlyActive,
     {{Cell(1, 9), kYellow}, {Cell(2, 9), kYellow}}},
    {"TS Router: any other entry is company",
     "R",
     [](auto& list, auto&) {
         // Here the entries are on different inputs, A1 P1 and A2 P1, and still keep each other
         // company since both are active all day.
         list[0].additionalCyclesOnError = 0;
         list[1].additionalCyclesOnError = 1;
     },
     "",
     {}},
    {"company only outside the period",
     "USTCI",
     [](auto& list, auto&) {
         // Same input but no common day, so both are alone in their periods. Row 1 keeps its -1
         // and stays unmarked; only row 2 is told that its repetition is ignored.
         SetPeriod(list[0], "Sa 00:00-23:59");
         SetPeriod(list[1], "Su 00:00-23:59");
         list[1].additionalCyclesOnError = 1;
     },
     kOnlyActive,
     {{Cell(2, 9), kYellow}}},
};

class CheckCases : public ::testing::TestWithParam<Case> {};

TEST_P(CheckCases, MessageAndPaint) {
    const Case& c = GetParam();
    ConfigurationList list = Entries(c.count);
    TableCheckInputs inputs = Online();
    // Runs last, on a list and inputs that would pass, so the result can be put down to this one
    // change.
    c.change(list, inputs);
    const TableCheckResult result = CheckConfigurationList(list, inputs);
    EXPECT_EQ(result.message, c.message);
    // A notice is not an error: the list is ready with an empty message or with the only-active
    // text, and any other text must come with the error flag.
    const bool ready = c.message.empty() || c.message == kOnlyActive;
    EXPECT_EQ(result.error, !ready);
    EXPECT_EQ(result.notice, c.message == kOnlyActive);
    EXPECT_EQ(Painted(result), c.paint);
}

INSTANTIATE_TEST_SUITE_P(Table, CheckCases, ::testing::ValuesIn(OfThisEdition(kCases)),
                         CaseName<Case>);

TEST(TableCheck, AnEmptyListCannotBeRun) {
    const TableCheckResult result = CheckConfigurationList({}, Online());
    EXPECT_EQ(result.message, ">>> Expecting at least one entry in configuration list...");
    EXPECT_TRUE(result.error);
    // With no row to point at, the message is the only sign of the fault.
    EXPECT_TRUE(result.marks.empty());
}

// Offline, the connection fields are judged once every entry passed.
struct OfflineCase {
    const char* name;
    const char* editions;
    std::function<void(ConfigurationList&, TableCheckInputs&)> change;
    std::string message;
    Paint paint;
};

int MacField(int analyzer) {
    // A lookup table, so nothing depends on the control ids being consecutive. The analyzer runs
    // from 1 to 8.
    constexpr int fields[8] = {TEXT_ANALYZER_MAC_1, TEXT_ANALYZER_MAC_2, TEXT_ANALYZER_MAC_3,
                               TEXT_ANALYZER_MAC_4, TEXT_ANALYZER_MAC_5, TEXT_ANALYZER_MAC_6,
                               TEXT_ANALYZER_MAC_7, TEXT_ANALYZER_MAC_8};
    return fields[analyzer - 1];
}

// Entries on analyzers 2 and 5, every field valid and every MAC its own.
TableCheckInputs Offline() {
    TableCheckInputs inputs = Online();
    inputs.offlineMode = 1;
    inputs.instrumentAddress = "127.0.0.2";
    inputs.instrumentCommunity = "public";
    // Filled in validly even though the internal router leaves them unjudged; a case then needs
    // only to switch the router type.
    inputs.routerAddress = "127.0.0.3";
    inputs.routerCommunity = "private";
    for (int a = 0; a < 8; ++a) {
        // Adding 10 keeps the last group at two digits: "10" for the first analyzer up to "17" for
        // the eighth.
        inputs.analyzerMacTexts[a] = "00:11:22:33:44:" + std::to_string(10 + a);
    }
    return inputs;
}

// The expected fields when the check gets as far as the MACs. Both parameters take the final
// colour of analyzers 2 and 5, whichever it is; the other six are grey.
Paint MacPaint(int pending2, int pending5) {
    Paint paint = {{Field(TEXT_QVX_IP), kGreen}, {Field(TEXT_COMMUNITY), kGreen}};
    for (int a = 1; a <= 8; ++a) {
        paint[Field(MacField(a))] = kGrey;
    }
    paint[Field(MacField(2))] = pending2;
    paint[Field(MacField(5))] = pending5;
    return paint;
}

const std::string kMacUnique = ">>> Please assign a different MAC address for each analyzer...";

// The expected paints show the order: entries, instrument address, instrument community, the
// router's fields if it is external, then the MACs. Judging stops at the first fault, and fields
// after it get no mark.
const OfflineCase kOfflineCases[] = {
    {"every field valid", "RUSTCIA", [](auto&, auto&) {}, "", MacPaint(kGreen, kGreen)},
    {"equal MACs: the earlier analyzer red, the later pending", "RUSTCIA",
     [](auto&, TableCheckInputs& inputs) {
         // Index 4 is analyzer 5 and index 1 is analyzer 2, the two in use.
         inputs.analyzerMacTexts[4] = inputs.analyzerMacTexts[1];
     },
     kMacUnique, MacPaint(kRed, kPending)},
    {"an invalid MAC", "RUSTCIA",
     [](auto&, TableCheckInputs& inputs) { inputs.analyzerMacTexts[4] = "00:11:22:33:44"; },
     ">>> Please use a valid analyzer MAC address...",
     [] {
         // Analyzer 2 was well formed but stays pending, because green is given only once all MACs
         // have passed. Analyzers 6 to 8 come after the fault and are not marked at all, so their
         // grey is taken out.
         Paint paint = MacPaint(kPending, kRed);
         for (int a = 6; a <= 8; ++a) {
             paint.erase(Field(MacField(a)));
         }
         return paint;
     }()},
    {"an invalid instrument address",
     "RUSTCIA",
     [](auto&, TableCheckInputs& inputs) { inputs.instrumentAddress = "127.0.0"; },
     ">>> Please use a valid instrument IP address...",
     {{Field(TEXT_QVX_IP), kRed}}},
    {"no instrument community",
     "RUSTCIA",
     [](auto&, TableCheckInputs& inputs) { inputs.instrumentCommunity.clear(); },
     ">>> Please enter an instrument community string...",
     {{Field(TEXT_QVX_IP), kGreen}, {Field(TEXT_COMMUNITY), kRed}}},
    {"an entry fault comes first",
     "RUSTCI",
     [](ConfigurationList& list, TableCheckInputs& inputs) {
         // Both an entry and the address are wrong; only the entry is marked and no connection
         // field is touched.
         list[0].measurementTime = 1;
         inputs.instrumentAddress.clear();
     },
     kTime,
     {{Cell(1, 8), kRed}}},
    {"an input that names no analyzer marks none", "RUSTCA",
     [](ConfigurationList& list, auto&) { list[1].analyzer = '\0' - '1'; }, "",
     [] {
         // The second entry no longer points at analyzer 5, whose field turns grey, while analyzer
         // 2 is judged as usual.
         Paint paint = MacPaint(kGreen, kGrey);
         return paint;
     }()},
    {"external router: its analyzer in use, its address judged",
     "R",
     [](auto&, TableCheckInputs& inputs) {
         inputs.routerType = ROUTER_TYPE_VIKINX;
         // Index 6 is analyzer 7. The faulty router address ends the check before any MAC, so none
         // is expected in the paint.
         inputs.routerAnalyzerIndex = 6;
         inputs.routerAddress = "router";
     },
     ">>> Please use a valid router IP address...",
     {{Field(TEXT_QVX_IP), kGreen},
      {Field(TEXT_COMMUNITY), kGreen},
      {Field(TEXT_ROUTER_IP), kRed}}},
    {"external router: MACs valid green, never compared", "R",
     [](auto&, TableCheckInputs& inputs) {
         inputs.routerType = ROUTER_TYPE_VIKINX;
         inputs.routerAnalyzerIndex = 6;
         // Analyzer 2 gets the MAC of analyzer 7. This is no fault, as only the router's analyzer
         // counts here.
         inputs.analyzerMacTexts[1] = inputs.analyzerMacTexts[6];
     },
     "",
     [] {
         // The entries' analyzers 2 and 5 turn grey, since the signal reaches analyzer 7 through
         // the router. A valid router community leaves no mark, so it is absent from the paint.
         Paint paint = MacPaint(kGrey, kGrey);
         paint[Field(MacField(7))] = kGreen;
         paint[Field(TEXT_ROUTER_IP)] = kGreen;
         return paint;
     }()},
    {"external router fed to no analyzer", "R",
     [](auto&, TableCheckInputs& inputs) {
         inputs.routerType = ROUTER_TYPE_VIKINX;
         // No analyzer is in use, so all eight MAC fields are grey and the configuration is still
         // accepted.
         inputs.routerAnalyzerIndex = -1;
     },
     "",
     [] {
         Paint paint = MacPaint(kGrey, kGrey);
         paint[Field(TEXT_ROUTER_IP)] = kGreen;
         return paint;
     }()},
    {"router community",
     "R",
     [](auto&, TableCheckInputs& inputs) {
         inputs.routerType = ROUTER_TYPE_HALO;
         inputs.routerAnalyzerIndex = 0;
         // The address before it has already passed and is green; the MACs after it are not
         // reached.
         inputs.routerCommunity.clear();
     },
     ">>> Please enter a router community string...",
     {{Field(TEXT_QVX_IP), kGreen},
      {Field(TEXT_COMMUNITY), kGreen},
      {Field(TEXT_ROUTER_IP), kGreen},
      {Field(TEXT_ROUTER_COMMUNITY), kRed}}},
};

class OfflineCases : public ::testing::TestWithParam<OfflineCase> {};

TEST_P(OfflineCases, FieldsJudged) {
    const OfflineCase& c = GetParam();
    ConfigurationList list = Entries(2);
    // Puts the entries on the analyzers that MacPaint expects in use. It has to come before
    // change, which may move an entry off its analyzer again.
    SetInput(list[0], 2, 1);
    SetInput(list[1], 5, 1);
    TableCheckInputs inputs = Offline();
    c.change(list, inputs);
    const TableCheckResult result = CheckConfigurationList(list, inputs);
    EXPECT_EQ(result.message, c.message);
    // Entries do not repeat on error, so no notice can appear and every message here is an error.
    EXPECT_EQ(result.error, !c.message.empty());
    EXPECT_EQ(Painted(result), c.paint);
}

INSTANTIATE_TEST_SUITE_P(Table, OfflineCases, ::testing::ValuesIn(OfThisEdition(kOfflineCases)),
                         CaseName<OfflineCase>);

}  // namespace
