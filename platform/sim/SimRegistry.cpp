/*
 * Keeps a registry in memory as a map from root and case-folded path to a key's values, beside a
 * table of open handles. A handle holds its key's name and rights, not a pointer, so each use
 * looks the key up again. Direct helpers such as setValue, value and eraseKey skip rights,
 * counters and injected failures. The handle calls check all three and return Win32 error codes.
 * Both sides share one stored form, with text as UTF-16 bytes. The SimPlatform calls at the end
 * add the elevation rule before passing on to the registry.
 */
#include "platform/sim/SimRegistry.h"

#include "framework/Types.h"
#include "platform/Utf.h"
#include "platform/sim/SimPlatform.h"
#include "platform/sim/SimText.h"

namespace qm::sim {

namespace {

// Returned by set, query and remove for an id that is not in open_, whether closed or never given
// out.
constexpr long kErrorInvalidHandle = 6;

// Joins the first `count` parts: "Software", "A", "B" with a count of 2 gives "Software\A".
// `count` must not exceed the number of parts.
std::string Join(const std::vector<std::string>& parts, std::size_t count) {
    std::string path;
    for (std::size_t i = 0; i < count; ++i) {
        path += (i ? "\\" : "") + parts[i];
    }
    return path;
}

// Whether a folded key path is `top` or lies below it; the empty path is the root.
bool AtOrBelow(const std::string& path, const std::string& top) {
    // The backslash test keeps siblings apart: "a\bc" starts with "a\b" but is not below it, while
    // "a\b\c" is. Both paths must already be folded, as the comparison is exact.
    return top.empty() || path == top ||
           (path.size() > top.size() && path.compare(0, top.size(), top) == 0 &&
            path[top.size()] == '\\');
}

// Takes the value of that name (in any case) out of a key's values; false when there is none.
template <typename Values> bool EraseNamed(Values& values, const std::string& name) {
    // One match is enough, since set and setValue replace a value of the same name instead of
    // adding a second. Returning at once also avoids using the iterator that erase made invalid.
    for (auto v = values.begin(); v != values.end(); ++v) {
        if (EqualsNoCase(v->name, name)) {
            values.erase(v);
            return true;
        }
    }
    return false;
}

// Decides which data set and query convert between UTF-8 and UTF-16; other types pass through byte
// for byte.
bool IsText(unsigned type) {
    return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ;
}

std::u16string Units(const std::string& bytes) {
    // An odd last byte is no unit, as for the wide API's readers.
    std::u16string units(bytes.size() / 2, u'\0');
    for (std::size_t i = 0; i < units.size(); ++i) {
        // Going through unsigned char matters where char is signed: a byte of 0xE9 would otherwise
        // extend its sign and fill the unit's high bits.
        units[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                         (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
    }
    return units;
}

} // namespace

// Writes each UTF-16 unit low byte first, so "A" becomes 41 00. No terminator is added; a caller
// that wants one puts it in the text.
std::string SimRegistry::StoredText(const std::string& utf8) {
    std::string bytes;
    for (char16_t unit : Utf8ToUtf16(utf8)) {
        bytes.push_back(static_cast<char>(unit & 0xFF));
        bytes.push_back(static_cast<char>(unit >> 8));
    }
    return bytes;
}

SimRegistry::KeyName SimRegistry::Name(RegRoot root, const std::string& path) {
    return {root, FoldCase(path)};
}

// Finds or creates a key. For "Software\A\B" the loop adds "Software" and "Software\A", then the
// last line adds the full path. Keys already there keep their values.
SimRegistry::Key& SimRegistry::make(RegRoot root, const std::string& path) {
    // The root itself always exists; every parent of a key exists with it.
    keys_[Name(root, "")];
    std::vector<std::string> parts = SplitPath(path);
    if (path.empty()) {
        return keys_[Name(root, "")];
    }
    for (std::size_t n = 1; n < parts.size(); ++n) {
        keys_[Name(root, Join(parts, n))];
    }
    return keys_[Name(root, path)];
}

// Null means the key does not exist. The root is never missing: without an entry in the map, a
// shared empty key stands in for it.
const SimRegistry::Key* SimRegistry::find(RegRoot root, const std::string& path) const {
    if (path.empty()) {
        static const Key root_key;
        auto it = keys_.find(Name(root, ""));
        return it == keys_.end() ? &root_key : &it->second;
    }
    auto it = keys_.find(Name(root, path));
    return it == keys_.end() ? nullptr : &it->second;
}

// The first match in map order wins, and a path sorts before those below it. With errors set on
// both "a" and "a\b", a key at "a\b" gets the one from "a". An entry with an empty path covers the
// whole root.
long SimRegistry::injected(const std::map<KeyName, long>& failures, const KeyName& key) const {
    for (const auto& [name, error] : failures) {
        if (name.first != key.first) {
            continue;
        }
        if (AtOrBelow(key.second, name.second)) {
            return error;
        }
    }
    return ERROR_SUCCESS;
}

void SimRegistry::setDword(const std::string& path, const std::string& name, std::uint32_t v,
                           RegRoot root) {
    std::string data(4, '\0');
    // Lowest byte first: 0x01020304 is stored as 04 03 02 01.
    for (int i = 0; i < 4; ++i) {
        data[static_cast<std::size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
    }
    setValue(root, path, name, RegValue{REG_DWORD, data});
}

void SimRegistry::setString(const std::string& path, const std::string& name,
                            const std::string& text, RegRoot root) {
    // The added NUL is stored as a full unit, so "AB" takes six bytes.
    setValue(root, path, name, RegValue{REG_SZ, StoredText(text + '\0')});
}

// Creates the key and its parents if needed. A replaced value keeps its place and the spelling of
// its first name.
void SimRegistry::setValue(RegRoot root, const std::string& path, const std::string& name,
                           RegValue value) {
    Key& key = make(root, path);
    for (NamedValue& v : key.values) {
        if (EqualsNoCase(v.name, name)) {
            v.value = std::move(value);
            return;
        }
    }
    key.values.push_back({name, std::move(value)});
}

std::optional<RegValue> SimRegistry::value(RegRoot root, const std::string& path,
                                           const std::string& name) const {
    if (const Key* key = find(root, path)) {
        for (const NamedValue& v : key->values) {
            if (EqualsNoCase(v.name, name)) {
                return v.value;
            }
        }
    }
    return std::nullopt;
}

std::optional<std::uint32_t> SimRegistry::dword(const std::string& path, const std::string& name,
                                                RegRoot root) const {
    std::optional<RegValue> v = value(root, path, name);
    if (!v || v->type != REG_DWORD || v->data.size() != 4) {
        return std::nullopt;
    }
    std::uint32_t n = 0;
    // Starts from the highest byte, undoing setDword: 04 03 02 01 reads back as 0x01020304.
    for (int i = 3; i >= 0; --i) {
        n = (n << 8) | static_cast<unsigned char>(v->data[static_cast<std::size_t>(i)]);
    }
    return n;
}

std::optional<std::string> SimRegistry::string(const std::string& path, const std::string& name,
                                               RegRoot root) const {
    std::optional<RegValue> v = value(root, path, name);
    if (!v || v->type != REG_SZ) {
        return std::nullopt;
    }
    const std::u16string units = Units(v->data);
    // Cuts at the first NUL; without one, find gives npos and the whole text is kept.
    return Utf16ToUtf8(units.substr(0, units.find(u'\0')));
}

bool SimRegistry::keyExists(const std::string& path, RegRoot root) const {
    return find(root, path) != nullptr;
}

std::vector<std::string> SimRegistry::valueNames(const std::string& path, RegRoot root) const {
    std::vector<std::string> names;
    if (const Key* key = find(root, path)) {
        for (const NamedValue& v : key->values) {
            names.push_back(v.name);
        }
    }
    return names;
}

bool SimRegistry::erase(const std::string& path, const std::string& name, RegRoot root) {
    auto it = keys_.find(Name(root, path));
    if (it == keys_.end()) {
        return false;
    }
    return EraseNamed(it->second.values, name);
}

// Removes the key with everything below it; an empty path clears the whole root. Handles stay in
// open_, and their later calls find no key unless one is made again under that name.
bool SimRegistry::eraseKey(const std::string& path, RegRoot root) {
    KeyName top = Name(root, path);
    bool found = false;
    for (auto it = keys_.begin(); it != keys_.end();) {
        bool below = it->first.first == root && AtOrBelow(it->first.second, top.second);
        if (below) {
            it = keys_.erase(it);
            found = true;
        } else {
            ++it;
        }
    }
    return found;
}

// The error applies to create and open alike, for this path and all below it. ERROR_SUCCESS lifts
// only the entry set on exactly this path.
void SimRegistry::failCreate(RegRoot root, const std::string& path, long error) {
    if (error == ERROR_SUCCESS) {
        createFailures_.erase(Name(root, path));
    } else {
        createFailures_[Name(root, path)] = error;
    }
}

void SimRegistry::failWrites(RegRoot root, const std::string& path, long error) {
    if (error == ERROR_SUCCESS) {
        writeFailures_.erase(Name(root, path));
    } else {
        writeFailures_[Name(root, path)] = error;
    }
}

// With 2 successes, two calls to set pass this check and the third and later ones fail until it is
// reset. Calls refused earlier for rights or by failWrites use up none of the count, and remove
// ignores it.
void SimRegistry::failWritesAfter(std::size_t successes, long error) {
    writeFailure_ = error;
    writesBeforeFailure_ = error == ERROR_SUCCESS ? std::nullopt : std::optional(successes);
    failOnlyOne_ = false;
}

void SimRegistry::failOneWriteAfter(std::size_t successes, long error) {
    failWritesAfter(successes, error);
    // Must come after failWritesAfter, which clears the flag.
    failOnlyOne_ = error != ERROR_SUCCESS;
}

// Takes effect when a key is opened with the right to query values; query itself does not look
// here, so handles already open still read.
void SimRegistry::failReads(RegRoot root, const std::string& path, long error) {
    if (error == ERROR_SUCCESS) {
        readFailures_.erase(Name(root, path));
    } else {
        readFailures_[Name(root, path)] = error;
    }
}

long SimRegistry::refused(const KeyName& key, unsigned access) const {
    if (long error = injected(createFailures_, key)) {
        return error;
    }
    constexpr unsigned kQueryValue = 0x0001; // KEY_QUERY_VALUE, part of KEY_READ
    return (access & kQueryValue) != 0 ? injected(readFailures_, key) : ERROR_SUCCESS;
}

long SimRegistry::create(RegRoot root, const std::string& path, unsigned access, KeyId* key) {
    // Counted before any check, so refused attempts count too.
    ++calls_.opens;
    if (long error = refused(Name(root, path), access)) {
        return error;
    }
    make(root, path);
    // Ids only grow, so closing a handle does not free its id for another key.
    KeyId id = nextKey_ += 4;
    open_[id] = OpenKey{Name(root, path), access};
    *key = id;
    return ERROR_SUCCESS;
}

long SimRegistry::open(RegRoot root, const std::string& path, unsigned access, KeyId* key) {
    ++calls_.opens;
    // Comes before the existence test, so a missing key under a failing path reports the injected
    // error.
    if (long error = refused(Name(root, path), access)) {
        return error;
    }
    if (!keyExists(path, root)) {
        return ERROR_FILE_NOT_FOUND;
    }
    KeyId id = nextKey_ += 4;
    open_[id] = OpenKey{Name(root, path), access};
    *key = id;
    return ERROR_SUCCESS;
}

long SimRegistry::set(KeyId key, const std::string& name, unsigned type, const std::string& data) {
    ++calls_.writes;
    auto it = open_.find(key);
    if (it == open_.end()) {
        return kErrorInvalidHandle;
    }
    // A handle opened without the right to set values cannot write, as on Windows.
    if ((it->second.access & KEY_SET_VALUE) == 0) {
        return ERROR_ACCESS_DENIED;
    }
    if (long error = injected(writeFailures_, it->second.key)) {
        return error;
    }
    if (writesBeforeFailure_) {
        if (*writesBeforeFailure_ == 0) {
            const long error = writeFailure_;
            // A single failure disarms itself before returning, so the next write goes through.
            if (failOnlyOne_) {
                writesBeforeFailure_.reset();
                failOnlyOne_ = false;
            }
            return error;
        }
        --*writesBeforeFailure_;
    }
    // Must precede the operator[] below, which would silently bring the deleted key back.
    if (keys_.count(it->second.key) == 0) {
        return ERROR_FILE_NOT_FOUND; // deleted while open
    }
    Key& k = keys_[it->second.key];
    const RegValue stored{type, IsText(type) ? StoredText(data) : data};
    for (NamedValue& v : k.values) {
        if (EqualsNoCase(v.name, name)) {
            v.value = stored;
            return ERROR_SUCCESS;
        }
    }
    k.values.push_back({name, stored});
    return ERROR_SUCCESS;
}

long SimRegistry::query(KeyId key, const std::string& name, RegValue* value) const {
    ++calls_.queries;
    auto it = open_.find(key);
    if (it == open_.end()) {
        return kErrorInvalidHandle;
    }
    if ((it->second.access & KEY_QUERY_VALUE) == 0) {
        return ERROR_ACCESS_DENIED;
    }
    auto k = keys_.find(it->second.key);
    if (k == keys_.end()) {
        return ERROR_FILE_NOT_FOUND;
    }
    for (const NamedValue& v : k->second.values) {
        if (EqualsNoCase(v.name, name)) {
            value->type = v.value.type;
            // Text returns as UTF-8 and, unlike in string(), is not cut at the first NUL here.
            value->data = IsText(v.value.type) ? Utf16ToUtf8(Units(v.value.data)) : v.value.data;
            return ERROR_SUCCESS;
        }
    }
    return ERROR_FILE_NOT_FOUND;
}

long SimRegistry::remove(KeyId key, const std::string& name) {
    ++calls_.deletes;
    auto it = open_.find(key);
    if (it == open_.end()) {
        return kErrorInvalidHandle;
    }
    if ((it->second.access & KEY_SET_VALUE) == 0) {
        return ERROR_ACCESS_DENIED;
    }
    if (long error = injected(writeFailures_, it->second.key)) {
        return error;
    }
    auto k = keys_.find(it->second.key);
    if (k == keys_.end()) {
        return ERROR_FILE_NOT_FOUND;
    }
    return EraseNamed(k->second.values, name) ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
}

void SimRegistry::close(KeyId key) {
    open_.erase(key);
}

// ---- The platform's calls: HKEY_LOCAL_MACHINE is read-only without elevation

namespace {
// Any right beyond reading: to set or delete values, create subkeys or links, delete the key,
// or change its security.
constexpr unsigned kWriteRights =
    KEY_SET_VALUE | KEY_CREATE_SUB_KEY | 0x0020u | 0x00010000u | 0x00040000u | 0x00080000u;
} // namespace

// Without elevation, an existing machine key can still be opened this way for reading. A refusal
// here never reaches the registry, so it is not counted as an open.
long SimPlatform::RegCreateKey(RegRoot root, const std::string& path, unsigned access, KeyId* key) {
    // Creating a key that is not there needs the right to create subkeys of its parent.
    if (root == RegRoot::LocalMachine && !elevated &&
        ((access & kWriteRights) != 0 || !registry_.keyExists(path, root))) {
        return ERROR_ACCESS_DENIED;
    }
    return registry_.create(root, path, access, key);
}

long SimPlatform::RegOpenKey(RegRoot root, const std::string& path, unsigned access, KeyId* key) {
    // Only an existing key is denied here; for a missing one the registry answers, normally with
    // ERROR_FILE_NOT_FOUND. Elevation matters only at this point, as later writes check just the
    // rights kept with the handle.
    if (root == RegRoot::LocalMachine && !elevated && (access & kWriteRights) != 0 &&
        registry_.keyExists(path, root)) {
        return ERROR_ACCESS_DENIED;
    }
    return registry_.open(root, path, access, key);
}

} // namespace qm::sim
