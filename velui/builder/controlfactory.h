// controlfactory.h - CControlFactory: makes controls by class name for the dialog builder.
// Process-wide, UI thread only.
#pragma once
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace VelUI {

class CControl;

class CControlFactory {
 public:
  using Creator = CControl* (*)();
  // Asked with the element name when no class of that name is registered; null = not mine.
  using PluginCreator = std::function<CControl*(const std::wstring& element)>;

  static CControlFactory& Instance();

  // A new control of the class ("CLabel", any case), or null when none is registered.
  CControl* CreateControl(const std::wstring& className) const;
  // A later registration of the same name (any case) replaces the earlier one.
  void RegisterControl(const std::wstring& className, Creator creator);
  void RegisterPlugin(PluginCreator creator);
  // The plug-ins in registration order; null when none makes the element.
  CControl* CreateByPlugins(const std::wstring& element) const;

 private:
  CControlFactory();
  std::map<std::wstring, Creator> creators_;
  std::vector<PluginCreator> plugins_;
};

// Lower-cases ASCII letters one character at a time (class names are ASCII).
std::wstring LowerAscii(std::wstring text);

}  // namespace VelUI
