// textrules.h - the text engine's rules that need no drawing: the one-character reference
// ("&#x...") and shortening a text around its middle. Pure code.
#pragma once
#include <functional>
#include <vector>

#include "uichar.h"

namespace VelUI {

// The character a text holding "&#x" stands for: at most four characters after the first
// "&#x", one trailing space and then one trailing ";" dropped, read as hexadecimal (digits up to
// the first other character). 0 when there is no "&#x" or no digit.
unsigned ParseCharReference(UiStringView text);

// Whether the text holds "&#x".
bool HasCharReference(UiStringView text);

using TextWidthFn = std::function<int(const UiString&)>;

// The text with its middle replaced by "..." so that width(result) <= maxWidth, keeping as many
// characters as fit (the extra one on the left); the text itself when it fits, "..." when
// nothing else does. Surrogate pairs are never split.
UiString ShortenMiddle(UiStringView text, int maxWidth, const TextWidthFn& width);

// Every place where one of the words occurs in text, as indexes into words, in the order of
// the places (for alignment values such as "center right", where the later word wins).
std::vector<size_t> FindWords(UiStringView text, const std::vector<UiStringView>& words);

}  // namespace VelUI
