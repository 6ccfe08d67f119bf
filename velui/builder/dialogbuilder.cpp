// dialogbuilder.cpp - CDialogBuilder: documents to control trees, resources, window attributes,
// includes (bounded) and attributes with the window's default lists.
#include "dialogbuilder.h"

#include <algorithm>
#include <memory>

#include "attrvalue.h"
#include "container.h"
#include "controlfactory.h"
#include "debugtrace.h"
#include "paintmanager.h"
#include "uiresource.h"

namespace VelUI {

namespace {

// Font files may be far larger than layouts.
constexpr size_t kMaxFontFileSize = 64u << 20;

// Copies exactly size() characters, so the view need not be null-terminated.
std::wstring text_of(UiStringView view) { return std::wstring(view.data(), view.size()); }

// The attribute's value; false when the element does not have it.
bool find_attribute(const CMarkupNodeRef& node, const wchar_t* name, std::wstring& value) {
  // The first attribute with that name wins. Presence is reported apart from the value, so
  // int_attribute falls back only when the attribute is absent; a present but empty value still
  // goes to ParseInt.
  const UiStringView wanted(name);
  for (unsigned i = 0; i < node.AttributeCount(); ++i) {
    if (node.AttributeName(i) != wanted) continue;
    value = text_of(node.AttributeValue(i));
    return true;
  }
  return false;
}

std::wstring attribute(const CMarkupNodeRef& node, const wchar_t* name) { return text_of(node.AttributeValue(name)); }

bool bool_attribute(const CMarkupNodeRef& node, const wchar_t* name) { return ParseBool(node.AttributeValue(name)); }

// A Font without "size" gets 12, while size="" is parsed by ParseInt.
int int_attribute(const CMarkupNodeRef& node, const wchar_t* name, int fallback) {
  std::wstring value;
  return find_attribute(node, name, value) ? ParseInt(value) : fallback;
}

bool is_element(const std::wstring& element, const wchar_t* name) {
  return EqualsIgnoreAsciiCase(element, UiStringView(name));
}

// These five are handled by RegisterResources and skipped by ParseChildren wherever they appear;
// Window and Include are handled elsewhere.
bool is_resource_element(const std::wstring& element) {
  for (const wchar_t* name : {L"Image", L"Font", L"Default", L"Style", L"Import"})
    if (is_element(element, name)) return true;
  return false;
}

// The same document under any spelling of its name.
std::wstring document_key(std::wstring name) {
  std::replace(name.begin(), name.end(), L'\\', L'/');
  return LowerAscii(name);
}

// Private fonts stay loaded for the life of the process.
struct PrivateFont {
  explicit PrivateFont(HANDLE h) : handle(h) {}
  // The fonts are removed only when the static list below is destroyed at process end.
  ~PrivateFont() { RemoveFontMemResourceEx(handle); }
  PrivateFont(const PrivateFont&) = delete;
  PrivateFont& operator=(const PrivateFont&) = delete;
  HANDLE handle;
};

void import_font_file(const std::wstring& name) {
  // Each import adds a handle, even when the same file is imported again.
  static std::vector<std::unique_ptr<PrivateFont>> fonts;
  std::vector<unsigned char> bytes;
  // Any status other than kOk, such as a missing, empty or over-64 MiB file, is traced and the
  // font is skipped.
  if (ReadSkinFile(name, kMaxFontFileSize, bytes) != SkinReadStatus::kOk) {
    DebugTrace(L"dialog builder: font file %s not found", name.c_str());
    return;
  }
  DWORD count = 0;
  const HANDLE font = AddFontMemResourceEx(bytes.data(), static_cast<DWORD>(bytes.size()), nullptr, &count);
  if (font)
    fonts.push_back(std::make_unique<PrivateFont>(font));
  else
    DebugTrace(L"dialog builder: font file %s not loaded", name.c_str());
}

void register_font(const CMarkupNodeRef& node, CPaintManager* manager) {
  // The id defaults to -1, so <Font name="Tahoma" size="14" default="true"/> sets only the default
  // font and adds no numbered font.
  const int id = int_attribute(node, L"id", -1);
  const std::wstring face = attribute(node, L"name");
  const int size = int_attribute(node, L"size", 12);
  const bool bold = bool_attribute(node, L"bold");
  const bool underline = bool_attribute(node, L"underline");
  const bool italic = bool_attribute(node, L"italic");
  const bool shared = bool_attribute(node, L"shared");
  if (id >= 0) manager->AddFont(id, face, size, bold, underline, italic, shared);
  if (bool_attribute(node, L"default")) manager->SetDefaultFont(face, size, bold, underline, italic, shared);
}

}  // namespace

// The type matters for numeric documents only: a text or a file has no resource type.
CControl* CDialogBuilder::Create(const std::wstring& document, const std::wstring&, IDialogBuilderCallback* callback,
                                 CPaintManager* manager, CControl* parent) {
  // Cleared so that Include reads the sources of this document as file names, not resource ids.
  resourceType_.clear();
  // Text that starts with '<' is the markup itself. It gets no key, so the include chain below it
  // does not record it and it is not checked against the chain.
  if (!document.empty() && document[0] == L'<') {
    documentKey_.clear();
    if (!markup_.LoadText(document.c_str())) return nullptr;
    return CreateFromLoaded(callback, manager, parent);
  }
  // Checked before loading: refused when the chain is full or the same document is already in it.
  if (!EnterDocument(document_key(document))) {
    DebugTrace(L"dialog builder: include of %s refused (it includes itself or nests too deep)", document.c_str());
    return nullptr;
  }
  if (!markup_.LoadFile(document, kMarkupUtf8)) return nullptr;
  return CreateFromLoaded(callback, manager, parent);
}

CControl* CDialogBuilder::Create(UINT resourceId, const std::wstring& type, IDialogBuilderCallback* callback,
                                 CPaintManager* manager, CControl* parent) {
  // Resource keys look like "#xml:101" for type "XML" and id 101; the type is lowered so "xml" and
  // "XML" match.
  if (!EnterDocument(L"#" + LowerAscii(type) + L":" + std::to_wstring(resourceId))) {
    DebugTrace(L"dialog builder: include of resource %u refused (it includes itself or nests too deep)", resourceId);
    return nullptr;
  }
  // Set so that nested Includes read their source as an id of the same resource type.
  resourceType_ = type;
  if (!LoadModuleResource(resourceId, type)) return nullptr;
  return CreateFromLoaded(callback, manager, parent);
}

// includedFrom_ holds the keys of the documents that include this one. For A including B including
// A, B's builder holds [A], so the inner A is refused.
bool CDialogBuilder::EnterDocument(const std::wstring& key) {
  if (includedFrom_.size() >= kMaxIncludeDepth) return false;
  if (std::find(includedFrom_.begin(), includedFrom_.end(), key) != includedFrom_.end()) return false;
  documentKey_ = key;
  return true;
}

bool CDialogBuilder::LoadModuleResource(UINT resourceId, const std::wstring& type) {
  // The module is chosen in order: this builder's instance_, the skin module, the paint manager's
  // instance, then the executable.
  HMODULE module = instance_ ? instance_ : GetResourceModule();
  if (!module) module = CPaintManager::GetInstance();
  if (!module) module = GetModuleHandleW(nullptr);
  const HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(resourceId), type.c_str());
  const HGLOBAL loaded = found ? ::LoadResource(module, found) : nullptr;
  const void* bytes = loaded ? LockResource(loaded) : nullptr;
  // A failed find, load or lock gives false. The locked bytes belong to the module and are not
  // freed here.
  if (!bytes) return false;
  return markup_.LoadBytes(bytes, SizeofResource(module, found), kMarkupUtf8);
}

