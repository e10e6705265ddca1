/*
 * Stores a tree of keys with typed values on disk: each key is a folder, its subkeys are folders
 * inside it, and a small text file holds its values. A path is split at backslashes, lower-cased
 * and encoded into folder names, so lookups ignore ASCII case while the file keeps the name as
 * first written. Changes to values run under the hive's lock through ModifyKey, which loads the
 * key, lets a callback alter it in memory and saves it by renaming a new file into place. Reads
 * take no lock and parse the file afresh, so nothing is cached between calls.
 */
#include "Registry.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// Dot names cannot clash with a key's folder: a key name's leading dot is
// always encoded.
constexpr const char* kValuesFile = ".values";
// LoadKey compares the whole first line with this text, so changing it makes every key file
// already on disk read as REGISTRY_CORRUPT.
constexpr const char* kHeader = "orvane-registry 1";

// Folds only A to Z, independent of the locale. Folder names are built from the result, so a wider
// folding would make existing keys with other letters unreachable.
std::string Lower(const std::string& text) {
    std::string result = text;
    for (char& c : result) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return result;
}

bool SameName(const std::string& a, const std::string& b) {
    return Lower(a) == Lower(b);
}

// Percent-encoding of every byte that could change what a path or a line of
// the key file means.
std::string Encode(const std::string& text, bool leadingDot) {
    // Upper-case digits. "My App" becomes "My%20App", and with leadingDot ".x" becomes "%2Ex", so
    // the names "." and ".." cannot climb out of the hive's folder.
    static const char* hex = "0123456789ABCDEF";
    std::string result;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Unsigned, because a byte above 0x7F could otherwise be negative and index before the
        // start of hex.
        const unsigned char c = static_cast<unsigned char>(text[i]);
        const bool plain = c > 0x20 && c < 0x7F && c != '%' && c != '/' && c != '\\' &&
                           !(leadingDot && i == 0 && c == '.');
        if (plain) {
            result += static_cast<char>(c);
        } else {
            result += '%';
            result += hex[c >> 4];
            result += hex[c & 0x0F];
        }
    }
    return result;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Reverses Encode. Returns false on a cut or non-hex escape, and result then holds only the part
// decoded so far.
bool Decode(const std::string& text, std::string& result) {
    result.clear();
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            result += text[i];
            continue;
        }
        // Both digits must lie inside the text: "%4" has size 2, so 0 + 2 >= 2 rejects it, while
        // "%41" passes.
        if (i + 2 >= text.size()) {
            return false;
        }
        const int high = HexDigit(text[i + 1]);
        const int low = HexDigit(text[i + 2]);
        if (high < 0 || low < 0) {
            return false;
        }
        // For "%2E", high is 2 and low is 14, giving 2 * 16 + 14 = 46, the dot.
        result += static_cast<char>(high << 4 | low);
        i += 2;
    }
    return true;
}

