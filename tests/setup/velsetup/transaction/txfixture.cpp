// txfixture.cpp - the transaction tests' machine state, its changes through the journal, snapshots.
#include "txfixture.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "testfs.h"
#include "velhandle.h"
#include "velpath.h"
#include "veltransaction.h"

// All registry state for one test lives under HKCU\Software\VelTxTest\<id>, so each id keeps a
// test apart from the others and one tree delete clears it.
std::wstring TxRegKey(const std::wstring& id) { return L"Software\\VelTxTest\\" + id; }

static void set_value(HKEY key, const wchar_t* name, DWORD type, const void* data, DWORD size) {
  // The result of RegSetValueExW is not checked here.
  RegSetValueExW(key, name, 0, type, static_cast<const BYTE*>(data), size);
}

static UniqueRegKey create_key(const std::wstring& path) {
  HKEY raw = nullptr;
  // Opens the key if it exists and creates it otherwise. set_string tests the returned holder
  // before writing through it.
  RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &raw, nullptr);
  return UniqueRegKey(raw);
}

// Removes the key and everything below it; the call's result, for instance when the key does not
// exist, is ignored.
void TxCleanUp(const std::wstring& id) { RegDeleteTreeW(HKEY_CURRENT_USER, TxRegKey(id).c_str()); }

// Starts from a clean key, then sets up the files and values that the changes in kTxChanges
// overwrite or remove. The registry values cover string, DWORD, QWORD, binary, multi-string, an
// empty binary value and a default unnamed value, each with its size in bytes; "before" is 7 wide
// characters with its terminator, so 14 bytes.
void TxPrepare(const std::wstring& dir, const std::wstring& id) {
  TxCleanUp(id);
  WriteTextFile(VelJoinPath(dir, L"old.txt"), "old bytes\r\n");
  WriteTextFile(VelJoinPath(dir, L"gone.txt"), "to be removed");
  MakeDirs(VelJoinPath(dir, L"keep"));
  WriteTextFile(VelJoinPath(dir, L"keep\\note.txt"), "a user's note");
  const UniqueRegKey key = create_key(TxRegKey(id));
  set_value(key.get(), L"old", REG_SZ, L"before", 14);
  const DWORD doomed = 0x12345678;
  set_value(key.get(), L"doomed", REG_DWORD, &doomed, 4);
  const UniqueRegKey tree = create_key(TxRegKey(id) + L"\\tree");
  const unsigned char bytes[] = {0, 1, 2, 0xFE, 0xFF};
  set_value(tree.get(), L"", REG_SZ, L"default", 16);
  set_value(tree.get(), L"bin", REG_BINARY, bytes, sizeof bytes);
  set_value(tree.get(), L"multi", REG_MULTI_SZ, L"a\0bc\0\0", 14);
  set_value(tree.get(), L"empty", REG_BINARY, nullptr, 0);
  const UniqueRegKey sub = create_key(TxRegKey(id) + L"\\tree\\sub\\deeper");
  const ULONGLONG q = 0x0102030405060708ull;
  set_value(sub.get(), L"q", REG_QWORD, &q, 8);
}

// ---------------------------------------------------------------- snapshot

static std::string narrow(const std::wstring& text) {
  std::string out;
  // Characters outside ASCII become '?', so snapshot text is plain ASCII.
  for (wchar_t c : text) out += c < 128 ? static_cast<char>(c) : '?';
  return out;
}

// Writes two lower-case hex digits per byte, so bytes 00 and FE give "00fe". The 4-byte buffer
// holds the two digits and snprintf's terminating null.
static std::string hex(const std::string& bytes) {
  std::string out;
  char two[4];
  for (unsigned char c : bytes) {
    snprintf(two, sizeof two, "%02x", c);
    out += two;
  }
  return out;
}

// Walks the folder recursively, writing a "dir" line before the contents of each folder and a
// "file" line with the file's bytes in hex. Any change of name, content or structure therefore
// changes the text.
static void snapshot_folder(const std::wstring& dir, const std::wstring& relative, std::string* out) {
  for (const std::wstring& name : FolderNames(VelJoinPath(dir, relative))) {
    const std::wstring rel = relative.empty() ? name : relative + L"\\" + name;
    const std::wstring full = VelJoinPath(dir, rel);
    const DWORD attributes = GetFileAttributesW(full.c_str());
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
      *out += "dir " + narrow(rel) + "\n";
      snapshot_folder(dir, rel, out);
    } else {
      *out += "file " + narrow(rel) + " " + hex(ReadTextFile(full)) + "\n";
    }
  }
}