CControl* CDialogBuilder::CreateFromLoaded(IDialogBuilderCallback* callback, CPaintManager* manager, CControl* parent) {
  // Kept for MakeControl and for passing on to Include.
  callback_ = callback;
  const CMarkupNodeRef root = markup_.Root();
  if (!root.IsValid()) return nullptr;
  // Without a manager, resources and window attributes are skipped but controls are still built.
  if (manager) {
    RegisterResources(root, manager);
    ApplyWindowAttributes(root, manager);
  }
  return ParseChildren(root, parent, manager);
}

void CDialogBuilder::RegisterResources(CMarkupNodeRef root, CPaintManager* manager) {
  // Only the root's direct children are scanned. Resource elements nested deeper are neither
  // registered nor built, since ParseChildren skips them.
  for (CMarkupNodeRef node = root.FirstChild(); node.IsValid(); node = node.NextSibling()) {
    const std::wstring element = text_of(node.Name());
    if (is_element(element, L"Image")) {
      const std::wstring name = attribute(node, L"name");
      // An Image, Default or Style without a name is ignored without a trace.
      if (!name.empty())
        manager->AddImage(name, attribute(node, L"restype"), ParseColor(node.AttributeValue(L"mask")), false,
                          bool_attribute(node, L"shared"));
    } else if (is_element(element, L"Font")) {
      register_font(node, manager);
    } else if (is_element(element, L"Default")) {
      const std::wstring name = attribute(node, L"name");
      if (!name.empty())
        manager->AddDefaultAttributeList(name, attribute(node, L"value"), bool_attribute(node, L"shared"));
    } else if (is_element(element, L"Style")) {
      const std::wstring name = attribute(node, L"name");
      if (!name.empty()) manager->AddStyle(name, attribute(node, L"value"), bool_attribute(node, L"shared"));
    } else if (is_element(element, L"Import")) {
      const std::wstring file = attribute(node, L"fontfile");
      if (!file.empty()) import_font_file(file);
    }
  }
}