// "A\B" gives {"A", "B"}. An empty path and a leading, trailing or doubled backslash fail, so on
// success names holds at least one name and none is empty; callers rely on this for names.back().
bool SplitPath(const std::string& path, std::vector<std::string>& names) {
    names.clear();
    std::string current;
    for (char c : path) {
        if (c == '\\') {
            if (current.empty()) {
                return false;
            }
            names.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    if (current.empty()) {
        return false;
    }
    names.push_back(current);
    return true;
}

fs::path HiveFolder(RegistryHive hive) {
    return fs::path(RegistryRoot()) /
           (hive == REGISTRY_LOCAL_MACHINE ? "local-machine" : "current-user");
}

// Lower-cases before encoding, so "Software\My App" and "SOFTWARE\my app" both lead to
// software/my%20app under the hive. Only builds the path; the folder need not exist.
fs::path KeyFolder(RegistryHive hive, const std::vector<std::string>& names) {
    fs::path folder = HiveFolder(hive);
    for (const std::string& name : names) {
        folder /= Encode(Lower(name), true);
    }
    return folder;
}

// One key's file in memory. Subkeys are not part of it, since they exist only as folders.
struct KeyFile {
    std::string name;  // the key's own name, in the case it was created with
    std::vector<RegistryValue> values;
};

// The leading '=' keeps an empty text visible as a field: without it, an empty name or string
// would vanish between the spaces and the line would have too few fields.
std::string Token(const std::string& text) {
    return "=" + Encode(text, false);
}

bool ParseToken(const std::string& token, std::string& text) {
    return !token.empty() && token[0] == '=' && Decode(token.substr(1), text);
}

// Reads a key's file. A key folder without its file (a crash between the
// folder and the file) is a key with no values.
RegistryStatus LoadKey(const fs::path& folder, const std::string& fallbackName, KeyFile& key) {
    // Drops whatever the caller had in key, and sets the name that stays if there is no file to
    // read one from.
    key = KeyFile{fallbackName, {}};
    // Read the file in one go from one open descriptor: a writer may rename a
    // new file into place at any moment, and this reader must see either the
    // old file, the new one, or (before the key's first write) none.
    const int fd = open((folder / kValuesFile).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return errno == ENOENT ? REGISTRY_OK : REGISTRY_IO_ERROR;
    }
    std::string content;
    char buffer[4096];
    ssize_t got = 0;
    // Continues after data or an interrupted call, so it ends with got at 0 for the end of the
    // file or negative for a real error, which is tested after the close.
    while ((got = read(fd, buffer, sizeof buffer)) > 0 || (got < 0 && errno == EINTR)) {
        if (got > 0) {
            content.append(buffer, static_cast<std::size_t>(got));
        }
    }
    close(fd);
    if (got < 0) {
        return REGISTRY_IO_ERROR;
    }
    std::istringstream in(content);
    std::string line;
    if (!std::getline(in, line) || line != kHeader) {
        return REGISTRY_CORRUPT;
    }
    if (!std::getline(in, line) || line.rfind("key ", 0) != 0 ||
        !ParseToken(line.substr(4), key.name)) {
        return REGISTRY_CORRUPT;
    }
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string type, name, data, extra;
        // Exactly three fields per value, such as "dword =Size =16". Encoding removed all blanks
        // from name and data, so a fourth field means damage.
        if (!(fields >> type >> name >> data) || (fields >> extra)) {
            return REGISTRY_CORRUPT;
        }
        RegistryValue value;
        std::string text;
        if (!ParseToken(name, value.name) || !ParseToken(data, text)) {
            return REGISTRY_CORRUPT;
        }
        if (type == "sz" || type == "expand_sz") {
            value.type = type == "sz" ? REGISTRY_SZ : REGISTRY_EXPAND_SZ;
            value.text = text;
        } else if (type == "dword") {
            char* end = nullptr;
            errno = 0;
            const unsigned long number = std::strtoul(text.c_str(), &end, 10);
            // The whole text must be a number that fits 32 bits: 4294967295 is accepted,
            // 4294967296 is not. The test against 0xFFFFFFFF matters where unsigned long has 64
            // bits and strtoul reports no overflow.
            if (text.empty() || *end != '\0' || errno != 0 || number > 0xFFFFFFFFul) {
                return REGISTRY_CORRUPT;
            }
            value.type = REGISTRY_DWORD;
            value.number = static_cast<std::uint32_t>(number);
        } else {
            return REGISTRY_CORRUPT;
        }
        key.values.push_back(value);
    }
    return in.bad() ? REGISTRY_IO_ERROR : REGISTRY_OK;
}

// Writes the complete key to a temporary file and renames it over the old one, so a failed write
// leaves the old file as it was. Callers hold the store lock, and the key's folder must exist.
RegistryStatus SaveKey(const fs::path& folder, const KeyFile& key) {
    static std::atomic<unsigned> counter{0};
    // Process id and counter keep the names of concurrent writers apart. The file lies in the
    // key's own folder so that the rename stays within one file system, and its leading dot keeps
    // it from being taken for a subkey.
    const fs::path temporary =
        folder / (".tmp-" + std::to_string(getpid()) + "-" + std::to_string(counter++));
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out) {
            return REGISTRY_IO_ERROR;
        }
        out << kHeader << '\n' << "key " << Token(key.name) << '\n';
        for (const RegistryValue& value : key.values) {
            switch (value.type) {
                case REGISTRY_SZ:
                    out << "sz ";
                    break;
                case REGISTRY_EXPAND_SZ:
                    out << "expand_sz ";
                    break;
                case REGISTRY_DWORD:
                    out << "dword ";
                    break;
            }
            out << Token(value.name) << ' '
                << Token(value.type == REGISTRY_DWORD ? std::to_string(value.number) : value.text)
                << '\n';
        }
        // Flushed here so that a write error such as a full disk shows in the stream's state
        // before the rename; the destructor would swallow it.
        out.flush();
        if (!out) {
            std::error_code ec;
            fs::remove(temporary, ec);
            return REGISTRY_IO_ERROR;
        }
    }
    // The block above has closed the stream, so the file is complete under its temporary name
    // before it takes the real one.
    std::error_code ec;
    fs::rename(temporary, folder / kValuesFile, ec);
    if (ec) {
        fs::remove(temporary, ec);
        return REGISTRY_IO_ERROR;
    }
    return REGISTRY_OK;
}

