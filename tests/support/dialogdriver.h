// dialogdriver.h - drives a running setup program's install dialog from another process, as a
// user would: posted mouse clicks at the skin's points (scaled to the dialog's DPI) and keys.
#pragma once
#include <windows.h>

#include <atomic>
#include <string>
#include <thread>

#include "velhandle.h"

// The DPI the display reports to programs started from now on (the prefix's LogPixels).
class DisplayDpi {
 public:
  explicit DisplayDpi(DWORD dpi);
  ~DisplayDpi();
  DisplayDpi(const DisplayDpi&) = delete;
  DisplayDpi& operator=(const DisplayDpi&) = delete;

 private:
  DWORD old_ = 0;
  bool had_ = false;
};

// Points of the shipped skin at 100 %, in client coordinates.
struct SkinPoint {
  int x, y;
};
namespace SkinPoints {
constexpr SkinPoint kInstall = {300, 263};
constexpr SkinPoint kLicence = {215, 311};
constexpr SkinPoint kLicenceLink = {360, 311};
constexpr SkinPoint kPathBox = {250, 366};
constexpr SkinPoint kSelectPath = {531, 366};
constexpr SkinPoint kAutoStart = {80, 409};
constexpr SkinPoint kStartMenu = {360, 409};
constexpr SkinPoint kClose = {578, 22};
constexpr SkinPoint kStart = {300, 402};
}  // namespace SkinPoints

class DialogDriver {
 public:
  // Starts the program and waits (up to timeoutMs) for its dialog to be shown and painted.
  DialogDriver(const std::wstring& commandLine, DWORD timeoutMs = 30000);
  ~DialogDriver();
  DialogDriver(const DialogDriver&) = delete;
  DialogDriver& operator=(const DialogDriver&) = delete;

  HWND Window() const { return window_; }
  HANDLE Process() const { return process_.get(); }
  bool HasWindow() const { return window_ && IsWindow(window_); }
  // The client size and its percentage of the 600 × 460 skin size.
  SIZE ClientSize() const;
  int Percent() const;

  void Click(SkinPoint at) const;
  void Key(WPARAM key) const;
  void Keys(WPARAM key, int times) const;
  void Type(const std::wstring& text) const;
  // Replaces the focused path box's text: to its end, everything deleted, the new text typed.
  void ReplaceText(const std::wstring& text) const;
  // Waits for the program's end; false on time-out. exitCode gets its code.
  bool WaitExit(DWORD timeoutMs, DWORD* exitCode = nullptr) const;

 private:
  UniqueHandle process_;
  DWORD pid_ = 0;
  HWND window_ = nullptr;
};

// Waits until the text file holds the text; false on time-out.
bool WaitForFileText(const std::wstring& path, const std::string& text, DWORD timeoutMs);

// A window of the test, on a thread of its own, that counts the installer's done messages (3014);
// a hung one (answers false) never takes a message off its queue until the test ends.
class DoneListener {
 public:
  explicit DoneListener(bool answers = true);
  ~DoneListener();
  DoneListener(const DoneListener&) = delete;
  DoneListener& operator=(const DoneListener&) = delete;
  // The command-line switch that names this window to the installer.
  std::wstring Switch() const;
  int Count() const { return done_.load(); }
  // Waits until a done message has come; false on time-out.
  bool Wait(DWORD timeoutMs) const;

 private:
  static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
  void Run();
  HWND window_ = nullptr;
  DWORD threadId_ = 0;
  bool answers_;
  std::atomic<bool> ready_{false}, stop_{false};
  std::atomic<int> done_{0};
  std::thread thread_;
};