void CDialogBuilder::ApplyWindowAttributes(CMarkupNodeRef root, CPaintManager* manager) {
  // Runs only for a root named "Window" and only once the manager has a window; root attributes
  // are passed on in document order.
  if (root.Name() != UiStringView(L"Window") || !manager->GetPaintWindow()) return;
  for (unsigned i = 0; i < root.AttributeCount(); ++i)
    manager->SetWindowAttribute(text_of(root.AttributeName(i)), text_of(root.AttributeValue(i)));
}

void CDialogBuilder::Include(CMarkupNodeRef node, CControl* parent, CPaintManager* manager) {
  if (!node.HasAttributes()) return;
  // The count defaults to 1, and a count of zero or less includes nothing.
  const int count = int_attribute(node, L"count", 1);
  const std::wstring source = attribute(node, L"source");
  if (source.empty()) return;
  for (int i = 0; i < count; ++i) {
    CDialogBuilder builder;
    // Each repetition gets a fresh builder with this chain plus this document's key, so nesting
    // depth grows by one per level while repeats at the same level are not counted as nesting.
    builder.includedFrom_ = includedFrom_;
    if (!documentKey_.empty()) builder.includedFrom_.push_back(documentKey_);
    builder.instance_ = instance_;
    // With no resource type, the source is a file name; otherwise it is parsed as an integer id of
    // the same type, such as source="102" with type "XML".
    CControl* made = resourceType_.empty() ? builder.Create(source, std::wstring(), callback_, manager, parent)
                                           : builder.Create(static_cast<UINT>(ParseInt(source)), resourceType_,
                                                            callback_, manager, parent);
    // Without a parent nobody would own what the include made.
    if (!parent) delete made;
  }
}

// Lookup order is the factory class "C" + element ("Button" becomes "CButton"), then the plug-ins
// with the bare element name, then the callback.
CControl* CDialogBuilder::MakeControl(const std::wstring& element) {
  CControlFactory& factory = CControlFactory::Instance();
  CControl* control = factory.CreateControl(L"C" + element);
  if (!control) control = factory.CreateByPlugins(element);
  if (!control && callback_) control = callback_->CreateControl(element);
  return control;
}

// With no parent, the control is kept as top-level. If the parent is not a container, the control
// is deleted and the level stops. If the container refuses Add, it is deleted and the next sibling
// is tried.
bool CDialogBuilder::Attach(CControl* control, CControl* parent, bool& stop) {
  stop = false;
  if (!parent) return true;
  auto* container = static_cast<IContainer*>(parent->GetInterfaceByName(L"IContainer"));
  if (container && container->Add(control)) return true;
  stop = container == nullptr;
  delete control;
  return false;
}

void CDialogBuilder::ApplyAttributes(CMarkupNodeRef node, CControl* control, CPaintManager* manager,
                                     const std::wstring& element) {
  // Attached for the moment, so that scaled values and styles can be resolved; the real
  // attachment comes with the root.
  const bool temporary = manager && !control->GetManager();
  if (temporary) control->SetManager(manager, nullptr, false);
  if (manager) {
    // Defaults go first, so an attribute written on the element overrides a Default list value of
    // the same name.
    const std::wstring defaults = manager->GetDefaultAttributeList(element);
    if (!defaults.empty()) control->ApplyAttributeText(defaults);
  }
  for (unsigned i = 0; i < node.AttributeCount(); ++i)
    control->SetAttribute(text_of(node.AttributeName(i)), text_of(node.AttributeValue(i)));
  // Detached again so the control is not left on the manager before the root attaches it.
  if (temporary) control->SetManager(nullptr, nullptr, false);
}

CControl* CDialogBuilder::ParseChildren(CMarkupNodeRef node, CControl* parent, CPaintManager* manager) {
  CControl* first = nullptr;
  for (CMarkupNodeRef child = node.FirstChild(); child.IsValid(); child = child.NextSibling()) {
    const std::wstring element = text_of(child.Name());
    if (is_resource_element(element)) continue;
    if (is_element(element, L"Include")) {
      Include(child, parent, manager);
      continue;
    }
    CControl* control = MakeControl(element);
    if (!control) continue;  // with its whole subtree
    // The subtree is built depth first, before this control is attached or gets its attributes, so
    // children get their attributes before their parent does.
    if (child.HasChildren()) ParseChildren(child, control, manager);
    bool stop = false;
    if (!Attach(control, parent, stop)) {
      // A parent that is no container ends the level and returns null.
      if (stop) return nullptr;
      continue;
    }
    ApplyAttributes(child, control, manager, element);
    if (!first) {
      first = control;
    } else if (!parent) {
      // A second top-level control would belong to nobody.
      delete control;
    }
  }
  // Null when no child made and attached a control; with a parent, the first child added.
  return first;
}

}  // namespace VelUI
