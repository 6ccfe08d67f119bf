// dialogbuilder.h - CDialogBuilder: one layout document becomes a tree of controls: its resources
// registered with the window, its <Window> attributes applied, its elements made by the control
// factory (or the callback), nested, included and given their attributes. UI thread only.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

#include "markup.h"

namespace VelUI {

class CControl;
class CPaintManager;

// Makes the application's own controls by element name; null = not one of them.
class IDialogBuilderCallback {
 public:
  virtual CControl* CreateControl(const std::wstring& element) = 0;

 protected:
  ~IDialogBuilderCallback() = default;
};

class CDialogBuilder {
 public:
  // Includes nest at most this deep; a document that includes itself (directly or through
  // others) is refused.
  static constexpr size_t kMaxIncludeDepth = 16;

  // The document: text beginning with "<" is the document itself, other text a skin file name.
  // Returns the first top-level control (the caller owns it, or the parent does), or null.
  CControl* Create(const std::wstring& document, const std::wstring& type = std::wstring(),
                   IDialogBuilderCallback* callback = nullptr, CPaintManager* manager = nullptr,
                   CControl* parent = nullptr);
  // A module resource of the type, parsed as UTF-8; the type is kept for the document's includes.
  CControl* Create(UINT resourceId, const std::wstring& type, IDialogBuilderCallback* callback = nullptr,
                   CPaintManager* manager = nullptr, CControl* parent = nullptr);
  // For a document already loaded into GetMarkup().
  CControl* CreateFromLoaded(IDialogBuilderCallback* callback, CPaintManager* manager, CControl* parent = nullptr);

  CMarkup& GetMarkup() { return markup_; }
  // The module resources are looked up in; null = the window's (else the process's) resource module.
  void SetInstance(HINSTANCE instance) { instance_ = instance; }

 private:
  CControl* ParseChildren(CMarkupNodeRef node, CControl* parent, CPaintManager* manager);
  void RegisterResources(CMarkupNodeRef root, CPaintManager* manager);
  void ApplyWindowAttributes(CMarkupNodeRef root, CPaintManager* manager);
  void Include(CMarkupNodeRef node, CControl* parent, CPaintManager* manager);
  CControl* MakeControl(const std::wstring& element);
  // Adds the control to parent; false (and the control destroyed) when that is impossible.
  bool Attach(CControl* control, CControl* parent, bool& stop);
  void ApplyAttributes(CMarkupNodeRef node, CControl* control, CPaintManager* manager, const std::wstring& element);
  bool LoadModuleResource(UINT resourceId, const std::wstring& type);
  // Takes the document's key; false when an includer has it already or includes nest too deep.
  bool EnterDocument(const std::wstring& key);

  CMarkup markup_;
  IDialogBuilderCallback* callback_ = nullptr;
  std::wstring resourceType_;
  HINSTANCE instance_ = nullptr;
  // This document and the ones it was included from (outermost first), as case-folded names.
  std::wstring documentKey_;
  std::vector<std::wstring> includedFrom_;
};

}  // namespace VelUI
