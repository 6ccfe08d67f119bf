// tessaly.cpp - the sample product's network component: the program the firewall rules name.
// It has no work of its own in this sample; it reports its version on its console and ends.
#include <windows.h>

#include <cstdio>

int wmain() {
  std::printf("Tessaly 1.0.0.6\n");
  return 0;
}
