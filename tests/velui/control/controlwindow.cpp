// controlwindow.cpp - the control tests' window, GDI+ started for the whole program.
#include "controlwindow.h"

#include <gdiplus.h>

#include "velhandle.h"

namespace velui_test {

namespace {

// Filled by GdiplusStartup during static initialisation.
ULONG_PTR gdiplus_token = 0;

bool start_gdiplus() {
  Gdiplus::GdiplusStartupInput input;
  return Gdiplus::GdiplusStartup(&gdiplus_token, &input, nullptr) == Gdiplus::Ok;
}

// The program draws GDI+ text, as the installer does after its own start-up.
const bool gdiplus_started = start_gdiplus();

LRESULT CALLBACK window_proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // The paint manager pointer lives in GWLP_USERDATA and is null until the constructor stores it
  // after CreateWindowExW, so messages sent during creation go straight to DefWindowProcW.
  auto* pm = reinterpret_cast<VelUI::CPaintManager*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  LRESULT result = 0;
  if (pm && pm->HandleWindowMessage(msg, wParam, lParam, result)) return result;
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

const wchar_t kClass[] = L"VelUiControlTest";

}  // namespace

// A null sender counts the type over all senders.
int Recorder::Count(const wchar_t* type, VelUI::CControl* sender) const {
  int n = 0;
  for (const Seen& s : seen) n += s.type == type && (!sender || s.sender == sender);
  return n;
}

std::vector<std::wstring> Recorder::Types(VelUI::CControl* sender) const {
  std::vector<std::wstring> types;
  for (const Seen& s : seen)
    if (!sender || s.sender == sender) types.push_back(s.type);
  return types;
}

// Naming gdiplus_started keeps this file's start-up in the program. The user-data pointer is
// stored before Init, and layering is chosen before the DPI. The root is made here but is attached
// only by Show.
ControlWindow::ControlWindow(int width, int height, int dpi, bool layered) {
  (void)gdiplus_started;
  WNDCLASSW wc = {};
  wc.lpfnWndProc = window_proc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = kClass;
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  RegisterClassW(&wc);
  hwnd_ =
      CreateWindowExW(0, kClass, L"controls", WS_POPUP, 50, 50, width, height, nullptr, nullptr, wc.hInstance, nullptr);
  SetWindowLongPtrW(hwnd_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&pm));
  pm.Init(hwnd_);
  if (layered) pm.SetLayered(true);
  pm.SetWindowDpi(dpi);
  pm.SetDefaultFont(L"Tahoma", 12, false, false, false);
  pm.AddNotifier(&recorder);
  root = new VelUI::CVerticalLayout;
}

// The notifier is removed first, then the root is deleted and the window destroyed, and the
// messages left over are drained.
ControlWindow::~ControlWindow() {
  pm.RemoveNotifier(&recorder);
  delete root;
  DestroyWindow(hwnd_);
  Pump(10);
}

void ControlWindow::Show() {
  pm.AttachRoot(root);
  ShowWindow(hwnd_, SW_SHOWNOACTIVATE);
  Repaint();
}

// UpdateWindow paints at once; pumping handles posted work, and the second UpdateWindow paints
// anything that work invalidated.
void ControlWindow::Repaint() {
  pm.Invalidate();
  UpdateWindow(hwnd_);
  Pump(30);
  UpdateWindow(hwnd_);
}

// The buffer is read row by row from the top; a missing buffer or a point outside it gives a fixed
// marker value.
uint32_t ControlWindow::Pixel(int x, int y) const {
  const uint32_t* bits = pm.GetOffscreenBits();
  const SIZE size = pm.GetOffscreenSize();
  if (!bits || x < 0 || y < 0 || x >= size.cx || y >= size.cy) return 0xDEADBEEF;
  return bits[static_cast<size_t>(y) * size.cx + x];
}

int ControlWindow::CountOther(int y, int left, int right, uint32_t background) const {
  int n = 0;
  for (int x = left; x < right; ++x) n += Rgb(x, y) != background;
  return n;
}

void ControlWindow::MouseDown(POINT pt) {
  // A move is posted first so the control under the point is hot before the press arrives.
  PostMessageW(hwnd_, WM_MOUSEMOVE, 0, MAKELPARAM(pt.x, pt.y));
  PostMessageW(hwnd_, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(pt.x, pt.y));
  Pump(30);
}

void ControlWindow::MouseMove(POINT pt) {
  // Every move is posted with MK_LBUTTON, as if the button were held.
  PostMessageW(hwnd_, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(pt.x, pt.y));
  Pump(30);
}

void ControlWindow::MouseUp(POINT pt) {
  PostMessageW(hwnd_, WM_LBUTTONUP, 0, MAKELPARAM(pt.x, pt.y));
  Pump(30);
}

void ControlWindow::Key(UINT vk, wchar_t ch) {
  // An lParam of 1 means a repeat count of one. 0xC0000001 sets the previous-state and transition
  // bits that a key release carries.
  PostMessageW(hwnd_, WM_KEYDOWN, vk, 1);
  if (ch) PostMessageW(hwnd_, WM_CHAR, ch, 1);
  PostMessageW(hwnd_, WM_KEYUP, vk, 0xC0000001);
  Pump(30);
}

void ControlWindow::Char(wchar_t ch) {
  PostMessageW(hwnd_, WM_CHAR, ch, 1);
  Pump(20);
}

std::wstring WriteSolidBmp(const wchar_t* name, int width, int height, COLORREF color) {
  wchar_t folder[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, folder);
  const std::wstring path = std::wstring(folder) + name;
  // Rows are padded to a multiple of 4 bytes; 10 pixels of 3 bytes give 30, padded to 32.
  const int stride = (width * 3 + 3) & ~3;
  BITMAPFILEHEADER file = {};
  BITMAPINFOHEADER info = {};
  info.biSize = sizeof info;
  info.biWidth = width;
  info.biHeight = height;
  info.biPlanes = 1;
  info.biBitCount = 24;
  info.biCompression = BI_RGB;
  // This is the BMP file signature. The offset to the pixels is the size of the two headers.
  file.bfType = 0x4D42;
  file.bfOffBits = sizeof file + sizeof info;
  file.bfSize = file.bfOffBits + stride * height;
  std::vector<char> rows(static_cast<size_t>(stride) * height, 0);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      char* p = &rows[static_cast<size_t>(y) * stride + x * 3];
      // Each pixel is stored in blue, green, red order; biHeight is positive, so the rows run
      // bottom-up, which makes no difference for one colour.
      p[0] = static_cast<char>(GetBValue(color));
      p[1] = static_cast<char>(GetGValue(color));
      p[2] = static_cast<char>(GetRValue(color));
    }
  std::vector<char> bytes(reinterpret_cast<const char*>(&file), reinterpret_cast<const char*>(&file) + sizeof file);
  bytes.insert(bytes.end(), reinterpret_cast<const char*>(&info), reinterpret_cast<const char*>(&info) + sizeof info);
  bytes.insert(bytes.end(), rows.begin(), rows.end());
  // CREATE_ALWAYS overwrites any earlier file of the same name in the temporary folder.
  UniqueFileHandle out(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
  DWORD written = 0;
  WriteFile(out.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  return path;
}

}  // namespace velui_test
