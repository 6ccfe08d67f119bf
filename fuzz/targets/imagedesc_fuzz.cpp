// imagedesc_fuzz.cpp - image descriptions with a modifier at the scales a window can have, the
// variant and SVG names they lead to, and where they land in a control.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "fuzzinput.h"
#include "imagedescription.h"

using namespace VelUI;

// No window manager, then the percentages of the usual DPI settings.
static const int kPercents[] = {kNoDpiManager, 100, 125, 150, 175, 200, 225, 250, 300, 350, 400, 500};

static int take_int(FuzzInput& in) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v = v << 8 | in.Byte();
  int result;
  std::memcpy(&result, &v, sizeof result);
  return result;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput in(data, size);
  const int percent = kPercents[in.Byte() % (sizeof kPercents / sizeof kPercents[0])];
  const uint8_t existing = in.Byte();
  UiRect item;
  item.left = take_int(in);
  item.top = take_int(in);
  item.right = take_int(in);
  item.bottom = take_int(in);
  const UiString text = Utf16FromBytes<UiChar>(in.Piece('\n'));
  const UiString modifier = Utf16FromBytes<UiChar>(in.Rest());
  // Which candidate files exist is up to the input too.
  const ImageExistsFn exists = [existing](const UiString& name) { return (name.size() + existing) % 3 == 0; };
  const ImageDrawInfo info = ParseImageDescription(text, modifier, percent, existing % 5 ? exists : ImageExistsFn());
  ComputeImageDestination(item, info.dest);
  ImageVariantName(info.imageName, percent);
  IsSvgName(text);
  return 0;
}
