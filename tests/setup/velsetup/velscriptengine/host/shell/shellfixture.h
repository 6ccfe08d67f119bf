// shellfixture.h - the launch-test program and waiting for what the shell functions start.
#pragma once
#include <windows.h>

#include <string>

// The launch-test program and where it reports.
std::wstring ChildPath();
// The file's text once it contains the wanted text, or what it holds when timeoutMs has passed.
std::string WaitForText(const std::wstring& path, const std::string& wanted, DWORD timeoutMs);
// Ends a child still running, named by the "pid N" line of its report.
void EndChildOf(const std::wstring& report);
