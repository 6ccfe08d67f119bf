// svgraster.cpp - the one translation unit that compiles nanosvg's rasterizer.
// Its edge set-up converts a slope to int: a near-horizontal edge (a stroke join can make one from
// small coordinates) gives a value beyond the int range, and stepping such an edge from scanline to
// scanline then overflows. The x86 and x64 conversions yield INT_MIN, this unit is built to wrap
// on overflow (-fwrapv), and the scanline fill clips every span to the row: such an edge costs at
// most a stray span, never memory. The sanitizer builds leave those two checks out here alone.
#define SDLCALL
#include <cstdio>
#include <cstring>
#include <cmath>
#include <nanosvg/nanosvg.h>
#define NANOSVGRAST_IMPLEMENTATION
#include <nanosvg/nanosvgrast.h>
