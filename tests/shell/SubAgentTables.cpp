/*
 * Reads the sub-agent's tables in two ways, by GETNEXT through SnmpAgent_TableHandler and by
 * parsing what snmpwalk prints, and brings both into the same SubAgentObject form, so one expected
 * list serves either. The expected side starts from ReadingFixture: ExpectedColumns holds the
 * texts its values must turn into, and AddExpectedObjects joins them with the OIDs built from
 * kTableOids. Those lists come out alias by alias, so they need SortByOid before they are compared
 * with a walk.
 */
#include "SubAgentTables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <sstream>

#include "SnmpAgent.h"
#include "SubAgent.h"

namespace {

// Has no dot at its end, because each suffix in kTableOids brings its own.
const std::string kBase = ".1.3.6.1.4.1.4917.127.1.1.159.3";

// The suffixes that follow kBase for one edition. Only aliasCount is a complete instance, ending
// in .0; below the other four come .1, a column and an index.
struct TableOids {
    Edition edition;
    const char* aliasCount;
    const char* alias;
    const char* info;
    const char* meas;
    const char* measCurrent;
};

// As the tables are published, per standard.
const TableOids kTableOids[] = {
    {EDITION_DVB_TH, ".1.2.1.0", ".1.2.2", ".2.1.1", ".2.1.2", ".2.1.20"},
    {EDITION_DVB_S, ".1.2.3.0", ".1.2.4", ".2.1.3", ".2.1.4", ".2.1.22"},
    {EDITION_J83, ".1.2.5.0", ".1.2.6", ".2.1.5", ".2.1.6", ".2.1.24"},
    {EDITION_DVB_T2, ".1.2.7.0", ".1.2.8", ".2.1.7", ".2.1.8", ".2.1.26"},
};

// {1, 3, 6} gives ".1.3.6". The leading dot is the form kBase has and ParseOid expects, so OIDs
// can be compared as text.
std::string Dotted(const std::vector<std::uint32_t>& oid) {
    std::string text;
    for (const std::uint32_t component : oid) {
        text += "." + std::to_string(component);
    }
    return text;
}

SubAgentObject FromAnswer(const SubAgentVariable& answer) {
    SubAgentObject object;
    object.oid = Dotted(answer.oid);
    // The handler's integer is four bytes in the machine's own order, copied out because the
    // buffer need not be aligned. An integer of another size falls to the branch below and gets
    // its type number as type, which matches no expected object.
    if (answer.type == SUBAGENT_TYPE_INTEGER && answer.value.size() == 4) {
        std::int32_t number = 0;
        std::memcpy(&number, answer.value.data(), sizeof number);
        object.type = "INTEGER";
        object.value = std::to_string(number);
    } else {
        object.type =
            answer.type == SUBAGENT_TYPE_OCTET_STRING ? "STRING" : std::to_string(answer.type);
        object.value.assign(answer.value.begin(), answer.value.end());
    }
    return object;
}

// The value of one line of snmpwalk's output ("INTEGER: 5", "STRING: \"x\"",
// "Hex-STRING: 07 E8", "\"\"").
void ReadValue(const std::string& text, SubAgentObject& object) {
    // rfind from position 0 can match only at the start, which makes it a prefix test.
    const auto starts = [&text](const char* prefix) { return text.rfind(prefix, 0) == 0; };
    if (starts("INTEGER: ")) {
        object.type = "INTEGER";
        object.value = text.substr(9);
    } else if (starts("STRING: \"") && text.size() >= 10 && text.back() == '"') {
        object.type = "STRING";
        // The prefix takes 9 characters and the closing quote one: STRING: "ab" has 12, so 2 are
        // left. The test for at least 10 keeps a lone opening quote from counting as the closing
        // one too, which would make the length wrap around.
        const std::string quoted = text.substr(9, text.size() - 10);
        for (std::size_t k = 0; k < quoted.size(); ++k) {
            if (quoted[k] == '\\' && k + 1 < quoted.size()) {
                ++k;
            }
            object.value.push_back(quoted[k]);
        }
    } else if (starts("Hex-STRING: ")) {
        object.type = "STRING";
        std::istringstream bytes(text.substr(12));
        unsigned byte = 0;
        // Reads blank-separated hex numbers until the text runs out: "07 E8" gives the two bytes
        // 0x07 and 0xE8.
        while (bytes >> std::hex >> byte) {
            object.value.push_back(static_cast<char>(byte));
        }
    } else if (text == "\"\"") {
        object.type = "STRING";
    } else {
        // The whole text is kept under a type that no expected object has, so a failed comparison
        // prints what snmpwalk said.
        object.type = "?";
        object.value = text;
    }
}

}  // namespace

