// velversioninfo.cpp - the VS_VERSIONINFO block: nested length-prefixed nodes, 32-bit aligned.
#include "velversioninfo.h"

#include <utility>

#include "velutf8.h"

namespace {

// The Translation entry writes this language and kCodePage as two little-endian words, and the
// string table key "040904b0" spells the same pair in hex (0x04b0 is 1200).
const uint16_t kLanguage = 0x0409;  // US English
const uint16_t kCodePage = 1200;    // UTF-16

bool ParseVersion(const std::string& text, uint16_t parts[4]) {
  int count = 0;
  size_t i = 0;
  // Each pass reads one number and then the dot after it; the loop stops at the end of the text or
  // after the fourth number.
  while (count < 4) {
    uint32_t value = 0;
    // At most six digits are taken, so value stays at or below 999999 and cannot overflow before
    // the 0xFFFF check; a seventh digit is then met as a character that is not a dot, and the
    // parse fails.
    size_t start = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9' && i - start < 6) value = value * 10 + uint32_t(text[i++] - '0');
    // Empty text, "1..2" and a trailing dot all reach here with no digits read.
    if (i == start || value > 0xFFFF) return false;
    parts[count++] = uint16_t(value);
    if (i == text.size()) break;
    if (text[i++] != '.') return false;
  }
  // Text after a fourth number fails here; for example, "1.2.3.4.5" stops with i on the '5'.
  if (i != text.size()) return false;
  // Missing parts become zero, so "2.1" gives 2, 1, 0, 0.
  for (; count < 4; ++count) parts[count] = 0;
  return true;
}

// One node: wLength, wValueLength, wType, the key, padding, the value, padding, the children.
class CNode {
 public:
  CNode(const char16_t* key, uint16_t type) : type_(type), key_(key) {}

  // Binary values count bytes in wValueLength, unlike SetText, which counts UTF-16 units.
  void SetBinary(std::vector<uint8_t> value) {
    value_ = std::move(value);
    valueLength_ = uint16_t(value_.size());
  }
  // Text values count UTF-16 units with their terminator.
  void SetText(const std::u16string& text) {
    value_.clear();
    for (char16_t u : text + u'\0') Put16(value_, u);
    // "Acme" takes 10 bytes with its terminator, but wValueLength is 5.
    valueLength_ = uint16_t(text.size() + 1);
  }
  void Add(CNode child) { children_.push_back(std::move(child)); }

  // The node's bytes without padding after its end; the parent pads between children.
  std::vector<uint8_t> Bytes() const {
    // Six bytes are reserved for wLength, wValueLength and wType; they are filled at the end, once
    // the total size is known.
    std::vector<uint8_t> out(6, 0);
    // The key is always written with its terminator. For example, "VS_VERSION_INFO" is 16 units,
    // so 6 + 32 = 38 bytes, and Align pads that to 40.
    for (char16_t u : key_ + u'\0') Put16(out, u);
    Align(out);
    out.insert(out.end(), value_.begin(), value_.end());
    for (const CNode& child : children_) {
      // Every child starts on a 32-bit boundary. Nothing pads after the last child, so wLength
      // never counts trailing padding.
      Align(out);
      std::vector<uint8_t> b = child.Bytes();
      out.insert(out.end(), b.begin(), b.end());
    }
    // wLength covers the header, key, value and all children; it is cast to 16 bits here.
    Set16(out, 0, uint16_t(out.size()));
    Set16(out, 2, valueLength_);
    Set16(out, 4, type_);
    return out;
  }

  // Writes the low byte first, as all fields in the block are little-endian.
  static void Put16(std::vector<uint8_t>& b, uint32_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
  }
  static void Put32(std::vector<uint8_t>& b, uint32_t v) {
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
  }

 private:
  static void Align(std::vector<uint8_t>& b) {
    while (b.size() % 4) b.push_back(0);
  }
  static void Set16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
  }

  uint16_t type_;
  uint16_t valueLength_ = 0;
  std::u16string key_;
  std::vector<uint8_t> value_;
  std::vector<CNode> children_;
};

