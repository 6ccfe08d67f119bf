// sleeper.cpp - a stand-in tool program that just stays alive for a while.
#include <windows.h>

int main() {
  Sleep(120000);
  return 0;
}