// GoogleTest finds this overload through the argument's type and uses it in failure messages. Time
// stamps hold unprintable bytes, which appear as \x7 or \xe8. Without the unsigned cast, 0xE8
// would be negative where char is signed.
void PrintTo(const SubAgentObject& object, std::ostream* out) {
    *out << object.oid << " = " << object.type << ": ";
    for (const char character : object.value) {
        const auto code = static_cast<unsigned char>(character);
        if (code < 32 || code > 126) {
            *out << "\\x" << std::hex << static_cast<int>(code) << std::dec;
        } else {
            *out << character;
        }
    }
}

std::string SubAgentTableOid(Edition edition, SubAgentTable table) {
    for (const TableOids& oids : kTableOids) {
        if (oids.edition != edition) {
            continue;
        }
        // Without a default, a compiler can warn when a table is added to the enum but not here.
        switch (table) {
            case SubAgentTable::AliasCount:
                return kBase + oids.aliasCount;
            case SubAgentTable::Alias:
                return kBase + oids.alias;
            case SubAgentTable::Info:
                return kBase + oids.info;
            case SubAgentTable::Meas:
                return kBase + oids.meas;
            case SubAgentTable::MeasCurrent:
                return kBase + oids.measCurrent;
        }
    }
    // AddExpectedObjects takes the empty text as the sign to add nothing.
    return "";
}

std::string IndexOfText(const std::string& text) {
    std::string index;
    for (const char character : text) {
        // "A1" gives ".65.49". No length goes in front, and the alias is the last part of each OID
        // built from it.
        index += "." + std::to_string(static_cast<unsigned char>(character));
    }
    return index;
}

// After the table come .1, the column, the row and then the alias: column 5, row 2 and "A1" end in
// ".1.5.2.65.49". A walk therefore goes through a whole column before the next one.
std::string MeasOid(Edition edition, int column, int row, const std::string& alias) {
    return SubAgentTableOid(edition, SubAgentTable::Meas) + ".1." + std::to_string(column) + "." +
           std::to_string(row) + IndexOfText(alias);
}

// The index has no row, so there is one current measurement for each alias.
std::string MeasCurrentOid(Edition edition, int column, const std::string& alias) {
    return SubAgentTableOid(edition, SubAgentTable::MeasCurrent) + ".1." + std::to_string(column) +
           IndexOfText(alias);
}

std::string InfoOid(Edition edition, int column, const std::string& alias) {
    return SubAgentTableOid(edition, SubAgentTable::Info) + ".1." + std::to_string(column) +
           IndexOfText(alias);
}

// Here the row number is the whole index and the alias is the object's value: row 3 ends in
// ".1.2.3".
std::string AliasRowOid(Edition edition, int row) {
    return SubAgentTableOid(edition, SubAgentTable::Alias) + ".1.2." + std::to_string(row);
}

std::vector<SubAgentObject> ObjectsBelow(const std::vector<SubAgentObject>& objects,
                                         const std::string& prefix) {
    std::vector<SubAgentObject> below;
    for (const SubAgentObject& object : objects) {
        // The added dot keeps neighbours out: for EDITION_DVB_TH, Meas is ".2.1.2" and MeasCurrent
        // ".2.1.20", which begins with the same characters. An object at prefix itself is left out
        // too.
        if (object.oid.rfind(prefix + ".", 0) == 0) {
            below.push_back(object);
        }
    }
    return below;
}

