#pragma once

// The build's edition. Each program defines it once in its own tiny translation
// unit; every module is compiled once and reads it, so the seven programs differ
// in nothing else.
//   'R' TS Router, 'U' DVB-T2, 'S' DVB-S/S2, 'T' DVB-T/H,
//   'C' DVB-C/J83B/J83C/ATSC, 'I' IP, 'A' Basic
using Edition = char;

extern const Edition EDITION;

inline constexpr Edition EDITION_TS_ROUTER = 'R';
inline constexpr Edition EDITION_DVB_T2 = 'U';
inline constexpr Edition EDITION_DVB_S = 'S';
inline constexpr Edition EDITION_DVB_TH = 'T';
inline constexpr Edition EDITION_J83 = 'C';
inline constexpr Edition EDITION_IP = 'I';
inline constexpr Edition EDITION_BASIC = 'A';