// The store's write lock: one writer at a time across threads and processes.
// Readers need none, because a key file only ever changes by a rename.
class StoreLock {
  public:
    // Waits until the lock is free. It is per hive, so writers of different hives do not wait for
    // each other. flock belongs to the open file, and each StoreLock opens its own, which is why
    // it also excludes threads of the same process; a thread that takes a second one for the same
    // hive would block on itself.
    explicit StoreLock(RegistryHive hive) {
        std::error_code ec;
        const fs::path folder = HiveFolder(hive);
        // An error here is not examined, because the open below then fails and held() reports it.
        fs::create_directories(folder, ec);
        fd_ = open((folder / ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd_ >= 0) {
            while (flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
            }
        }
    }
    ~StoreLock() {
        if (fd_ >= 0) {
            flock(fd_, LOCK_UN);
            close(fd_);
        }
    }
    StoreLock(const StoreLock&) = delete;
    StoreLock& operator=(const StoreLock&) = delete;
    bool held() const { return fd_ >= 0; }

  private:
    int fd_ = -1;
};

// Creates the folders of every key of the path that is missing, each with its
// own file, and returns the folder of the last. Called with the store lock held.
RegistryStatus EnsureKey(RegistryHive hive, const std::vector<std::string>& names,
                         fs::path& folder) {
    // Starts at the hive's folder, which the StoreLock constructor has created; create_directory
    // makes only one level at a time.
    folder = HiveFolder(hive);
    for (const std::string& name : names) {
        folder /= Encode(Lower(name), true);
        std::error_code ec;
        // An existing key keeps its file, and with it the case of its name: creating
        // "SOFTWARE\New" under "Software" adds only "New". If a later level fails, the levels
        // already made remain.
        if (fs::is_directory(folder, ec)) {
            continue;
        }
        fs::create_directory(folder, ec);
        if (ec) {
            return REGISTRY_IO_ERROR;
        }
        const RegistryStatus saved = SaveKey(folder, KeyFile{name, {}});
        if (saved != REGISTRY_OK) {
            return saved;
        }
    }
    return REGISTRY_OK;
}

// Reads the key of path; NOT_FOUND when its folder is missing.
RegistryStatus OpenKey(RegistryHive hive, const std::string& path, fs::path& folder, KeyFile& key) {
    std::vector<std::string> names;
    if (!SplitPath(path, names)) {
        return REGISTRY_BAD_NAME;
    }
    folder = KeyFolder(hive, names);
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) {
        return REGISTRY_NOT_FOUND;
    }
    return LoadKey(folder, names.back(), key);
}

// Read, change and write back one key under the store lock.
template <typename Change>
RegistryStatus ModifyKey(RegistryHive hive, const std::string& path, bool create, Change change) {
    // The path is checked before the lock is taken, so a bad name does not even create the hive's
    // folder.
    std::vector<std::string> names;
    if (!SplitPath(path, names)) {
        return REGISTRY_BAD_NAME;
    }
    // Held until the return, across both load and save. Otherwise two writers could load the same
    // state and the later save would lose the other's change.
    StoreLock lock(hive);
    if (!lock.held()) {
        return REGISTRY_IO_ERROR;
    }
    fs::path folder = KeyFolder(hive, names);
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) {
        if (!create) {
            return REGISTRY_NOT_FOUND;
        }
        const RegistryStatus made = EnsureKey(hive, names, folder);
        if (made != REGISTRY_OK) {
            return made;
        }
    }
    KeyFile key;
    // A corrupt file ends the operation here, so it is never overwritten with a partly read key.
    const RegistryStatus loaded = LoadKey(folder, names.back(), key);
    if (loaded != REGISTRY_OK) {
        return loaded;
    }
    // change works on the copy in memory; any status but REGISTRY_OK is passed on and nothing is
    // written.
    const RegistryStatus changed = change(key);
    if (changed != REGISTRY_OK) {
        return changed;
    }
    return SaveKey(folder, key);
}