static void snapshot_key(HKEY key, const std::string& path, std::string* out) {
  std::vector<std::string> lines;
  wchar_t name[512];
  for (DWORD i = 0;; ++i) {
    DWORD length = 512, type = 0, size = 0;
    // The first call passes no data buffer, so it only reports the value's size in bytes.
    if (RegEnumValueW(key, i, name, &length, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) break;
    std::string data(size, '\0');
    // The first call wrote the name's length into `length`, so it is reset to the buffer size
    // before the second call.
    length = 512;
    RegEnumValueW(key, i, name, &length, nullptr, &type, reinterpret_cast<BYTE*>(&data[0]), &size);
    data.resize(size);
    lines.push_back("value " + path + " [" + narrow(name) + "] " + std::to_string(type) + " " + hex(data));
  }
  // Sorting the value lines, and the key names below, makes the text independent of the order in
  // which the registry enumerates them.
  std::sort(lines.begin(), lines.end());
  for (const std::string& line : lines) *out += line + "\n";
  std::vector<std::wstring> subkeys;
  for (DWORD i = 0;; ++i) {
    DWORD length = 512;
    if (RegEnumKeyExW(key, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    // Takes the name with the length the call returned.
    subkeys.emplace_back(name, length);
  }
  std::sort(subkeys.begin(), subkeys.end());
  for (const std::wstring& sub : subkeys) {
    HKEY raw = nullptr;
    // A subkey that cannot be opened is left out of the snapshot without notice.
    if (RegOpenKeyExW(key, sub.c_str(), 0, KEY_READ, &raw) != ERROR_SUCCESS) continue;
    const UniqueRegKey child(raw);
    *out += "key " + path + "\\" + narrow(sub) + "\n";
    snapshot_key(child.get(), path + "\\" + narrow(sub), out);
  }
}

// Gives the folder and the test key as one string, so a test can compare the state before changes
// and after rollback with a single equality. A missing key is written as "no key".
std::string TxSnapshot(const std::wstring& dir, const std::wstring& id) {
  std::string out;
  snapshot_folder(dir, L"", &out);
  HKEY raw = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, TxRegKey(id).c_str(), 0, KEY_READ, &raw) == ERROR_SUCCESS) {
    const UniqueRegKey key(raw);
    snapshot_key(key.get(), "", &out);
  } else {
    out += "no key\n";
  }
  return out;
}

// ---------------------------------------------------------------- the changes

static bool write_file(const std::wstring& path, const std::string& bytes) {
  // Records the file in the journal before writing it; if the journal call fails, && stops and
  // nothing is written.
  return VelJournalBeforeWriteFile(path) && WriteTextFile(path, bytes);
}

static bool create_file(const std::wstring& dir, const std::wstring&) {
  return write_file(VelJoinPath(dir, L"new.txt"), "new file");
}

static bool replace_file(const std::wstring& dir, const std::wstring&) {
  return write_file(VelJoinPath(dir, L"old.txt"), "new bytes, longer than the old ones");
}

static bool remove_file(const std::wstring& dir, const std::wstring&) {
  // Any removal result other than kMovedAside counts as failure.
  return VelJournalRemove(VelJoinPath(dir, L"gone.txt")) == VelJournalRemoval::kMovedAside;
}

static bool remove_folder(const std::wstring& dir, const std::wstring&) {
  return VelJournalRemove(VelJoinPath(dir, L"keep")) == VelJournalRemoval::kMovedAside;
}

// One journal record covers the deepest folder before MakeDirs makes made, a and b; each file
// written inside gets its own record.
static bool create_tree(const std::wstring& dir, const std::wstring&) {
  const std::wstring deep = VelJoinPath(dir, L"made\\a\\b");
  if (!VelJournalBeforeCreateFolder(deep)) return false;
  MakeDirs(deep);
  return write_file(VelJoinPath(deep, L"inside.bin"), std::string("\0\1\2", 3)) &&
         write_file(VelJoinPath(dir, L"made\\top.txt"), "top");
}

static bool set_string(const std::wstring& key, const wchar_t* name, const wchar_t* text) {
  // Journals the key's creation and then the value, both before anything changes.
  if (!VelJournalBeforeRegKeyCreate(HKEY_CURRENT_USER, 0, key) ||
      !VelJournalBeforeRegValue(HKEY_CURRENT_USER, 0, key, name))
    return false;
  const UniqueRegKey k = create_key(key);
  // The size counts the terminating null, so "after" is 6 wide characters, 12 bytes.
  return k && RegSetValueExW(k.get(), name, 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE*>(text),
                             static_cast<DWORD>((wcslen(text) + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
}

static bool value_over_old(const std::wstring&, const std::wstring& key) { return set_string(key, L"old", L"after"); }
static bool value_over_none(const std::wstring&, const std::wstring& key) { return set_string(key, L"fresh", L"new"); }

static bool delete_value(const std::wstring&, const std::wstring& key) {
  if (!VelJournalBeforeRegValue(HKEY_CURRENT_USER, 0, key, L"doomed")) return false;
  return RegDeleteKeyValueW(HKEY_CURRENT_USER, key.c_str(), L"doomed") == ERROR_SUCCESS;
}

static bool create_key_tree(const std::wstring&, const std::wstring& key) {
  // The deeper key goes first, so made and made\sub are both created in one set_string call; the
  // second call then writes into the existing made.
  return set_string(key + L"\\made\\sub", L"v", L"in a new key") && set_string(key + L"\\made", L"w", L"x");
}

static bool delete_key_tree(const std::wstring&, const std::wstring& key) {
  // One journal record covers the whole tree before RegDeleteTreeW removes it.
  if (!VelJournalBeforeRegKeyDelete(HKEY_CURRENT_USER, 0, key + L"\\tree")) return false;
  return RegDeleteTreeW(HKEY_CURRENT_USER, (key + L"\\tree").c_str()) == ERROR_SUCCESS;
}

// Writers that make the folder or key as they write, with no record of their own for it.
static bool file_in_missing_folder(const std::wstring& dir, const std::wstring&) {
  const std::wstring path = VelJoinPath(dir, L"implied\\deep\\file.txt");
  if (!VelJournalBeforeWriteFile(path)) return false;
  // MakeDirs makes implied\deep without a journal record of its own; only the file was recorded.
  MakeDirs(VelParentPath(path));
  return WriteTextFile(path, "made with its folders");
}

static bool value_in_missing_key(const std::wstring&, const std::wstring& key) {
  const std::wstring missing = key + L"\\implied\\deep";
  if (!VelJournalBeforeRegValue(HKEY_CURRENT_USER, 0, missing, L"v")) return false;
  const DWORD one = 1;
  // RegSetKeyValueW creates the missing subkeys along the way, under only the value's journal
  // record.
  return RegSetKeyValueW(HKEY_CURRENT_USER, missing.c_str(), L"v", REG_DWORD, &one, 4) == ERROR_SUCCESS;
}

// TxApplyChanges applies a prefix of this table, so the order fixes which changes a given count
// includes.
const TxChange kTxChanges[] = {
    {"file created", create_file},       {"file replaced", replace_file},
    {"file removed", remove_file},       {"folder tree created", create_tree},
    {"value over an old one", value_over_old}, {"value over none", value_over_none},
    {"value deleted", delete_value},     {"key tree created", create_key_tree},
    {"key tree deleted", delete_key_tree},
    {"file in a missing folder", file_in_missing_folder},
    {"value in a missing key", value_in_missing_key},
    {"folder tree removed", remove_folder},
};
const size_t kTxChangeCount = sizeof kTxChanges / sizeof kTxChanges[0];

// Applies the first `count` changes, with count capped at the table size, passing the folder and
// the test key. It stops at the first failure and returns false, leaving the changes already made
// in place.
bool TxApplyChanges(const std::wstring& dir, const std::wstring& id, size_t count) {
  for (size_t i = 0; i < count && i < kTxChangeCount; ++i)
    if (!kTxChanges[i].apply(dir, TxRegKey(id))) return false;
  return true;
}
