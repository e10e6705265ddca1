#pragma once

// The sub-agent's tables as tests see them: their objects read back, either
// straight from the tree through its handler (no master agent) or through a
// real snmpd with snmpwalk; the OIDs of an edition's tables written out
// independently of the program; and a reading with a distinct value in every
// field, with the columns each edition must show for it.
//
// A later test that runs real cycles reads the tables the same way:
//   SubAgentWalk walk = WalkSubAgentThroughSnmpd(tools, snmpd.Address());
//   ... ObjectsBelow(walk.objects, SubAgentTableOid(EDITION, SubAgentTable::Meas)) ...

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "Edition.h"
#include "NetSnmpTools.h"
#include "RfResults.h"

// One object: its OID as dotted text, "INTEGER" or "STRING", and the value
// (the number in decimal, or the string's bytes).
struct SubAgentObject {
    std::string oid;
    std::string type;
    std::string value;
    friend bool operator==(const SubAgentObject&, const SubAgentObject&) = default;
};
void PrintTo(const SubAgentObject& object, std::ostream* out);

enum class SubAgentTable { AliasCount, Alias, Info, Meas, MeasCurrent };

// The table's OID (the alias count's is its instance, .0 included); empty
// for an edition that publishes nothing.
std::string SubAgentTableOid(Edition edition, SubAgentTable table);
// ".c1.c2..." of the characters' codes.
std::string IndexOfText(const std::string& text);
// The OID of one Meas, MeasCurrent or Info object, and of an Alias row.
std::string MeasOid(Edition edition, int column, int row, const std::string& alias);
std::string MeasCurrentOid(Edition edition, int column, const std::string& alias);
std::string InfoOid(Edition edition, int column, const std::string& alias);
std::string AliasRowOid(Edition edition, int row);

// The objects whose OIDs lie below prefix.
std::vector<SubAgentObject> ObjectsBelow(const std::vector<SubAgentObject>& objects,
                                         const std::string& prefix);

// Every object of the tree, found by GETNEXT through the tables' handler from
// the base on, up to limit objects. Fails the test (and stops) when an
// answer's OID is not greater than the one asked.
std::vector<SubAgentObject> WalkSubAgentTree(std::size_t limit = 200000);

struct SubAgentWalk {
    int status = -1;     // snmpwalk's exit status
    bool ended = false;  // it ended with the end of the view
    std::string errors;  // what it wrote on its error output
    std::vector<SubAgentObject> objects;
};
// A walk through snmpd, as a manager sees it (SNMPv1, community "public").
SubAgentWalk WalkSubAgentThroughSnmpd(const NetSnmpTools& tools, const std::string& address,
                                      const std::string& oid = ".1.3.6.1.4.1.4917.127.1.1.159.3");

// A reading with a distinct value in every field the tables show; its time
// stamp, 2024-02-29 23:59:59.6, reads 2024-03-01 00:00:00.
RfResults ReadingFixture();
// The 9 time-stamp bytes the fixture must show.
std::string FixtureTimeStamp();

struct ExpectedColumn {
    int column;
    std::string type;
    std::string value;
};
// Columns 3 on that the edition shows for ReadingFixture() with logEntryCount.
std::vector<ExpectedColumn> ExpectedColumns(Edition edition, bool hasW61, bool isDvbs2,
                                            int logEntryCount);

// One measurement of ReadingFixture() as the expected tables hold it.
struct ExpectedMeasurement {
    int row;  // its Meas row
    bool hasW61;
    bool isDvbs2;
    int logEntryCount;
};
// Adds what one alias's objects must be: its Alias row, its Info, each
// measurement's Meas row and the last one's MeasCurrent. An alias too long to
// be named in SNMP (published: false) has its Alias row only.
void AddExpectedObjects(std::vector<SubAgentObject>& objects, Edition edition, int aliasRow,
                        const std::string& alias,
                        const std::vector<ExpectedMeasurement>& measurements,
                        bool published = true);
// Orders objects by their OIDs, as a walk finds them.
void SortByOid(std::vector<SubAgentObject>& objects);
std::vector<std::uint32_t> ParseOid(const std::string& dotted);
