// Screenshots: what the screen shows, copied with BitBlt and written as a
// 24-bit BMP or an uncompressed PNG; and where the tests put them.
#include "uidriver.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>

#include "handles.h"

namespace uidriver {
namespace {

// How long a screenshot waits for windows to finish painting; a window that
// does not paint in that time is taken as it is.
constexpr Millis kPaintTimeout{2000};

// Serves as the EnumChildWindows callback and is also called directly for a single window. pending
// carries the address of a bool; the first visible window with an update region sets it and
// returns FALSE, which ends the enumeration. Without a RECT to fill, GetUpdateRect just tests
// whether there is something to paint.
BOOL CALLBACK note_pending_paint(HWND window, LPARAM pending) {
  if (::IsWindowVisible(window) && ::GetUpdateRect(window, nullptr, FALSE)) {
    *reinterpret_cast<bool*>(pending) = true;
    return FALSE;
  }
  return TRUE;
}

// Used as the EnumWindows callback and called directly for one window. A hidden window returns
// TRUE, so the enumeration goes on and its children are not looked at. EnumChildWindows reaches
// grandchildren by itself, so no recursion is needed.
BOOL CALLBACK note_pending_paint_tree(HWND window, LPARAM pending) {
  if (!::IsWindowVisible(window)) return TRUE;
  if (!note_pending_paint(window, pending)) return FALSE;
  ::EnumChildWindows(window, note_pending_paint, pending);
  return *reinterpret_cast<bool*>(pending) ? FALSE : TRUE;
}

// A window (or, without one, any visible top-level window) or one of its
// children still has an update region: the screen does not show it yet.
bool paint_pending(HWND window) {
  bool pending = false;
  if (window) {
    note_pending_paint_tree(window, reinterpret_cast<LPARAM>(&pending));
  } else {
    ::EnumWindows(note_pending_paint_tree, reinterpret_cast<LPARAM>(&pending));
  }
  return pending;
}

// bgra must hold exactly width * height * 4 bytes: both encoders compute row addresses from width
// and height and do not check the size.
struct Pixels {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> bgra;  // top-down rows, 4 bytes a pixel
};

// area is in screen coordinates with right and bottom exclusive, so left 10 and right 110 give a
// width of 100. An empty area or a failing GDI call returns nullopt.
std::optional<Pixels> capture(const RECT& area) {
  Pixels pixels;
  pixels.width = area.right - area.left;
  pixels.height = area.bottom - area.top;
  if (pixels.width <= 0 || pixels.height <= 0) return std::nullopt;

  detail::WindowDc screen(nullptr);
  if (!screen.get()) return std::nullopt;
  detail::UniqueMemDc memory(::CreateCompatibleDC(screen.get()));
  if (!memory) return std::nullopt;

  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = pixels.width;
  info.bmiHeader.biHeight = -pixels.height;  // top-down
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  detail::UniqueBitmap bitmap(::CreateDIBSection(screen.get(), &info, DIB_RGB_COLORS, &bits, nullptr, 0));
  if (!bitmap || !bits) return std::nullopt;
  {
    detail::Selection selected(memory.get(), bitmap.get());
    // The source origin can be negative when a monitor lies left of or above the primary one. GDI
    // may batch the copy, so it is flushed before the bits are read directly.
    if (!::BitBlt(memory.get(), 0, 0, pixels.width, pixels.height, screen.get(), area.left, area.top,
                  SRCCOPY)) {
      return std::nullopt;
    }
    ::GdiFlush();
  }
  const auto* begin = static_cast<const uint8_t*>(bits);
  pixels.bgra.assign(begin, begin + static_cast<size_t>(pixels.width) * pixels.height * 4);
  return pixels;
}

void put16le(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
void put32le(std::vector<uint8_t>& out, uint32_t v) {
  put16le(out, v & 0xFFFF);
  put16le(out, v >> 16);
}
void put32be(std::vector<uint8_t>& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

std::vector<uint8_t> encode_bmp(const Pixels& pixels) {
  // Rows are padded to a multiple of 4 bytes: a width of 5 gives (15 + 3) & ~3 = 16, a width of 4
  // gives 12 and no padding.
  const uint32_t stride = (static_cast<uint32_t>(pixels.width) * 3 + 3) & ~3u;
  const uint32_t image_size = stride * static_cast<uint32_t>(pixels.height);
  const uint32_t offset = 14 + 40;
  std::vector<uint8_t> out;
  out.reserve(offset + image_size);
  out.push_back('B');
  out.push_back('M');
  put32le(out, offset + image_size);
  put32le(out, 0);
  put32le(out, offset);
  put32le(out, 40);  // BITMAPINFOHEADER
  put32le(out, static_cast<uint32_t>(pixels.width));
  put32le(out, static_cast<uint32_t>(pixels.height));  // bottom-up
  put16le(out, 1);
  put16le(out, 24);
  put32le(out, BI_RGB);
  put32le(out, image_size);
  put32le(out, 2835);  // 72 dpi
  put32le(out, 2835);
  put32le(out, 0);
  put32le(out, 0);
  // A positive height in the header means that the last row comes first in the file, while bgra
  // starts with the top row.
  for (int y = pixels.height - 1; y >= 0; --y) {
    const uint8_t* row = pixels.bgra.data() + static_cast<size_t>(y) * pixels.width * 4;
    for (int x = 0; x < pixels.width; ++x) {
      out.insert(out.end(), row + x * 4, row + x * 4 + 3);
    }
    out.resize(out.size() + (stride - static_cast<uint32_t>(pixels.width) * 3), 0);
  }
  return out;
}

// Passing an earlier result as crc continues it over more data, since the inversion on entry
// undoes the one on return. The lookup table is built once, on the first call.
uint32_t crc32(const uint8_t* data, size_t size, uint32_t crc = 0) {
  static const auto table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t n = 0; n < 256; ++n) {
      uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  crc = ~crc;
  for (size_t i = 0; i < size; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

// The length counts the data alone, while the CRC covers type and data, hence start is taken after
// the length. Only the four letters of type are written, not its terminator. Empty data, as for
// IEND, gives length 0 and a CRC over the type.
void put_chunk(std::vector<uint8_t>& out, const char (&type)[5], const std::vector<uint8_t>& data) {
  put32be(out, static_cast<uint32_t>(data.size()));
  const size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  put32be(out, crc32(out.data() + start, out.size() - start));
}

// PNG, 8-bit RGB, no filtering, the image data in stored (uncompressed)
// deflate blocks: larger than a compressed file, but needs no zlib.
std::vector<uint8_t> encode_png(const Pixels& pixels) {
  std::vector<uint8_t> raw;
  raw.reserve(static_cast<size_t>(pixels.height) * (1 + static_cast<size_t>(pixels.width) * 3));
  for (int y = 0; y < pixels.height; ++y) {
    raw.push_back(0);  // filter type None
    const uint8_t* row = pixels.bgra.data() + static_cast<size_t>(y) * pixels.width * 4;
    for (int x = 0; x < pixels.width; ++x) {
      raw.push_back(row[x * 4 + 2]);
      raw.push_back(row[x * 4 + 1]);
      raw.push_back(row[x * 4 + 0]);
    }
  }

  std::vector<uint8_t> zlib{0x78, 0x01};
  // The length field of a stored block has 16 bits, which limits a block to 65535 bytes.
  constexpr size_t kBlock = 65535;
  size_t at = 0;
  // For 100000 raw bytes the loop writes a block of 65535 with the final mark 0 and one of 34465
  // with 1. Testing at the end makes sure that a final block is written in any case.
  do {
    const size_t size = std::min(kBlock, raw.size() - at);
    const bool last = at + size == raw.size();
    zlib.push_back(last ? 1 : 0);
    put16le(zlib, static_cast<uint32_t>(size));
    put16le(zlib, static_cast<uint32_t>(~size & 0xFFFF));
    zlib.insert(zlib.end(), raw.begin() + static_cast<std::ptrdiff_t>(at),
                raw.begin() + static_cast<std::ptrdiff_t>(at + size));
    at += size;
  } while (at < raw.size());
  // Adler-32 over the raw bytes, not over the block headers. Starting from a = 1 and b = 0, a
  // single 0 byte gives a = 1, b = 1 and the checksum 0x00010001.
  uint32_t a = 1, b = 0;
  for (uint8_t byte : raw) {
    a = (a + byte) % 65521;
    b = (b + a) % 65521;
  }
  put32be(zlib, (b << 16) | a);

  std::vector<uint8_t> out{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<uint8_t> header;
  put32be(header, static_cast<uint32_t>(pixels.width));
  put32be(header, static_cast<uint32_t>(pixels.height));
  header.insert(header.end(), {8, 2, 0, 0, 0});  // 8 bits, RGB, deflate, no filter, no interlace
  put_chunk(out, "IHDR", header);
  put_chunk(out, "IDAT", zlib);
  put_chunk(out, "IEND", {});
  return out;
}

bool write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
  detail::UniqueFile file(
      ::CreateFileW(widen(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return false;
  size_t at = 0;
  while (at < bytes.size()) {
    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size() - at, 1u << 24));
    DWORD written = 0;
    // Zero bytes written counts as failure, as the loop would otherwise not end; a short write
    // continues at the next byte.
    if (!::WriteFile(file.get(), bytes.data() + at, chunk, &written, nullptr) || written == 0) return false;
    at += written;
  }
  return true;
}

// Only text is folded, so suffix must be given in lower case: ".bmp" matches "A.BMP". The cast
// keeps bytes above 127 from reaching tolower as negative values.
bool ends_with_ci(std::string_view text, std::string_view suffix) {
  if (text.size() < suffix.size()) return false;
  return std::equal(suffix.begin(), suffix.end(), text.end() - static_cast<std::ptrdiff_t>(suffix.size()),
                    [](char x, char y) { return std::tolower(static_cast<unsigned char>(x)) == y; });
}

// Creates the folder and its missing parents; true when it exists afterwards.
bool make_dirs(const std::wstring& path) {
  // Starting at 1 skips a leading separator. For Z:\a\b the loop tries Z:, then Z:\a, and the full
  // path follows after it.
  for (size_t at = path.find_first_of(L"\\/", 1); at != std::wstring::npos; at = path.find_first_of(L"\\/", at + 1)) {
    ::CreateDirectoryW(path.substr(0, at).c_str(), nullptr);  // parents: most exist already
  }
  ::CreateDirectoryW(path.c_str(), nullptr);
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace

std::string shots_dir() {
  std::wstring dir;
  wchar_t buffer[MAX_PATH * 2] = {};
  const DWORD length = ::GetEnvironmentVariableW(L"DORVANE_SHOTS", buffer, MAX_PATH * 2);
  // When the buffer is too small the call returns the size it needs, so a length outside the range
  // falls back to the temp folder, just like a missing variable.
  if (length > 0 && length < MAX_PATH * 2) {
    dir.assign(buffer, length);
    if (dir.front() == L'/') dir = L"Z:" + dir;  // a Unix path, seen through Wine's Z: drive
    std::replace(dir.begin(), dir.end(), L'/', L'\\');
  } else {
    const DWORD temp = ::GetTempPathW(MAX_PATH * 2, buffer);
    dir.assign(buffer, temp > 0 && temp < MAX_PATH * 2 ? temp : 0);
    if (dir.empty()) dir = L".";
    if (dir.back() != L'\\') dir += L'\\';
    dir += L"dorvane-shots";
  }
  while (dir.size() > 3 && dir.back() == L'\\') dir.pop_back();
  // The result is not checked: the path is returned even if the folder cannot be made, and the
  // failure then shows in write_file.
  make_dirs(dir);
  return narrow(dir);
}

std::string shot_path(std::string_view name) {
  std::string file(name);
  for (char& c : file) {
    if (static_cast<unsigned char>(c) < 32 || std::strchr("<>:\"/\\|?*", c)) c = '_';
  }
  if (file.empty()) file = "shot";
  if (file.find('.') == std::string::npos) file += ".png";
  std::string dir = shots_dir();
  if (!dir.empty() && dir.back() != '\\') dir += '\\';
  return dir + file;
}

// Copies from the screen, so whatever covers the window is in the picture too. The path's ending
// chooses the format: .bmp, in upper or lower case, gives a BMP, anything else a PNG.
bool save_screenshot(const std::string& path, HWND window) {
  const RECT screen{::GetSystemMetrics(SM_XVIRTUALSCREEN), ::GetSystemMetrics(SM_YVIRTUALSCREEN),
                    ::GetSystemMetrics(SM_XVIRTUALSCREEN) + ::GetSystemMetrics(SM_CXVIRTUALSCREEN),
                    ::GetSystemMetrics(SM_YVIRTUALSCREEN) + ::GetSystemMetrics(SM_CYVIRTUALSCREEN)};
  RECT area = screen;
  if (window) {
    if (!is_window(window)) return false;
    const RECT rect = window_rect(window);
    // Parts outside the desktop are cut off; a window wholly outside it leaves nothing to copy and
    // fails.
    if (!::IntersectRect(&area, &rect, &screen)) return false;
  }
  // A window that was just shown or changed is black or stale on the screen
  // until it has painted.
  wait_painted(window, kPaintTimeout);
  const auto pixels = capture(area);
  if (!pixels) return false;
  return write_file(path, ends_with_ci(path, ".bmp") ? encode_bmp(*pixels) : encode_png(*pixels));
}

// A null window means any visible top-level window. wait_until dispatches this thread's messages
// between the checks, so windows owned by the test can paint meanwhile.
bool wait_painted(HWND window, Millis timeout) {
  return wait_until([&] { return !paint_pending(window); }, timeout);
}

}  // namespace uidriver
