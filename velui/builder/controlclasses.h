// controlclasses.h - the names the dialog builder knows: the control factory's classes and the
// elements that are no control. Pure code, shared with the skin checks of the packer.
#pragma once
#include <cstddef>

namespace VelUI {

// The factory's classes, in the order of its creator table; an element "Button" is class "CButton".
enum class ControlClass : size_t {
  kControl,
  kContainer,
  kVerticalLayout,
  kHorizontalLayout,
  kTabLayout,
  kLabel,
  kButton,
  kOption,
  kProgress,
  kRichEdit,
  kCount
};

constexpr const char* kControlClassNames[] = {
    "CControl", "CContainer", "CVerticalLayout", "CHorizontalLayout", "CTabLayout",
    "CLabel",   "CButton",    "COption",         "CProgress",         "CRichEdit",
};
static_assert(sizeof(kControlClassNames) / sizeof(kControlClassNames[0]) == static_cast<size_t>(ControlClass::kCount),
              "one name per control class");

// Elements the builder reads that make no control (any case): resources, the root, includes.
constexpr const char* kBuilderElementNames[] = {"Window", "Image", "Font", "Default", "Style", "Import", "Include"};

}  // namespace VelUI
