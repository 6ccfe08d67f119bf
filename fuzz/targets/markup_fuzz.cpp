// markup_fuzz.cpp - the skin's XML parser over text decoded from UTF-8, UTF-16 and ANSI bytes,
// and every name and attribute of the parsed tree.
#include <cstddef>
#include <cstdint>
#include <utility>

#include "fuzzinput.h"
#include "markupdecode.h"
#include "markupparse.h"

using namespace VelUI;

// The host's stand-in for the system conversion: UTF-8 leniently (every unit reachable), the ANSI
// code page as Latin-1. The parser only ever sees units, whatever made them.
static bool host_convert(unsigned codePage, const unsigned char* bytes, size_t size, UiString& text) {
  const std::string raw(reinterpret_cast<const char*>(bytes), size);
  if (codePage == kCodePageUtf8) {
    text = Utf16FromBytes<UiChar>(raw);
  } else {
    text.assign(raw.begin(), raw.end());
    for (UiChar& c : text) c = static_cast<UiChar>(static_cast<unsigned char>(c));
  }
  return true;
}

static void walk(CMarkupNodeRef node, unsigned& budget) {
  for (; node.IsValid() && budget > 0; node = node.NextSibling(), --budget) {
    const UiStringView name = node.Name();
    const unsigned count = node.AttributeCount();
    for (unsigned i = 0; i <= count; ++i) {
      const UiStringView attribute = node.AttributeName(i);
      node.AttributeValue(i);
      node.AttributeValue(attribute);
    }
    node.AttributeValue(name);
    if (node.HasChildren()) walk(node.FirstChild(), budget);
  }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput in(data, size);
  const int encoding = in.Byte() % 4;
  const std::string bytes = in.Rest();
  CMarkupDocument doc;
  bool parsed;
  if (encoding == 3) {
    // Text handed over as it is, up to its first NUL; any unit.
    parsed = doc.LoadText(Utf16FromBytes<UiChar>(bytes).c_str());
  } else {
    UiString text;
    if (!DecodeMarkupBytes(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), encoding,
                           host_convert, text))
      return 0;
    parsed = doc.TakeText(std::move(text));
  }
  if (!parsed) return 0;
  unsigned budget = 100000;
  walk(doc.Root(), budget);
  return 0;
}
