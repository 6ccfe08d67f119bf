// attrvalue.h - the skin's attribute value syntax: integers, integer lists, colours, booleans and
// name='value' lists. Pure code.
#pragma once
#include <cstdint>
#include <map>
#include <vector>

#include "uichar.h"
#include "uitypes.h"

namespace VelUI {

// Optional "-", then decimal digits up to the first other character; no digits gives 0.
// Out-of-range values saturate at INT_MAX / INT_MIN.
int ParseInt(UiStringView text);

// Fills out[0..count) from a list such as "0,1,14,15". A field is, after any spaces, the run of digits and "-"
// characters at the read position, read with ParseInt; the one character after it (any other
// character) ends the field and is stepped over. Fields past the end of the text stay 0.
// Returns the number of fields that started inside the text.
int ParseIntList(UiStringView text, int* out, int count);
UiRect ParseRect(UiStringView text);

// White space (as the C library counts it), an optional "+", then ParseInt.
int ParseSpacedInt(UiStringView text);
// Comma-separated ids, each read with ParseSpacedInt; empty fields are left out.
std::vector<int> ParseIdList(UiStringView text);

// Float placement as fractions of the parent.
struct UiFloatPercent {
  double left = 0, top = 0, right = 0, bottom = 0;
};

// Decimal numbers: each after white space, optional sign, digits, fraction, exponent; the
// next read one character past the previous number. Numbers that would start past the end of the
// text are 0. Returns how many numbers started inside the text.
int ParseFloatList(UiStringView text, double* out, int count);
// Four of them: left, top, right, bottom.
UiFloatPercent ParseFloatPercent(UiStringView text);
UiSize ParseSize(UiStringView text);

// 32-bit ARGB: optional "#", optional "0x", hexadecimal digits up to the first other character.
// Values beyond 32 bits saturate at 0xFFFFFFFF.
uint32_t ParseColor(UiStringView text);

// "false", "off", "no", "cancel" and "0" (exactly, case counts) and the empty text are false;
// any other text is true.
bool ParseBool(UiStringView text);

// Pairs name='value' or name="value" in ascending order of name; a name given twice keeps the
// later value.
using AttributeList = std::map<UiString, UiString>;

// "&quot;" becomes a double quote first. Whitespace around names and before a value's quote is
// skipped. A missing "=", a value without an opening quote or a value without its closing quote
// ends the list with the pairs read so far.
AttributeList ParseAttributeList(UiStringView text);

// ASCII letters folded; for the few names that are looked up without regard to case.
bool EqualsIgnoreAsciiCase(UiStringView a, UiStringView b);

}  // namespace VelUI