std::vector<SubAgentObject> WalkSubAgentTree(std::size_t limit) {
    std::vector<SubAgentObject> objects;
    SubAgentVariable variable;
    variable.oid.assign(SNMP_AGENT_BASE_OID, SNMP_AGENT_BASE_OID + SNMP_AGENT_BASE_LENGTH);
    while (objects.size() < limit) {
        // The handler overwrites the OID with the one it found, so the question is copied first.
        // The other fields are reset so that nothing from the last answer passes for part of this
        // one.
        const std::vector<std::uint32_t> asked = variable.oid;
        variable.type = 0;
        variable.value.clear();
        variable.endOfView = false;
        // EXPECT is used because ASSERT can only return from a void function.
        EXPECT_EQ(SnmpAgent_TableHandler(SUBAGENT_PDU_GETNEXT, &variable), SUBAGENT_NO_ERROR);
        if (variable.endOfView) {
            EXPECT_EQ(variable.type, 0);
            break;
        }
        // Vectors compare number by number, as SNMP orders OIDs. An answer that did not move
        // forward would repeat itself until the limit.
        if (!(asked < variable.oid)) {
            ADD_FAILURE() << "GETNEXT of " << Dotted(asked) << " answered " << Dotted(variable.oid);
            break;
        }
        objects.push_back(FromAnswer(variable));
    }
    return objects;
}

SubAgentWalk WalkSubAgentThroughSnmpd(const NetSnmpTools& tools, const std::string& address,
                                      const std::string& oid) {
    SubAgentWalk walk;
    const ProgramOutput output = tools.Run("snmpwalk", {"-c", "public", address, oid});
    walk.status = output.status;
    walk.errors = output.err;
    std::string pending;
    // A value may run over several lines, so an object is stored only once the next OID, the end
    // mark or the end of the output shows it is complete. An empty pending is skipped, which makes
    // the last call harmless after "End of MIB".
    const auto finish = [&walk, &pending] {
        if (pending.empty()) {
            return;
        }
        const std::size_t equals = pending.find(" = ");
        SubAgentObject object;
        // Without " = " the whole line becomes the OID, and the empty text passed on below gives
        // the type "?".
        object.oid = pending.substr(0, equals);
        ReadValue(equals == std::string::npos ? "" : pending.substr(equals + 3), object);
        walk.objects.push_back(object);
        pending.clear();
    };
    for (const std::string& line : Lines(output.out)) {
        if (line == "End of MIB") {
            finish();
            walk.ended = true;
        } else if (!line.empty() && line[0] == '.') {
            finish();
            pending = line;
        } else {
            // The blank keeps the bytes apart where two lines of hex meet.
            pending += " " + line;  // a long hex string goes on
        }
    }
    finish();
    return walk;
}

RfResults ReadingFixture() {
    RfResults r;
    // The numbers after a value decide its text in ExpectedColumns: 1, 0, 0 prints it, 35.2 as
    // "35.200000"; 1, 0, 1 turns -45.3 into "-45.1111"; 1, 1, 0 turns 45.0 into "45.9999"; and 0,
    // 0, 0, as in cableBerBeforeRs, gives "NAN".
    r.level = {-45.3, 1, 0, 1};
    r.mer = {35.2, 1, 0, 0};
    r.per = {45.0, 1, 1, 0};
    r.carrierLocked = 1;
    // 59.6 seconds round up to 60, which carries through minute, hour and day into the next month.
    // The leap day makes the carry depend on the year as well.
    r.year = 2024;
    r.month = 2;
    r.day = 29;
    r.hour = 23;
    r.minute = 59;
    r.seconds = 59.6;

    r.dvbtAgcLocked = 1;
    r.dvbtMpegLocked = 2;
    r.dvbtConstellation = 2;
    r.dvbtFftMode = 1;
    r.dvbtGuardInterval = 3;
    r.dvbtHierarchy = -1;
    r.dvbtCellId = 4660;
    r.dvbtBerAfterViterbi = {0.25, 1, 0, 0};
    r.dvbtCodeRate = 4;
    r.dvbtBerBeforeViterbi = {0.125, 1, 0, 0};
    r.dvbtFrequencyOffset = -1200;
    r.dvbtBitrateOffset = 7;
    r.dvbtSidebandPosition = 1;
    r.dvbtReferenceFrequencyLocked = 2;
    r.dvbtTimeSlicing = 1;
    r.dvbtMpeFec = 2;
    r.dvbtIndepthInterleaver = 1;

    r.dvbsConstellation = 3;
    r.dvbsCodeRate = 10;
    r.dvbsSpectrum = 2;
    r.dvbsPilots = 1;
    r.dvbsCn = {12.5, 1, 0, 0};
    r.dvbsEbn0 = {9.75, 1, 0, 0};
    r.dvbsBerFirst = {0.001, 1, 0, 0};
    r.dvbsBerSecond = {0.0005, 1, 0, 0};

    r.cableMpegLocked = 1;
    r.cableSymbolRateOffset = {0.0125, 1, 0, 0};
    r.cableFrequencyOffset = {-2500, 1, 0, 0};
    r.cableBerBeforeRs = {1e-9, 0, 0, 0};

    r.dvbt2AgcLocked = 1;
    r.dvbt2MpegLocked = 2;
    r.dvbt2NetworkId = 12289;
    r.dvbt2CellId = 4097;
    r.dvbt2Fft = 5;
    r.dvbt2GuardInterval = 6;
    r.dvbt2PlpId = 3;
    r.dvbt2PlpGroupId = 2;
    r.dvbt2PlpConstellation = 3;
    r.dvbt2PlpRotated = 1;
    r.dvbt2PlpCodeRate = 5;
    r.dvbt2BerBeforeLdpc = {0.02, 1, 0, 0};
    r.dvbt2LdpcIterations = 17;
    // A valid zero, which must print as "0.000000" and not as "NAN".
    r.dvbt2BerBeforeBch = {0.0, 1, 0, 0};
    r.dvbt2BbFramesAfterBch = 2;
    r.dvbt2FrequencyOffset = -30;
    r.dvbt2BitrateOffset = -250;
    return r;
}

