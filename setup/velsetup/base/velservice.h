// velservice.h - starting and stopping a Windows service, with a bounded wait for its new state.
#pragma once
#include <windows.h>

#include <string>

enum class VelServiceAction { kStart, kStop, kDelete, kUnknown };

// How long a service may take to reach the requested state before the request counts as failed.
constexpr DWORD kServiceStateWaitMs = 60000;

// "start"/"stop"/"delete" in any letter case; anything else is kUnknown.
VelServiceAction VelParseServiceAction(const std::wstring& action);
// True when the service is in the requested state, or does not exist. A service still in
// another state after timeoutMs gives false and a trace. Each failing step is traced.
// kDelete stops the service (bounded wait) and deletes it.
bool VelControlService(const std::wstring& name, VelServiceAction action, DWORD timeoutMs);
// Stops and deletes a service; true when it is gone (or marked for deletion) or never existed.
bool VelDeleteService(const std::wstring& name, DWORD timeoutMs);
