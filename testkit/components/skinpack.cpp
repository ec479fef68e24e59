// skinpack: packs a skin ini into a compressed ".skn" skin file.
//   skinpack <skin.ini> <skin.skn>
// Refuses an ini that is not a skin, so a packed file always loads.
#include <cstdio>
#include <fstream>
#include <string>

#include "skin.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: skinpack <skin.ini> <skin.skn>\n");
    return 2;
  }
  const std::optional<std::string> text = dorvane::ReadSkinFile(argv[1]);
  if (!text) {
    std::fprintf(stderr, "skinpack: cannot read %s\n", argv[1]);
    return 1;
  }
  std::string error;
  if (!dorvane::ParseSkinIni(*text, &error)) {
    std::fprintf(stderr, "skinpack: %s is not a skin: %s\n", argv[1], error.c_str());
    return 1;
  }
  const std::string packed = dorvane::CompressSkinText(*text);
  std::ofstream out(argv[2], std::ios::binary);
  out.write(packed.data(), static_cast<std::streamsize>(packed.size()));
  if (packed.empty() || !out.flush()) {
    std::fprintf(stderr, "skinpack: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