std::string FixtureTimeStamp() {
    // 0x07E8 is 2024, high byte first, followed by month 3 and day 1. The length must be given,
    // since a plain C string would end at the first zero byte, after four characters.
    return std::string("\x07\xE8\x03\x01\x00\x00\x00\x00\x00", 9);
}

// Columns 3 and 4 are common to the editions with tables; their own columns follow from 5 on.
// hasW61 matters only to EDITION_DVB_TH and isDvbs2 only to EDITION_DVB_S. The time stamp in
// column 2 is left to AddExpectedObjects.
std::vector<ExpectedColumn> ExpectedColumns(Edition edition, bool hasW61, bool isDvbs2,
                                            int logEntryCount) {
    std::vector<ExpectedColumn> columns = {
        {3, "INTEGER", std::to_string(logEntryCount)},
        {4, "INTEGER", "1"},
    };
    std::vector<ExpectedColumn> own;
    switch (edition) {
        case EDITION_DVB_TH:
            own = {
                {5, "INTEGER", "1"},         {6, "INTEGER", "2"},        {7, "INTEGER", "2"},
                {8, "INTEGER", "1"},         {9, "INTEGER", "3"},        {10, "INTEGER", "4"},
                {11, "INTEGER", "-1"},       {12, "INTEGER", "4660"},    {13, "STRING", "-45.1111"},
                {14, "STRING", "35.200000"}, {15, "STRING", "0.250000"}, {16, "STRING", "45.9999"}};
            // Without W61 columns 17 to 23 must read 0 and column 24 "NAN", although the fixture
            // has values for them.
            if (hasW61) {
                own.insert(own.end(), {{17, "INTEGER", "2"},
                                       {18, "INTEGER", "1"},
                                       {19, "INTEGER", "1"},
                                       {20, "INTEGER", "2"},
                                       {21, "INTEGER", "1"},
                                       {22, "INTEGER", "-1200"},
                                       {23, "INTEGER", "7"},
                                       {24, "STRING", "0.125000"}});
            } else {
                for (int column = 17; column <= 23; ++column) {
                    own.push_back({column, "INTEGER", "0"});
                }
                own.push_back({24, "STRING", "NAN"});
            }
            break;
        case EDITION_DVB_S:
            // The fixture's 0.0005 belongs in column 15 for DVB-S2 and in column 14 otherwise, and
            // the other of the two reads "NAN".
            own = {{5, "INTEGER", "3"},
                   {6, "INTEGER", "1"},
                   {7, "INTEGER", "10"},
                   {8, "INTEGER", "2"},
                   {9, "STRING", "-45.1111"},
                   {10, "STRING", "12.500000"},
                   {11, "STRING", "9.750000"},
                   {12, "STRING", "35.200000"},
                   {13, "STRING", "0.001000"},
                   {14, "STRING", isDvbs2 ? "NAN" : "0.000500"},
                   {15, "STRING", isDvbs2 ? "0.000500" : "NAN"},
                   {16, "STRING", "45.9999"}};
            break;
        case EDITION_J83:
            own = {{5, "INTEGER", "1"},        {6, "STRING", "0.012500"},
                   {7, "STRING", "-45.1111"},  {8, "STRING", "-2500.000000"},
                   {9, "STRING", "35.200000"}, {10, "STRING", "NAN"},
                   {11, "STRING", "45.9999"}};
            break;
        case EDITION_DVB_T2:
            own = {
                {5, "INTEGER", "1"},         {6, "INTEGER", "2"},        {7, "INTEGER", "12289"},
                {8, "INTEGER", "4097"},      {9, "INTEGER", "5"},        {10, "INTEGER", "6"},
                {11, "INTEGER", "3"},        {12, "INTEGER", "2"},       {13, "INTEGER", "3"},
                {14, "INTEGER", "1"},        {15, "INTEGER", "5"},       {16, "STRING", "-45.1111"},
                {17, "STRING", "35.200000"}, {18, "STRING", "0.020000"}, {19, "INTEGER", "17"},
                {20, "STRING", "0.000000"},  {21, "INTEGER", "2"},       {22, "INTEGER", "-30"},
                {23, "INTEGER", "-250"}};
            break;
        default:
            // Not even the common columns 3 and 4 are returned here.
            return {};
    }
    columns.insert(columns.end(), own.begin(), own.end());
    return columns;
}

