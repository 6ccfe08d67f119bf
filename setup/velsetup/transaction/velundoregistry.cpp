// velundoregistry.cpp - registry values and keys: their state saved before a change (a deleted
// key's whole tree as a blob) and put back on rollback.
#include <windows.h>

#include <vector>

#include "krbaselog.h"
#include "velhandle.h"
#include "velundo.h"

// The index of each root is its journal code (0 HKCR, 1 HKCU, 2 HKLM, 3 HKU), and kRootNames uses
// the same order for the log.
static const HKEY kRoots[] = {HKEY_CLASSES_ROOT, HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE, HKEY_USERS};
static const char* const kRootNames[] = {"HKCR", "HKCU", "HKLM", "HKU"};

// A linear search of the four roots; any other handle (HKEY_CURRENT_CONFIG, an opened key) gives
// false and leaves *code as it was.
bool VelRegRootCode(HKEY root, uint32_t* code) {
  for (uint32_t i = 0; i < 4; ++i)
    if (kRoots[i] == root) {
      *code = i;
      return true;
    }
  return false;
}

// A code of 4 or more gives nullptr, which each undo below treats as a failed record.
HKEY VelRegRootFromCode(uint32_t code) { return code < 4 ? kRoots[code] : nullptr; }

static std::string key_text(const VelJournalRecord& r) {
  // An out-of-range root is logged as "?" instead of being indexed.
  return std::string(r.root < 4 ? kRootNames[r.root] : "?") + "\\" + krlog_detail::ToText(r.path);
}

// The view is OR'd into the access mask, so 0 opens the default view and KEY_WOW64_32KEY the
// 32-bit one; *status is always set, and the handle is empty unless the open succeeded.
static UniqueRegKey open_key(HKEY root, REGSAM view, const std::wstring& key, REGSAM access, LONG* status) {
  HKEY raw = nullptr;
  *status = RegOpenKeyExW(root, key.c_str(), 0, access | view, &raw);
  return UniqueRegKey(*status == ERROR_SUCCESS ? raw : nullptr);
}

// A key that cannot be opened for another reason than its absence is taken as there: no
// rollback deletes a key the install did not make.
bool VelRegKeyExists(HKEY root, REGSAM view, const std::wstring& key) {
  LONG status = 0;
  return open_key(root, view, key, KEY_QUERY_VALUE, &status) || status != ERROR_FILE_NOT_FOUND;
}

// The value's type and bytes; ERROR_FILE_NOT_FOUND when it is not there.
static LONG read_value(HKEY key, const wchar_t* name, DWORD* type, std::string* data) {
  DWORD size = 0;
  // The first call passes no buffer and only asks for the size; the loop then reads into a buffer
  // of that size.
  LONG status = RegQueryValueExW(key, name, nullptr, type, nullptr, &size);
  while (status == ERROR_SUCCESS || status == ERROR_MORE_DATA) {
    data->assign(size, '\0');
    DWORD got = size;
    status = RegQueryValueExW(key, name, nullptr, type, reinterpret_cast<BYTE*>(&(*data)[0]), &got);
    if (status == ERROR_SUCCESS) {
      // The value may have shrunk since the size was asked for, so the buffer is trimmed to the
      // bytes that were actually read.
      data->resize(got);
      return status;
    }
    // The value can grow between calls: the buffer takes the size that was reported, or doubles
    // plus 16 when that is not larger (10 becomes 36, 0 becomes 16); any other status ends the
    // loop and is returned.
    if (status == ERROR_MORE_DATA) size = got > size ? got : size * 2 + 16;
  }
  return status;
}

bool VelSaveRegValue(HKEY root, REGSAM view, const std::wstring& key, const std::wstring& name,
                     VelJournalRecord* record) {
  // These fields are cleared first, so every early return leaves an "absent" record (existed 0, no
  // data).
  record->existed = 0;
  record->valueType = 0;
  record->blob.clear();
  LONG status = 0;
  const UniqueRegKey k = open_key(root, view, key, KEY_QUERY_VALUE, &status);
  if (!k) {
    SetLastError(static_cast<DWORD>(status));
    // A missing key means a missing value: that is recorded as absent and counts as success; any
    // other open error is a failure, left in GetLastError.
    return status == ERROR_FILE_NOT_FOUND;
  }
  DWORD type = 0;
  status = read_value(k.get(), name.c_str(), &type, &record->blob);
  // A missing value keeps existed at 0, so the rollback deletes whatever value the install later
  // sets.
  if (status == ERROR_FILE_NOT_FOUND) return true;
  if (status != ERROR_SUCCESS) {
    SetLastError(static_cast<DWORD>(status));
    return false;
  }
  record->existed = 1;
  record->valueType = type;
  return true;
}

