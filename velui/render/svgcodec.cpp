// svgcodec.cpp - the one translation unit that compiles nanosvg, its parser and its rasterizer.
// Both convert floats to int without a range check: an arc of enormous radius gives a NaN segment
// count, a near-horizontal edge (a stroke join can make one from small coordinates) a slope beyond
// the int range, and stepping such an edge from scanline to scanline then overflows. The x86 and
// x64 conversions yield INT_MIN for these (an arc of no segments, an edge far outside the row),
// this unit is built to wrap on overflow (-fwrapv), and the scanline fill clips every span to the
// row: at most a stray span, never memory. The sanitizer builds leave those two checks out here.
#define SDLCALL
#include <cstdio>
#include <cstring>
#include <cmath>
#define NANOSVG_IMPLEMENTATION
#include <nanosvg/nanosvg.h>
#define NANOSVGRAST_IMPLEMENTATION
#include <nanosvg/nanosvgrast.h>