// Returns 13 DWORDs (52 bytes). Each version is split into a high DWORD (major and minor) and a
// low DWORD (build and revision).
std::vector<uint8_t> FixedFileInfo(const uint16_t file[4], const uint16_t product[4]) {
  std::vector<uint8_t> b;
  CNode::Put32(b, 0xFEEF04BD);  // signature
  CNode::Put32(b, 0x00010000);  // structure version 1.0
  CNode::Put32(b, uint32_t(file[0]) << 16 | file[1]);
  CNode::Put32(b, uint32_t(file[2]) << 16 | file[3]);
  CNode::Put32(b, uint32_t(product[0]) << 16 | product[1]);
  CNode::Put32(b, uint32_t(product[2]) << 16 | product[3]);
  CNode::Put32(b, 0x3F);     // flags mask: every VS_FF_* flag
  CNode::Put32(b, 0);        // flags: a release build
  CNode::Put32(b, 0x40004);  // VOS_NT_WINDOWS32
  CNode::Put32(b, 1);        // VFT_APP
  CNode::Put32(b, 0);        // subtype
  CNode::Put32(b, 0);        // date, high
  CNode::Put32(b, 0);        // date, low
  return b;
}

}  // namespace

CVelVersionResult VelVersionInfo(const CVelVersionFields& fields) {
  CVelVersionResult result;
  // An empty productVersion falls back to version, for both the fixed part and the ProductVersion
  // string.
  const std::string& productVersion = fields.productVersion.empty() ? fields.version : fields.productVersion;
  uint16_t file[4], product[4];
  if (!ParseVersion(fields.version, file)) {
    result.message = "version \"" + fields.version + "\" is not one to four numbers 0..65535 joined by dots";
    return result;
  }
  if (!ParseVersion(productVersion, product)) {
    result.message = "product version \"" + productVersion + "\" is not one to four numbers 0..65535 joined by dots";
    return result;
  }
  const std::pair<const char16_t*, const std::string*> strings[] = {
      {u"CompanyName", &fields.companyName},        {u"FileDescription", &fields.fileDescription},
      {u"FileVersion", &fields.version},            {u"LegalCopyright", &fields.legalCopyright},
      {u"OriginalFilename", &fields.originalFilename}, {u"ProductName", &fields.productName},
      {u"ProductVersion", &productVersion},
  };
  // Every string node and the table use type 1 (text). The root and Translation use type 0, as
  // their values are binary.
  CNode table(u"040904b0", 1);
  for (const auto& s : strings) {
    std::u16string text;
    // The first field that is not UTF-8 stops the build, and the message names its key.
    if (!VelUtf8ToUtf16(*s.second, text)) {
      // The keys are ASCII, so narrowing each UTF-16 unit to a char keeps the same text.
      std::string key(s.first, s.first + std::char_traits<char16_t>::length(s.first));
      result.message = key + " is not valid UTF-8";
      return result;
    }
    CNode value(s.first, 1);
    value.SetText(text);
    table.Add(std::move(value));
  }
  CNode stringInfo(u"StringFileInfo", 1);
  stringInfo.Add(std::move(table));
  CNode translation(u"Translation", 0);
  std::vector<uint8_t> pair;
  CNode::Put16(pair, kLanguage);
  CNode::Put16(pair, kCodePage);
  // Four bytes: the language word, then the code page word.
  translation.SetBinary(pair);
  CNode varInfo(u"VarFileInfo", 1);
  varInfo.Add(std::move(translation));
  CNode root(u"VS_VERSION_INFO", 0);
  root.SetBinary(FixedFileInfo(file, product));
  root.Add(std::move(stringInfo));
  root.Add(std::move(varInfo));
  result.bytes = root.Bytes();
  // The root's wLength is only 16 bits, and the root is the largest node. If the whole block fits,
  // every child's length fits too; otherwise the block is dropped.
  if (result.bytes.size() > 0xFFFF) {
    result.message = "the version texts are too long for the version resource (64 KiB)";
    result.bytes.clear();
    return result;
  }
  result.ok = true;
  return result;
}