static LONG delete_tree(HKEY root, REGSAM view, const std::wstring& key) {
  LONG status = 0;
  {
    // The block closes this handle before the key itself is deleted below; RegDeleteTreeW with a
    // null subkey empties the key but keeps it.
    const UniqueRegKey k = open_key(root, view, key, KEY_ALL_ACCESS, &status);
    // An absent key counts as removed, which keeps a replayed rollback harmless.
    if (!k) return status == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : status;
    status = RegDeleteTreeW(k.get(), nullptr);
    if (status != ERROR_SUCCESS) return status;
  }
  // Passing view as samDesired deletes the key in the same WOW64 view it was opened in.
  status = RegDeleteKeyExW(root, key.c_str(), view, 0);
  return status == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : status;
}

bool VelUndoRegKeyCreated(const VelJournalRecord& r) {
  const HKEY root = VelRegRootFromCode(r.root);
  // An empty path would name the root itself, so it is refused rather than emptied.
  if (!root || r.path.empty()) return false;
  // Nothing to do when the key is gone (already undone, or never made); a key that cannot be
  // opened counts as present and is deleted.
  if (!VelRegKeyExists(root, r.view, r.path)) return true;
  const LONG status = delete_tree(root, r.view, r.path);
  if (status == ERROR_SUCCESS)
    LogInfo("rollback: removed the registry key {} with its tree", key_text(r));
  else
    LogInfo("rollback: the registry key {} could not be removed ({})", key_text(r), status);
  return status == ERROR_SUCCESS;
}

static LONG set_value(HKEY key, const std::wstring& name, DWORD type, const std::string& data) {
  return RegSetValueExW(key, name.c_str(), 0, type, reinterpret_cast<const BYTE*>(data.data()),
                        static_cast<DWORD>(data.size()));
}

bool VelUndoRegValue(const VelJournalRecord& r) {
  const HKEY root = VelRegRootFromCode(r.root);
  if (!root) return false;
  LONG status = 0;
  // The old value existed: RegCreateKeyExW opens the key, or remakes it when it is gone, and the
  // saved type and bytes are written back.
  if (r.existed) {
    HKEY raw = nullptr;
    status = RegCreateKeyExW(root, r.path.c_str(), 0, nullptr, 0, KEY_SET_VALUE | r.view, nullptr, &raw, nullptr);
    const UniqueRegKey k(status == ERROR_SUCCESS ? raw : nullptr);
    if (k) status = set_value(k.get(), r.second, r.valueType, r.blob);
  } else {
    const UniqueRegKey k = open_key(root, r.view, r.path, KEY_SET_VALUE, &status);
    if (k) status = RegDeleteValueW(k.get(), r.second.c_str());
    // Whether the key or the value is missing, the status is ERROR_FILE_NOT_FOUND, and either way
    // the value is already absent, so it counts as success.
    if (status == ERROR_FILE_NOT_FOUND) status = ERROR_SUCCESS;
  }
  if (status == ERROR_SUCCESS)
    LogInfo(r.existed ? "rollback: restored the registry value {}\\{}" : "rollback: removed the registry value {}\\{}",
            key_text(r), r.second);
  else
    LogInfo("rollback: the registry value {}\\{} could not be restored ({})", key_text(r), r.second, status);
  return status == ERROR_SUCCESS;
}

// ---------------------------------------------------------------- whole trees