// The text must begin with a dot, as position stands on the dot before each number; an empty part
// makes stoul throw. For the last number next is npos, and the count worked out from it is so
// large that substr runs to the end.
std::vector<std::uint32_t> ParseOid(const std::string& dotted) {
    std::vector<std::uint32_t> oid;
    std::size_t position = 0;
    while (position < dotted.size()) {
        const std::size_t next = dotted.find('.', position + 1);
        oid.push_back(static_cast<std::uint32_t>(
            std::stoul(dotted.substr(position + 1, next - position - 1))));
        position = next == std::string::npos ? dotted.size() : next;
    }
    return oid;
}

void SortByOid(std::vector<SubAgentObject>& objects) {
    std::sort(objects.begin(), objects.end(), [](const SubAgentObject& a, const SubAgentObject& b) {
        // Compared as numbers, because as text ".10" would come before ".2".
        return ParseOid(a.oid) < ParseOid(b.oid);
    });
}

// Appends, so calls for several aliases can fill one list. The measurements must be in rising row
// order, as the first and last are taken from the two ends. The alias count is not added, since
// one call knows only one alias.
void AddExpectedObjects(std::vector<SubAgentObject>& objects, Edition e, int aliasRow,
                        const std::string& alias,
                        const std::vector<ExpectedMeasurement>& measurements, bool published) {
    if (SubAgentTableOid(e, SubAgentTable::Alias).empty()) {
        return;
    }
    objects.push_back({AliasRowOid(e, aliasRow), "STRING", alias});
    if (!published) {
        return;
    }
    // Rows 4 and 7 give first 4, last 7 and count 2. Without measurements the Info objects still
    // exist, with -1, -1 and 0.
    const int first = measurements.empty() ? -1 : measurements.front().row;
    const int last = measurements.empty() ? -1 : measurements.back().row;
    objects.push_back({InfoOid(e, 1, alias), "INTEGER", std::to_string(first)});
    objects.push_back({InfoOid(e, 2, alias), "INTEGER", std::to_string(last)});
    objects.push_back({InfoOid(e, 3, alias), "INTEGER", std::to_string(measurements.size())});
    for (const ExpectedMeasurement& m : measurements) {
        // The time stamp goes into Meas only; the MeasCurrent objects below begin at column 3.
        objects.push_back({MeasOid(e, 2, m.row, alias), "STRING", FixtureTimeStamp()});
        for (const ExpectedColumn& c : ExpectedColumns(e, m.hasW61, m.isDvbs2, m.logEntryCount)) {
            objects.push_back({MeasOid(e, c.column, m.row, alias), c.type, c.value});
        }
    }
    if (!measurements.empty()) {
        const ExpectedMeasurement& m = measurements.back();
        for (const ExpectedColumn& c : ExpectedColumns(e, m.hasW61, m.isDvbs2, m.logEntryCount)) {
            objects.push_back({MeasCurrentOid(e, c.column, alias), c.type, c.value});
        }
    }
}
