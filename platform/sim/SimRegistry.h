// The simulated registry: keys under the two roots the program uses, with failure injection.
#pragma once

#include "platform/Platform.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qm::sim {

// The profile key under HKEY_CURRENT_USER; the Run key, under which Windows finds what it
// starts at log-on, both under HKEY_CURRENT_USER (the user's) and under HKEY_LOCAL_MACHINE
// (every user's); and the key where Explorer keeps the user's switch for each value of the
// user's Run key.
inline constexpr const char* kProfileKey = "Software\\Velkor\\Quillmoor";
inline constexpr const char* kRunKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
inline constexpr const char* kStartupApprovedKey =
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run";

// Text values (REG_SZ, REG_EXPAND_SZ, REG_MULTI_SZ) are kept as Windows keeps them, in UTF-16:
// the program's UTF-8 is converted when it writes and when it reads (platform/Utf.h), so a
// text that Windows would change comes back changed here too.
class SimRegistry {
  public:
    // Set-up and inspection for tests. Paths and value names compare without regard to case,
    // as in the real registry; the setters create the key and its parents.
    void setDword(const std::string& path, const std::string& name, std::uint32_t value,
                  RegRoot root = RegRoot::CurrentUser);
    // Stored as a well-behaved writer stores it: UTF-16 with its terminating zero.
    void setString(const std::string& path, const std::string& name, const std::string& text,
                   RegRoot root = RegRoot::CurrentUser);
    // The value's bytes exactly as given, as they will be stored (UTF-16LE for the text types).
    void setValue(RegRoot root, const std::string& path, const std::string& name, RegValue value);

    // Null unless the value exists with the type REG_DWORD and four bytes.
    std::optional<std::uint32_t> dword(const std::string& path, const std::string& name,
                                       RegRoot root = RegRoot::CurrentUser) const;
    // The text up to the first zero unit, as UTF-8; null unless the value exists as REG_SZ.
    std::optional<std::string> string(const std::string& path, const std::string& name,
                                      RegRoot root = RegRoot::CurrentUser) const;
    // The value exactly as stored (UTF-16LE bytes for text), to check its type and length.
    std::optional<RegValue> value(RegRoot root, const std::string& path,
                                  const std::string& name) const;
    bool keyExists(const std::string& path, RegRoot root = RegRoot::CurrentUser) const;
    // In the order the values were first written, spelled as first written.
    std::vector<std::string> valueNames(const std::string& path,
                                        RegRoot root = RegRoot::CurrentUser) const;
    bool erase(const std::string& path, const std::string& name,
               RegRoot root = RegRoot::CurrentUser);
    // The key with its values and every key below it.
    bool eraseKey(const std::string& path, RegRoot root = RegRoot::CurrentUser);

    // Failure injection for the key and every key below it; an error code of 0 lifts it.
    // failCreate makes creating and opening fail, failWrites makes value writes and deletes fail.
    void failCreate(RegRoot root, const std::string& path, long error);
    void failWrites(RegRoot root, const std::string& path, long error);
    // failReads makes every create and open that asks to read values (KEY_QUERY_VALUE) fail,
    // as a key whose permissions grant setting values only.
    void failReads(RegRoot root, const std::string& path, long error);
    // After `successes` more value writes have succeeded, every further write fails with
    // `error`, anywhere, as when the disk fills up; an error of 0 lifts it.
    void failWritesAfter(std::size_t successes, long error);
    // After `successes` more value writes have succeeded, the next one fails with `error` and
    // the ones after it succeed again, as a write that one bad moment refuses.
    void failOneWriteAfter(std::size_t successes, long error);

    // UTF-8 text as the UTF-16LE bytes that the registry stores for it.
    static std::string StoredText(const std::string& utf8);

    // Handles the program has opened and not closed.
    std::size_t openKeys() const { return open_.size(); }
    // Calls the program made: key opens and creates (successful or not), value queries.
    struct Calls {
        std::size_t opens = 0, queries = 0, writes = 0, deletes = 0;
    };
    const Calls& calls() const { return calls_; }
    void resetCalls() { calls_ = Calls{}; }

    // The platform's registry calls; results are Win32 error codes.
    long create(RegRoot root, const std::string& path, unsigned access, KeyId* key);
    long open(RegRoot root, const std::string& path, unsigned access, KeyId* key);
    long set(KeyId key, const std::string& name, unsigned type, const std::string& data);
    long query(KeyId key, const std::string& name, RegValue* value) const;
    long remove(KeyId key, const std::string& name);
    void close(KeyId key);

  private:
    using KeyName = std::pair<RegRoot, std::string>; // the path folded to lower case
    struct NamedValue {
        std::string name;
        RegValue value;
    };
    struct Key {
        std::vector<NamedValue> values;
    };
    struct OpenKey {
        KeyName key;
        unsigned access = 0;
    };

    static KeyName Name(RegRoot root, const std::string& path);
    Key& make(RegRoot root, const std::string& path);
    const Key* find(RegRoot root, const std::string& path) const;
    long injected(const std::map<KeyName, long>& failures, const KeyName& key) const;

    std::map<KeyName, Key> keys_;
    std::map<KeyName, long> createFailures_, writeFailures_, readFailures_;
    long refused(const KeyName& key, unsigned access) const;
    std::map<KeyId, OpenKey> open_;
    mutable Calls calls_;
    std::optional<std::size_t> writesBeforeFailure_;
    long writeFailure_ = 0;
    bool failOnlyOne_ = false;
    KeyId nextKey_ = 0x5000;
};

} // namespace qm::sim
