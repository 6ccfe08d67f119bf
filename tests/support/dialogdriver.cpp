// dialogdriver.cpp - a setup program's install dialog driven by posted input.
#include "dialogdriver.h"

#include "processrun.h"
#include "testfs.h"

namespace {

// This is the per-user registry key whose LogPixels value DisplayDpi sets and later restores.
const wchar_t kDesktopKey[] = L"Control Panel\\Desktop";
// This is the skin's width at 100 %. For example, a client area 900 pixels wide gives Percent() =
// 150.
const int kSkinWidth = 600;
// Long enough for any path a test types.
const int kDeleteKeys = 300;

// WindowQuery carries the target process id into EnumWindows through its LPARAM and brings the
// matching window back out.
struct WindowQuery {
  DWORD pid;
  HWND found;
};

// Returning TRUE moves on to the next window. Returning FALSE stops enumeration at the first
// visible window of class CDlgInstall that the process owns.
BOOL CALLBACK find_dialog(HWND window, LPARAM data) {
  auto* query = reinterpret_cast<WindowQuery*>(data);
  wchar_t cls[64] = {};
  DWORD pid = 0;
  GetWindowThreadProcessId(window, &pid);
  if (pid != query->pid || !GetClassNameW(window, cls, 64) || wcscmp(cls, L"CDlgInstall") != 0 ||
      !IsWindowVisible(window))
    return TRUE;
  query->found = window;
  return FALSE;
}

LPARAM point(int x, int y) { return MAKELPARAM(x, y); }

}  // namespace

DisplayDpi::DisplayDpi(DWORD dpi) {
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, kDesktopKey, 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr, &key, nullptr) !=
      ERROR_SUCCESS)
    return;
  DWORD size = sizeof old_;
  // had_ tells the destructor whether to write old_ back or delete the value. A stored value wider
  // than a DWORD makes the query fail, so it counts as absent.
  had_ = RegQueryValueExW(key, L"LogPixels", nullptr, nullptr, reinterpret_cast<BYTE*>(&old_), &size) == ERROR_SUCCESS;
  RegSetValueExW(key, L"LogPixels", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dpi), sizeof dpi);
  RegCloseKey(key);
}

DisplayDpi::~DisplayDpi() {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, kDesktopKey, 0, KEY_WRITE, &key) != ERROR_SUCCESS) return;
  if (had_)
    RegSetValueExW(key, L"LogPixels", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&old_), sizeof old_);
  else
    RegDeleteValueW(key, L"LogPixels");
  RegCloseKey(key);
}

// Polls every 100 ms, so a 30000 ms timeout allows up to 300 enumerations. If the process could
// not start, or ends before showing the dialog, the constructor returns with window_ null and
// skips the paint wait.
DialogDriver::DialogDriver(const std::wstring& commandLine, DWORD timeoutMs) {
  process_.reset(StartProcess(commandLine, &pid_));
  if (!process_) return;
  for (DWORD waited = 0; waited < timeoutMs && !window_; waited += 100) {
    WindowQuery query = {pid_, nullptr};
    EnumWindows(find_dialog, reinterpret_cast<LPARAM>(&query));
    window_ = query.found;
    if (!window_) {
      if (WaitForSingleObject(process_.get(), 100) == WAIT_OBJECT_0) return;
    }
  }
  // The first frame and its layout come with the first paint.
  Sleep(700);
}

// Only a process that is still running is killed, with exit code 99. The destructor then waits up
// to 5 s so the process is gone before the handle closes.
DialogDriver::~DialogDriver() {
  if (process_ && WaitForSingleObject(process_.get(), 0) == WAIT_TIMEOUT) {
    TerminateProcess(process_.get(), 99);
    WaitForSingleObject(process_.get(), 5000);
  }
}

SIZE DialogDriver::ClientSize() const {
  RECT rc = {};
  GetClientRect(window_, &rc);
  return {rc.right - rc.left, rc.bottom - rc.top};
}

int DialogDriver::Percent() const { return MulDiv(ClientSize().cx, 100, kSkinWidth); }

// The skin point is scaled by Percent(): at 150, kInstall (300, 263) becomes (450, 394). The
// messages are posted, so they return at once, and the sleep gives the dialog time to handle them.
void DialogDriver::Click(SkinPoint at) const {
  const int percent = Percent();
  const int x = MulDiv(at.x, percent, 100), y = MulDiv(at.y, percent, 100);
  PostMessageW(window_, WM_MOUSEMOVE, 0, point(x, y));
  PostMessageW(window_, WM_LBUTTONDOWN, MK_LBUTTON, point(x, y));
  PostMessageW(window_, WM_LBUTTONUP, 0, point(x, y));
  Sleep(300);
}

