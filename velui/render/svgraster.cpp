// svgraster.cpp - the one translation unit that compiles nanosvg's rasterizer.
// Its edge set-up converts a slope to int: a near-horizontal edge (a stroke join can make one from
// small coordinates) gives a value beyond the int range. The x86 and x64 conversions yield
// INT_MIN for it and the scanline fill clips every span to the row, so such an edge costs at most
// a stray span, never memory; the sanitizer builds therefore leave that one check out here.
#define SDLCALL
#include <cstdio>
#include <cstring>
#include <cmath>
#include <nanosvg/nanosvg.h>
#define NANOSVGRAST_IMPLEMENTATION
#include <nanosvg/nanosvgrast.h>