// Replaces the value of that name, whatever its type, or appends a new one, creating the key and
// its parents as needed.
RegistryStatus WriteValue(RegistryHive hive, const std::string& path, RegistryValue value) {
    return ModifyKey(hive, path, true, [&value](KeyFile& key) {
        for (RegistryValue& existing : key.values) {
            if (SameName(existing.name, value.name)) {
                // Keeps the spelling of the first write: storing "PATH" over "Path" changes type
                // and data, but the name stays "Path".
                value.name = existing.name;
                existing = value;
                return REGISTRY_OK;
            }
        }
        key.values.push_back(value);
        return REGISTRY_OK;
    });
}

}  // namespace

// Reads the environment on each call, so a change to these variables moves the store for the calls
// that follow. An empty ORVANE_REGISTRY counts as unset.
std::string RegistryRoot() {
    const char* root = std::getenv("ORVANE_REGISTRY");
    if (root != nullptr && *root != '\0') {
        return root;
    }
    const char* config = std::getenv("XDG_CONFIG_HOME");
    // The XDG base directory rules have relative paths ignored, so only an absolute one is used.
    if (config != nullptr && *config == '/') {
        return std::string(config) + "/orvane/registry";
    }
    const char* home = std::getenv("HOME");
    return std::string(home != nullptr ? home : ".") + "/.config/orvane/registry";
}

// Creates missing parents too. A key that already exists gives REGISTRY_OK and is left unchanged.
RegistryStatus RegistryCreateKey(RegistryHive hive, const std::string& path) {
    std::vector<std::string> names;
    if (!SplitPath(path, names)) {
        return REGISTRY_BAD_NAME;
    }
    StoreLock lock(hive);
    if (!lock.held()) {
        return REGISTRY_IO_ERROR;
    }
    fs::path folder;
    return EnsureKey(hive, names, folder);
}

// Looks only for the folder, so a key whose file is corrupt still exists; a malformed path gives
// false.
bool RegistryKeyExists(RegistryHive hive, const std::string& path) {
    std::vector<std::string> names;
    if (!SplitPath(path, names)) {
        return false;
    }
    std::error_code ec;
    return fs::is_directory(KeyFolder(hive, names), ec);
}

// REGISTRY_NOT_FOUND stands for a missing key as well as a missing value. value is written only on
// success.
RegistryStatus RegistryReadValue(RegistryHive hive, const std::string& path,
                                 const std::string& name, RegistryValue& value) {
    fs::path folder;
    KeyFile key;
    const RegistryStatus opened = OpenKey(hive, path, folder, key);
    if (opened != REGISTRY_OK) {
        return opened;
    }
    for (const RegistryValue& existing : key.values) {
        if (SameName(existing.name, name)) {
            value = existing;
            return REGISTRY_OK;
        }
    }
    return REGISTRY_NOT_FOUND;
}

// Text of type REGISTRY_EXPAND_SZ comes back as stored; nothing is expanded here.
RegistryStatus RegistryReadString(RegistryHive hive, const std::string& path,
                                  const std::string& name, std::string& text) {
    RegistryValue value;
    const RegistryStatus read = RegistryReadValue(hive, path, name, value);
    if (read != REGISTRY_OK) {
        return read;
    }
    if (value.type != REGISTRY_SZ && value.type != REGISTRY_EXPAND_SZ) {
        return REGISTRY_WRONG_TYPE;
    }
    text = value.text;
    return REGISTRY_OK;
}

RegistryStatus RegistryReadDword(RegistryHive hive, const std::string& path,
                                 const std::string& name, std::uint32_t& number) {
    RegistryValue value;
    const RegistryStatus read = RegistryReadValue(hive, path, name, value);
    if (read != REGISTRY_OK) {
        return read;
    }
    if (value.type != REGISTRY_DWORD) {
        return REGISTRY_WRONG_TYPE;
    }
    number = value.number;
    return REGISTRY_OK;
}

RegistryStatus RegistryWriteString(RegistryHive hive, const std::string& path,
                                   const std::string& name, const std::string& text,
                                   RegistryType type) {
    // SaveKey writes number, not text, for a REGISTRY_DWORD, so letting that type through would
    // lose the string.
    if (type != REGISTRY_SZ && type != REGISTRY_EXPAND_SZ) {
        return REGISTRY_WRONG_TYPE;
    }
    RegistryValue value;
    value.name = name;
    value.type = type;
    value.text = text;
    return WriteValue(hive, path, value);
}

