// controlfactory.cpp - the control classes this toolkit builds, by lower-cased class name.
#include "controlfactory.h"

#include "button.h"
#include "container.h"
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

template <typename T>
CControl* make() {
  return new T;
}

}  // namespace

std::wstring LowerAscii(std::wstring text) {
  for (wchar_t& c : text)
    if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
  return text;
}

CControlFactory::CControlFactory() {
  RegisterControl(L"CControl", make<CControl>);
  RegisterControl(L"CContainer", make<CContainer>);
  RegisterControl(L"CVerticalLayout", make<CVerticalLayout>);
  RegisterControl(L"CHorizontalLayout", make<CHorizontalLayout>);
  RegisterControl(L"CTabLayout", make<CTabLayout>);
  RegisterControl(L"CLabel", make<CLabel>);
  RegisterControl(L"CButton", make<CButton>);
  RegisterControl(L"COption", make<COption>);
  RegisterControl(L"CProgress", make<CProgress>);
  RegisterControl(L"CRichEdit", make<CRichEdit>);
}

CControlFactory& CControlFactory::Instance() {
  static CControlFactory factory;
  return factory;
}

CControl* CControlFactory::CreateControl(const std::wstring& className) const {
  const auto it = creators_.find(LowerAscii(className));
  return it == creators_.end() ? nullptr : it->second();
}

void CControlFactory::RegisterControl(const std::wstring& className, Creator creator) {
  if (creator) creators_[LowerAscii(className)] = creator;
}

void CControlFactory::RegisterPlugin(PluginCreator creator) {
  if (creator) plugins_.push_back(std::move(creator));
}

CControl* CControlFactory::CreateByPlugins(const std::wstring& element) const {
  for (const PluginCreator& plugin : plugins_)
    if (CControl* control = plugin(element)) return control;
  return nullptr;
}

}  // namespace VelUI
