#pragma once

// A small registry in the manner of the one the instrument's host software and
// the recovery rely on: keys in a tree, each holding named string and 32-bit
// integer values. Key paths use '\' between their names, and key and value
// names match without regard to case while keeping the case they were created
// with.
//
// The store lives under one root folder: ORVANE_REGISTRY, or
// $XDG_CONFIG_HOME/orvane/registry (~/.config/orvane/registry) when that is not
// set. The variable is read at every call, so a test can point the store at a
// folder of its own. Each key is a folder with one file of values; writes go
// to a temporary file that is renamed over the old one, under an advisory lock
// of the whole store, so two processes of the program may use one store at
// once and a reader never sees half a write. A damaged key file fails that
// key's reads and writes clearly and leaves every other key alone.

#include <cstdint>
#include <string>
#include <vector>

enum RegistryHive { REGISTRY_LOCAL_MACHINE, REGISTRY_CURRENT_USER };

// The value types the program uses, with the numbers the Windows registry
// gives them.
enum RegistryType : int {
    REGISTRY_SZ = 1,
    REGISTRY_EXPAND_SZ = 2,
    REGISTRY_DWORD = 4,
};

enum RegistryStatus {
    REGISTRY_OK = 0,
    REGISTRY_NOT_FOUND,   // the key or the value does not exist
    REGISTRY_WRONG_TYPE,  // the value exists with another type
    REGISTRY_CORRUPT,     // the key's file cannot be read as a key
    REGISTRY_IO_ERROR,    // the store could not be read or written
    REGISTRY_BAD_NAME,    // an empty key path or an empty name inside it
};

struct RegistryValue {
    std::string name;
    RegistryType type = REGISTRY_SZ;
    std::string text;          // REGISTRY_SZ and REGISTRY_EXPAND_SZ
    std::uint32_t number = 0;  // REGISTRY_DWORD
};

// The root folder in use now.
std::string RegistryRoot();

// Creates the key and every missing key above it; an existing key is success.
RegistryStatus RegistryCreateKey(RegistryHive hive, const std::string& path);
bool RegistryKeyExists(RegistryHive hive, const std::string& path);

RegistryStatus RegistryReadValue(RegistryHive hive, const std::string& path,
                                 const std::string& name, RegistryValue& value);
// A string value (REGISTRY_SZ or REGISTRY_EXPAND_SZ); any other type is
// REGISTRY_WRONG_TYPE.
RegistryStatus RegistryReadString(RegistryHive hive, const std::string& path,
                                  const std::string& name, std::string& text);
RegistryStatus RegistryReadDword(RegistryHive hive, const std::string& path,
                                 const std::string& name, std::uint32_t& number);

// Writes create the key when it is missing and replace a value of the same
// name whatever its type was.
RegistryStatus RegistryWriteString(RegistryHive hive, const std::string& path,
                                   const std::string& name, const std::string& text,
                                   RegistryType type = REGISTRY_SZ);
RegistryStatus RegistryWriteDword(RegistryHive hive, const std::string& path,
                                  const std::string& name, std::uint32_t number);

RegistryStatus RegistryDeleteValue(RegistryHive hive, const std::string& path,
                                   const std::string& name);
// Deletes the key with all its values and every key below it.
RegistryStatus RegistryDeleteKey(RegistryHive hive, const std::string& path);

// The key's values in the order they were first written.
RegistryStatus RegistryEnumValues(RegistryHive hive, const std::string& path,
                                  std::vector<RegistryValue>& values);
// The names of the keys directly below, sorted without regard to case.
RegistryStatus RegistryEnumSubkeys(RegistryHive hive, const std::string& path,
                                   std::vector<std::string>& names);
