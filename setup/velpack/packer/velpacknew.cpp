// velpacknew.cpp - writes a starter project.
#include "velpacknew.h"

#include <filesystem>
#include <system_error>
#include <vector>

#include "velpackcommand.h"
#include "velpackfiles.h"
#include "velpackplatform.h"

namespace {

// Every occurrence in the starter's named files is replaced by the product name; sizeof minus 1 is
// its length without the terminator.
constexpr char kNamePlaceholder[] = "@NAME@";
// The starter's files that name the product.
const char* const kNamedFiles[] = {"velpack.ini", "scripts/config.lua"};

bool NameProduct(const std::string& folder, const std::string& name, std::string& message) {
  for (const char* file : kNamedFiles) {
    const std::string path = folder + "/" + file;
    std::string text;
    if (!VelPackReadText(path, text, message)) return false;
    for (size_t at = text.find(kNamePlaceholder); at != std::string::npos; at = text.find(kNamePlaceholder, at))
      text.replace(at, sizeof(kNamePlaceholder) - 1, name);
    std::string written;
    // Each file is written beside itself and then put in place, so a failure leaves the starter's
    // text intact rather than a half-written file.
    if (!VelPackWriteBeside(path, std::vector<uint8_t>(text.begin(), text.end()), written, message)) return false;
    if (!VelPackReplaceFile(written, path, message)) return false;
  }
  return true;
}

// The folder's own name, when it can stand in a Lua string and a project value as it is.
std::string ProductName(const std::filesystem::path& folder) {
  std::error_code error;
  // Made absolute and normalized so that "." or "proj/" still yields a name: a path ending in a
  // separator has no filename, so its parent is used.
  std::filesystem::path path = std::filesystem::absolute(folder, error).lexically_normal();
  if (!path.has_filename()) path = path.parent_path();
  const std::string name = path.filename().u8string();
  // The name goes into the files unescaped, so an empty name, a quote, a backslash or any control
  // character falls back to "Product".
  if (name.empty() || name.find_first_of("\"\\") != std::string::npos) return "Product";
  for (unsigned char c : name)
    if (c < 0x20) return "Product";
  return name;
}

}  // namespace

int VelPackNew(const std::string& folder, CVelPackConsole& console) {
  const std::string starter = VelPackProgramFolder() + "/starter";
  // The starter is recognized by its velpack.ini.
  if (!VelPackIsFile(starter + "/velpack.ini")) {
    console.Error("no starter project beside the packer (" + starter + ")");
    return kVelPackBadInput;
  }
  std::error_code error;
  const std::filesystem::path target = VelPackPath(folder);
  // A folder that already exists is accepted only when empty.
  if (std::filesystem::exists(target, error) && !std::filesystem::is_empty(target, error)) {
    console.Error(folder + ": the folder is not empty");
    return kVelPackBadInput;
  }
  // This also creates the target itself; the copy is skipped if it fails, and the same error is
  // reported below.
  std::filesystem::create_directories(target / "payload", error);
  if (!error) std::filesystem::copy(VelPackPath(starter), target, std::filesystem::copy_options::recursive, error);
  std::string message;
  const std::string name = ProductName(target);
  if (error || !NameProduct(folder, name, message)) {
    // A filesystem error takes precedence over a naming fault in the message.
    console.Error(folder + ": " + (error ? error.message() : message));
    return kVelPackWriteFailed;
  }
  console.Info("wrote the project " + folder + " for " + name + ": put the product's files into " + folder +
               "/payload, then run velpack " + folder);
  return kVelPackOk;
}
