// attrvalue_fuzz.cpp - the skin's attribute values: numbers, number lists, rectangles, sizes,
// colours, booleans and name='value' lists, on any text.
#include <cstddef>
#include <cstdint>

#include "attrvalue.h"
#include "fuzzinput.h"

using namespace VelUI;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput in(data, size);
  const int fields = in.Byte() % 12;
  const UiString text = Utf16FromBytes<UiChar>(in.Rest());
  const UiStringView view(text);
  ParseInt(view);
  int list[12] = {};
  ParseIntList(view, list, fields);
  ParseRect(view);
  ParseSize(view);
  ParseColor(view);
  ParseBool(view);
  const AttributeList pairs = ParseAttributeList(view);
  for (const auto& pair : pairs) EqualsIgnoreAsciiCase(pair.first, pair.second);
  return 0;
}