RegistryStatus RegistryWriteDword(RegistryHive hive, const std::string& path,
                                  const std::string& name, std::uint32_t number) {
    RegistryValue value;
    value.name = name;
    value.type = REGISTRY_DWORD;
    value.number = number;
    return WriteValue(hive, path, value);
}

RegistryStatus RegistryDeleteValue(RegistryHive hive, const std::string& path,
                                   const std::string& name) {
    // Passes false for create, so deleting from a missing key does not bring the key into being.
    // When the value is missing, the file is not rewritten.
    return ModifyKey(hive, path, false, [&name](KeyFile& key) {
        const auto found =
            std::find_if(key.values.begin(), key.values.end(),
                         [&name](const RegistryValue& v) { return SameName(v.name, name); });
        if (found == key.values.end()) {
            return REGISTRY_NOT_FOUND;
        }
        key.values.erase(found);
        return REGISTRY_OK;
    });
}

// Removes the key with all its subkeys. The key file is not read, so a corrupt key can be deleted
// too.
RegistryStatus RegistryDeleteKey(RegistryHive hive, const std::string& path) {
    std::vector<std::string> names;
    if (!SplitPath(path, names)) {
        return REGISTRY_BAD_NAME;
    }
    StoreLock lock(hive);
    if (!lock.held()) {
        return REGISTRY_IO_ERROR;
    }
    const fs::path folder = KeyFolder(hive, names);
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) {
        return REGISTRY_NOT_FOUND;
    }
    // Move the whole tree aside first, so that no reader sees a key half gone.
    static std::atomic<unsigned> counter{0};
    // No key can have this folder, since Encode turns a name's leading dot into "%2E". Staying
    // inside the hive keeps the rename on one file system.
    const fs::path doomed = HiveFolder(hive) / (".deleted-" + std::to_string(getpid()) + "-" +
                                                std::to_string(counter++));
    fs::rename(folder, doomed, ec);
    if (ec) {
        return REGISTRY_IO_ERROR;
    }
    // The key is already out of reach after the rename, so an error while clearing up does not
    // change the result.
    fs::remove_all(doomed, ec);
    return REGISTRY_OK;
}

// Values come in the order of the file, which is the order in which they were first written.
RegistryStatus RegistryEnumValues(RegistryHive hive, const std::string& path,
                                  std::vector<RegistryValue>& values) {
    fs::path folder;
    KeyFile key;
    const RegistryStatus opened = OpenKey(hive, path, folder, key);
    if (opened != REGISTRY_OK) {
        return opened;
    }
    values = key.values;
    return REGISTRY_OK;
}

// Lists direct subkeys only, each in the case it was created with.
RegistryStatus RegistryEnumSubkeys(RegistryHive hive, const std::string& path,
                                   std::vector<std::string>& names) {
    std::vector<std::string> parts;
    if (!SplitPath(path, parts)) {
        return REGISTRY_BAD_NAME;
    }
    const fs::path folder = KeyFolder(hive, parts);
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) {
        return REGISTRY_NOT_FOUND;
    }
    names.clear();
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string entry = it->path().filename().string();
        // Dot entries are the store's own files, such as the values file and temporaries, not
        // subkeys.
        if (entry.empty() || entry[0] == '.' || !it->is_directory(ec)) {
            continue;
        }
        std::string fallback;
        // A folder name that does not decode cannot have come from Encode, so it is no key.
        if (!Decode(entry, fallback)) {
            continue;
        }
        KeyFile sub;
        // A damaged subkey is still listed, by its folder's name.
        if (LoadKey(it->path(), fallback, sub) != REGISTRY_OK) {
            // Set again because LoadKey may have replaced the name before it met the damage.
            sub.name = fallback;
        }
        names.push_back(sub.name);
    }
    if (ec) {
        return REGISTRY_IO_ERROR;
    }
    // Directory order is unspecified; sorting on the lowered names gives a stable order in which
    // case plays no part.
    std::sort(names.begin(), names.end(),
              [](const std::string& a, const std::string& b) { return Lower(a) < Lower(b); });
    return REGISTRY_OK;
}