void DialogDriver::Key(WPARAM key) const {
  const UINT scan = MapVirtualKeyW(static_cast<UINT>(key), MAPVK_VK_TO_VSC);
  // lParam carries a repeat count of 1 and the scan code in bits 16–23. The key-up message also
  // sets bit 30 (previous state) and bit 31 (transition).
  PostMessageW(window_, WM_KEYDOWN, key, 1 | (scan << 16));
  if (key == VK_SPACE || key == VK_RETURN)
    PostMessageW(window_, WM_CHAR, key == VK_SPACE ? L' ' : L'\r', 1 | (scan << 16));
  PostMessageW(window_, WM_KEYUP, key, 1 | (scan << 16) | 0xC0000000u);
  Sleep(60);
}

void DialogDriver::Keys(WPARAM key, int times) const {
  for (int i = 0; i < times; ++i) Key(key);
}

void DialogDriver::Type(const std::wstring& text) const {
  // Only WM_CHAR is posted here, one message per UTF-16 unit, with no key-down or key-up messages.
  for (wchar_t c : text) PostMessageW(window_, WM_CHAR, c, 1);
  Sleep(300);
}

void DialogDriver::ReplaceText(const std::wstring& text) const {
  Key(VK_END);
  // The backspace pairs carry no scan code. Text longer than kDeleteKeys characters before the
  // caret would be left partly in place.
  for (int i = 0; i < kDeleteKeys; ++i) {
    PostMessageW(window_, WM_KEYDOWN, VK_BACK, 1);
    PostMessageW(window_, WM_KEYUP, VK_BACK, 1 | 0xC0000000u);
  }
  Sleep(300);
  Type(text);
}

// exitCode is filled only when the process has really ended within the timeout.
bool DialogDriver::WaitExit(DWORD timeoutMs, DWORD* exitCode) const {
  if (!process_ || WaitForSingleObject(process_.get(), timeoutMs) != WAIT_OBJECT_0) return false;
  if (exitCode) GetExitCodeProcess(process_.get(), exitCode);
  return true;
}

// The file is read again on each pass, and one more check happens once the timeout is reached.
// With timeoutMs 250, checks happen at 0, 100, 200 and 300 ms.
bool WaitForFileText(const std::wstring& path, const std::string& text, DWORD timeoutMs) {
  for (DWORD waited = 0;; waited += 100) {
    if (ReadTextFile(path).find(text) != std::string::npos) return true;
    if (waited >= timeoutMs) return false;
    Sleep(100);
  }
}

// The spin waits until Run has set window_ and threadId_, so Switch() and the destructor never see
// them unset.
DoneListener::DoneListener(bool answers) : answers_(answers), thread_([this] { Run(); }) {
  while (!ready_.load()) Sleep(5);
}

DoneListener::~DoneListener() {
  // stop_ ends the loop of a listener that does not answer, and WM_QUIT ends GetMessageW in one
  // that does. The join finishes before any member is destroyed.
  stop_.store(true);
  PostThreadMessageW(threadId_, WM_QUIT, 0, 0);
  thread_.join();
}

std::wstring DoneListener::Switch() const {
  // The leading space lets the switch be appended straight to a command line. The window handle is
  // written as a decimal number.
  return L" /InstallListenWnd " + std::to_wstring(static_cast<unsigned long long>(reinterpret_cast<ULONG_PTR>(window_)));
}

bool DoneListener::Wait(DWORD timeoutMs) const {
  for (DWORD waited = 0; done_.load() == 0; waited += 100) {
    if (waited >= timeoutMs) return false;
    Sleep(100);
  }
  return true;
}

LRESULT CALLBACK DoneListener::Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  // GWLP_USERDATA is still zero for messages that arrive during CreateWindowExW, so those are
  // ignored rather than counted.
  auto* self = reinterpret_cast<DoneListener*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (msg == 3014 && self) ++self->done_;
  return DefWindowProcW(hwnd, msg, wp, lp);
}

void DoneListener::Run() {
  WNDCLASSW wc = {};
  wc.lpfnWndProc = Proc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"VelTestDoneListener";
  RegisterClassW(&wc);
  // With HWND_MESSAGE the window is message-only: it is never shown, but it can still receive
  // messages by handle. If the listener never pumps messages, Proc never runs and done_ stays 0.
  window_ = CreateWindowExW(0, wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
  SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  threadId_ = GetCurrentThreadId();
  // The thread has a queue before anyone can post WM_QUIT to it.
  MSG msg;
  // A thread's message queue is created by its first message call. PM_NOREMOVE creates it without
  // taking anything off the queue.
  PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);
  ready_.store(true);
  if (answers_) {
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
  } else {
    while (!stop_.load()) Sleep(20);
  }
  // A window can only be destroyed by the thread that created it, so DestroyWindow is called here
  // rather than in the destructor.
  DestroyWindow(window_);
}
