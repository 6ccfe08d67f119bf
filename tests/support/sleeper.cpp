// sleeper.cpp - a stand-in tool program that just stays alive for a while.
#include <windows.h>

// A window program: started without a console it gets none, so Wine starts no console host that
// could outlive it holding the test's output open.
int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  Sleep(120000);
  return 0;
}