static bool read_tree(HKEY key, VelRegTree* tree, int depth) {
  // A depth over 512 fails the whole read instead of recursing further.
  if (depth > 512) return false;
  // 16384 characters is the longest value name the registry allows, plus one for the terminator;
  // length is reset for every call because each call overwrites it.
  std::vector<wchar_t> name(16384 + 1);
  for (DWORD i = 0;; ++i) {
    DWORD length = static_cast<DWORD>(name.size());
    const LONG status = RegEnumValueW(key, i, name.data(), &length, nullptr, nullptr, nullptr, nullptr);
    if (status == ERROR_NO_MORE_ITEMS) break;
    if (status != ERROR_SUCCESS) return false;
    VelRegTreeValue value;
    value.name.assign(name.data(), length);
    DWORD type = 0;
    // The data is read in a second step by name through read_value, which handles the buffer
    // growth.
    if (read_value(key, value.name.c_str(), &type, &value.data) != ERROR_SUCCESS) return false;
    value.type = type;
    tree->values.push_back(std::move(value));
  }
  for (DWORD i = 0;; ++i) {
    // 256 holds the longest key name (255 characters) plus the terminator.
    DWORD length = 256;
    wchar_t sub[256];
    const LONG status = RegEnumKeyExW(key, i, sub, &length, nullptr, nullptr, nullptr, nullptr);
    if (status == ERROR_NO_MORE_ITEMS) break;
    if (status != ERROR_SUCCESS) return false;
    HKEY raw = nullptr;
    if (RegOpenKeyExW(key, sub, 0, KEY_READ, &raw) != ERROR_SUCCESS) return false;
    const UniqueRegKey child(raw);
    // The child entry is added before recursing, so read_tree fills it in place through back();
    // any failure below abandons the whole tree.
    tree->keys.emplace_back(std::wstring(sub, length), VelRegTree());
    if (!read_tree(child.get(), &tree->keys.back().second, depth + 1)) return false;
  }
  return true;
}

bool VelSaveRegTree(HKEY root, REGSAM view, const std::wstring& key, std::string* blob) {
  LONG status = 0;
  const UniqueRegKey k = open_key(root, view, key, KEY_READ, &status);
  VelRegTree tree;
  if (!k) {
    SetLastError(static_cast<DWORD>(status));
    return false;
  }
  // A partial read is reported as ERROR_CANTREAD, because the failing call's own status is not
  // passed up.
  if (!read_tree(k.get(), &tree, 0)) {
    SetLastError(ERROR_CANTREAD);
    return false;
  }
  *blob = VelEncodeRegTree(tree);
  return true;
}

// A child opened below its parent's handle carries the parent's view.
static LONG write_tree(HKEY key, const VelRegTree& tree) {
  // Values first, then each subkey depth-first; the first failing status stops the write, and
  // whatever was written until then stays.
  for (const VelRegTreeValue& v : tree.values) {
    const LONG status = set_value(key, v.name, v.type, v.data);
    if (status != ERROR_SUCCESS) return status;
  }
  for (const auto& sub : tree.keys) {
    HKEY raw = nullptr;
    // RegCreateKeyExW opens a subkey that already exists, so a replay merges into what is there
    // and does not fail on it.
    LONG status = RegCreateKeyExW(key, sub.first.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &raw, nullptr);
    if (status != ERROR_SUCCESS) return status;
    const UniqueRegKey child(raw);
    status = write_tree(child.get(), sub.second);
    if (status != ERROR_SUCCESS) return status;
  }
  return ERROR_SUCCESS;
}

// Replayed again after a kill, the tree is written over what the first replay made.
bool VelUndoRegKeyDeleted(const VelJournalRecord& r) {
  const HKEY root = VelRegRootFromCode(r.root);
  VelRegTree tree;
  // An unknown root or a blob that does not decode fails before anything in the registry is
  // touched.
  if (!root || VelDecodeRegTree(r.blob, &tree).status != VelJournalStatus::kOk) return false;
  HKEY raw = nullptr;
  LONG status = RegCreateKeyExW(root, r.path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS | r.view, nullptr, &raw, nullptr);
  if (status == ERROR_SUCCESS) {
    const UniqueRegKey k(raw);
    status = write_tree(k.get(), tree);
  }
  if (status == ERROR_SUCCESS)
    LogInfo("rollback: rebuilt the registry key {} with its tree", key_text(r));
  else
    LogInfo("rollback: the registry key {} could not be rebuilt ({})", key_text(r), status);
  return status == ERROR_SUCCESS;
}
