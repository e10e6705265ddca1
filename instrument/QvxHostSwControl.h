#pragma once

// The registry entries this program shares with the instrument's host
// software when it runs on the instrument's own computer: the host software
// marks the computer as a QVX or QVXS host and publishes the logged-on user's
// rights; the program publishes, per running instance, its settings file,
// process id, run status and the analyzer ports its cycles use. Elsewhere
// none of these exist and every operation writes nothing and returns 0.
// Registry failures are not reported.
//
// Keys below the local machine:
//   SOFTWARE\Tarvik\SoftwarePlatform\QVX or ...\QVXS: "MaterialNumber"
//   ...\<family>\Orvane Info: "User mode" (DWORD)
//   ...\<family>\Orvane Info\<edition>_<session stamp>: "Config File",
//       "ID", "Status", and per analyzer a subkey named by its MAC text
//       with "Input" (port 1 the units digit ... port 4 the thousands)

#include <string>

#include "ConfigurationEntry.h"

// The rights levels of "User mode": callers allow administrator commands
// below USER_MODE_OPERATOR and operator commands below USER_MODE_USER.
inline constexpr int USER_MODE_ADMINISTRATOR = 0;
inline constexpr int USER_MODE_OPERATOR = 1;
inline constexpr int USER_MODE_USER = 2;

// 1 on an instrument host computer, with "QVX" or "QVXS" in *family when
// given (QVX when both are marked); 0 otherwise, *family untouched.
int RunningOnWhichQvx(std::string* family = nullptr);
// "SOFTWARE\Tarvik\SoftwarePlatform\%s\Orvane Info\%c_%s": family, EDITION,
// Recover.sessionStamp. Only after RunningOnWhichQvx returned 1.
void ProcessOrvaneRegKeyName(std::string& name);
// Rewrites the instance key whole; with a list, the ports its entries use
// (in the TS Router edition with an external router, the router-fed port).
int SetQvxRegistryOrvaneInfo(const ConfigurationList* list);
// Deletes the instance key with its subkeys.
int DeleteQvxRegistryOrvaneInfo();
// The logged-on user's rights level; USER_MODE_ADMINISTRATOR off a host
// computer. On a host computer a missing or unreadable value gives the least
// rights, USER_MODE_USER.
int GetQvxUserMode();
// "Status" of the instance key, creating the key when it is missing.
int SetQvxRegistryOrvaneStatus(int status);
