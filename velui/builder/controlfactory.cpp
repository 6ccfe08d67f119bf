// controlfactory.cpp - the control classes this toolkit builds, by lower-cased class name.
#include "controlfactory.h"

#include "button.h"
#include "container.h"
#include "controlclasses.h"
#include "control.h"
#include "horizontallayout.h"
#include "label.h"
#include "option.h"
#include "progress.h"
#include "richeditcontrol.h"
#include "tablayout.h"
#include "verticallayout.h"

namespace VelUI {

namespace {

// Each class gets a plain function that fits Creator and captures no state; whoever calls it owns
// the new control.
template <typename T>
CControl* make() {
  return new T;
}

}  // namespace

// Only 'A' to 'Z' change and everything else passes through unchanged, so "CLABEL" and "cLabel"
// share the key "clabel".
std::wstring LowerAscii(std::wstring text) {
  for (wchar_t& c : text)
    if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
  return text;
}

CControlFactory::CControlFactory() {
  // In the order of ControlClass, so the names the packer checks are the ones registered here.
  const Creator creators[] = {make<CControl>,  make<CContainer>, make<CVerticalLayout>, make<CHorizontalLayout>,
                              make<CTabLayout>, make<CLabel>,     make<CButton>,         make<COption>,
                              make<CProgress>,  make<CRichEdit>};
  static_assert(sizeof(creators) / sizeof(creators[0]) == static_cast<size_t>(ControlClass::kCount),
                "one creator per control class");
  // The ASCII names are widened one character at a time, and RegisterControl lowers them, so
  // "CVerticalLayout" is stored as "cverticallayout".
  for (size_t i = 0; i < static_cast<size_t>(ControlClass::kCount); ++i) {
    const char* name = kControlClassNames[i];
    RegisterControl(std::wstring(name, name + std::char_traits<char>::length(name)), creators[i]);
  }
}

CControlFactory& CControlFactory::Instance() {
  // The factory is built on the first call, and the private constructor makes this the only
  // instance.
  static CControlFactory factory;
  return factory;
}

CControl* CControlFactory::CreateControl(const std::wstring& className) const {
  // The key is lowered the same way as at registration; a miss returns null without asking the
  // plug-ins, which only CreateByPlugins does.
  const auto it = creators_.find(LowerAscii(className));
  return it == creators_.end() ? nullptr : it->second();
}

void CControlFactory::RegisterControl(const std::wstring& className, Creator creator) {
  // A null creator is ignored, so it can neither erase nor replace an existing entry.
  if (creator) creators_[LowerAscii(className)] = creator;
}

void CControlFactory::RegisterPlugin(PluginCreator creator) {
  // An empty function is refused here, so CreateByPlugins never calls one.
  if (creator) plugins_.push_back(std::move(creator));
}

CControl* CControlFactory::CreateByPlugins(const std::wstring& element) const {
  // The first plug-in that returns a control wins, and later ones are not asked.
  for (const PluginCreator& plugin : plugins_)
    if (CControl* control = plugin(element)) return control;
  return nullptr;
}

}  // namespace VelUI
