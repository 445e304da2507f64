// Debug print: developer text over the game. A 53 x 40 grid of 12-pixel cells and a list of
// free-placed texts, both drawn by the late draw task and cleared after it, and a log of the
// last 15 formatted lines that nothing draws. The glyphs come from "font/size12/f11_001.tmx".
#include "Kernel/h_dbprt.h"

#include <cstdarg>
#include <cstddef>
#include <cstring>

#include "Kernel/accessors.h"
#include "Kernel/h_cdvd.h"
#include "Kernel/main.h"
#include "platform/guestlib/printf.h"
#include "platform/runtime/bindings.h"
#include "platform/runtime/ee_float.h"
#include "sg/sg.h"

namespace {

// Collects formatted text during a frame and draws it as textured character quads. H_Dbprt_Init
// must run first: it loads the font raster and fills the grid with spaces. H_Dbprt_FmtAt then
// writes into the grid, while the 3D variants append to a linked list through add_text.
// H_Dbprt_Main draws the grid and then the list, both by way of draw_char, and H_Dbprt_Flush
// empties both so that the next frame starts blank. The log is separate and is touched by neither
// drawing nor flushing.
constexpr const char* kFontFile = "font/size12/f11_001.tmx";
constexpr uint32_t kAllocHint = 0x40000;
constexpr uint32_t kTextureState = 1;
// Camera planes.
constexpr uint32_t kCameraNear = kSgCameraNearClip;
constexpr uint32_t kCameraFar = kSgCameraFarClip;
// Image size words.
constexpr uint32_t kImageWidth = 4;
constexpr uint32_t kImageHeight = 8;
constexpr int32_t kFontRasterDepth = 4;
constexpr int32_t kFontRasterFlags = 0x4504;

constexpr float kCell = 12.0f;
constexpr float kCellLast = 11.0f;       // a quad spans x .. x + 11
constexpr float kGlyphSpan = 0.046875f;  // 12 / 256 of the texture
constexpr uint32_t kWhite = 0xFFFFFFFFu;

// A free-placed text (280 bytes of engine memory).
struct DbprtText {
  GuestAddress next;
  float x;
  float y;
  float view_depth;  // always 0: every text is placed in screen space
  char text[256];
  float depth_offset;  // subtracted from the near screen z
  uint8_t colour[4];   // red, green, blue, alpha
};
static_assert(sizeof(DbprtText) == 280 && offsetof(DbprtText, text) == 16 &&
              offsetof(DbprtText, depth_offset) == 272 && offsetof(DbprtText, colour) == 276);

GuestAddress sFontImage;
GuestAddress sFontRaster;
char sGrid[kDbprtRows][kDbprtColumns];
GuestAddress sText3DList;
// Both the number of lines held and the index of the next free one; it stays at kDbprtLogLines
// once the log is full.
uint8_t sLogLine;
char sLogs[kDbprtLogLines][kDbprtLineBytes];
// The guest block of the quad handed to the engine. Mended: a host static array, which the
// renderer's 2D draw refused.
GuestAddress sQuadBlock;

// Reads one float at a byte offset in the main camera; without a camera the plane counts as 0.
float camera_plane(uint32_t offset) {
  const uint8_t* camera = static_cast<const uint8_t*>(kwlnGetMainCamera());
  if (!camera) return 0.0f;
  float f;
  std::memcpy(&f, camera + offset, 4);
  return f;
}

// A space marks an empty cell, which H_Dbprt_Main skips. Zero bytes would not do, as they would be
// drawn as glyphs.
void clear_grid() { std::memset(sGrid, ' ', sizeof sGrid); }

// Formats into a zeroed 256-byte buffer; longer texts are cut to 255 characters.
void format_line(char* out, const char* format, va_list ap) {
  std::memset(out, 0, kDbprtLineBytes);
  qzpc_ee_vsnprintf(out, kDbprtLineBytes, format, 0, ap);
}

// Glyph cell of a character byte: column c AND 15, row (c >> 4) - 2 modulo 16.
void glyph(uint8_t c, int* column, int* row) {
  *column = c & 15;
  *row = ((c >> 4) + 14) & 15;
}

// One character quad at (x, y) through the engine's 2D primitive function; nothing while the
// engine has not installed it.
void draw_char(float x, float y, float screen_z, uint8_t c, const uint8_t colour[4]) {
  if (!qz_guest_read32(kwln::kSgIm2DRenderPrimitiveWord)) return;
  int column, row;
  // For 'A' (0x41) the cell is column 1, row 2, so u runs from 0.0625 to 0.109375 and v from 0.125
  // to 0.171875.
  glyph(c, &column, &row);
  const float u0 = qzpc_ee_div(static_cast<float>(column), 16.0f);
  const float v0 = qzpc_ee_div(static_cast<float>(row), 16.0f);
  const float u1 = qzpc_ee_add(u0, kGlyphSpan);
  const float v1 = qzpc_ee_add(v0, kGlyphSpan);
  const float x1 = qzpc_ee_add(x, kCellLast);
  const float y1 = qzpc_ee_add(y, kCellLast);
  const float rz = qzpc_ee_div(1.0f, camera_plane(kCameraNear));
  const float corners[4][4] = {{x, y, u0, v0}, {x1, y, u1, v0}, {x, y1, u0, v1}, {x1, y1, u1, v1}};
  // All characters share this one block, so each quad is filled and submitted before the next one
  // overwrites it.
  SgIm2DVertex* quad = kwln::im2d_vertex_block(&sQuadBlock, 4);
  if (!quad) return;
  for (int i = 0; i < 4; ++i) {
    SgIm2DVertex& v = quad[i];
    v = {};
    v.x = corners[i][0];
    v.y = corners[i][1];
    v.z = screen_z;
    v.u = corners[i][2];
    v.v = corners[i][3];
    v.recipZ = rz;
    v.r = colour[0];
    v.g = colour[1];
    v.b = colour[2];
    v.a = colour[3];
  }
  kwln::im2d_render_primitive(kSgPrimTriStrip, quad, 4);
}

// Called by both drawing functions, so H_Dbprt_DrawText3D also has its font when it is run on its
// own.
void use_font() {
  kwlnPushCommonRenderStates();
  kwln::set_render_state(kTextureState, sFontRaster);
}

// Adds at the tail, which keeps the texts in the order they were printed, for drawing and for the
// index of H_Dbprt_Text3D. The walk relies on the zero next that sg_calloc leaves in a new text.
void append_text(DbprtText* text) {
  if (!sText3DList) {
    sText3DList = qz_h2g(text);
    return;
  }
  DbprtText* last = qz_guest_ptr<DbprtText>(sText3DList);
  while (last->next) last = qz_guest_ptr<DbprtText>(last->next);
  last->next = qz_h2g(text);
}

void add_text(float x, float y, float depth_offset, uint32_t colour, const char* format, va_list ap) {
  auto* t = static_cast<DbprtText*>(kwln::sg_calloc(1, sizeof(DbprtText), kAllocHint));
  // Without memory the text is dropped silently.
  if (!t) return;
  format_line(t->text, format, ap);
  t->x = x;
  t->y = y;
  t->view_depth = 0.0f;
  t->depth_offset = depth_offset;
  // Bytes are taken in memory order: on a little-endian machine 0xFF0000FF gives red 255, green 0,
  // blue 0, alpha 255.
  std::memcpy(t->colour, &colour, 4);
  append_text(t);
}

}  // namespace

void H_Dbprt_Init() {
  HCdvdRequest* request = H_Cdvd_Request(kFontFile, 0);
  H_Cdvd_ReadSync(request);
  // The image is read while the request is still held, since releasing it lets the pump free the
  // file's buffer. A null request passes through both the read and the release without effect.
  void* image = qzsg_SgImageRead(kFontFile);
  sFontImage = image ? qz_h2g(image) : 0;
  H_Cdvd_Destroy(request);
  if (image) {
    const uint8_t* words = static_cast<const uint8_t*>(image);
    int32_t width, height;
    std::memcpy(&width, words + kImageWidth, 4);
    std::memcpy(&height, words + kImageHeight, 4);
    void* raster = qzsg_SgRasterCreate(width, height, kFontRasterDepth, kFontRasterFlags);
    sFontRaster = raster ? qz_h2g(raster) : 0;
    if (raster) qzsg_SgRasterSetFromImage(raster, image);
    // The image goes whether or not a raster could be made, and sFontImage is zeroed so that no
    // address of it remains.
    qzsg_SgImageDestroy(image);
    sFontImage = 0;
  }
  H_Cdvd_Noop();
  clear_grid();
  // Only the head is reset and no text is freed, so the list is expected to be empty here.
  sText3DList = 0;
}
QZ_NATIVE(0x1042E0, H_Dbprt_Init, "v");

void H_Dbprt_Flush() {
  clear_grid();
  GuestAddress t = sText3DList;
  while (t) {
    DbprtText* text = qz_guest_ptr<DbprtText>(t);
    // The link is read before the text that holds it is freed.
    t = text->next;
    kwln::sg_free(text);
  }
  sText3DList = 0;
}
QZ_NATIVE(0x1043B0, H_Dbprt_Flush, "v");

void H_Dbprt_Main() {
  kwln::set_render_states({{6, 1}, {7, 2}, {8, 1}, {9, 1}, {12, 1}});
  use_font();
  const float z = kwln::near_screen_z();
  const uint8_t white[4] = {255, 255, 255, 255};
  for (int row = 0; row < kDbprtRows; ++row)
    for (int column = 0; column < kDbprtColumns; ++column) {
      // The cell at column 3, row 2 is drawn at x 36, y 24.
      const uint8_t c = static_cast<uint8_t>(sGrid[row][column]);
      if (c != ' ') draw_char(kCell * static_cast<float>(column), kCell * static_cast<float>(row), z, c, white);
    }
  H_Dbprt_DrawText3D();
}
QZ_NATIVE(0x104420, H_Dbprt_Main, "v");

void H_Dbprt_DrawText3D() {
  use_font();
  const float near_z = kwln::near_screen_z();
  for (GuestAddress t = sText3DList; t;) {
    const DbprtText* text = qz_guest_ptr<DbprtText>(t);
    const float z = qzpc_ee_sub(near_z, text->depth_offset);
    // The position comes from the character index, so a skipped space still takes up 12 pixels. A
    // newline has no special meaning here, unlike in H_Dbprt_FmtAt, and is drawn as a glyph.
    for (int i = 0; i < kDbprtLineBytes && text->text[i]; ++i) {
      const uint8_t c = static_cast<uint8_t>(text->text[i]);
      if (c == ' ') continue;
      draw_char(qzpc_ee_add(text->x, kCell * static_cast<float>(i)), text->y, z, c, text->colour);
    }
    t = text->next;
  }
}
QZ_NATIVE(0x104710, H_Dbprt_DrawText3D, "v");

void H_Dbprt_DrawLog() { kwlnGetMainCamera(); }
QZ_NATIVE(0x1053F0, H_Dbprt_DrawLog, "v");

void H_Dbprt_FmtAt(float column, float row, const char* format, ...) {
  char buffer[kDbprtLineBytes];
  va_list ap;
  va_start(ap, format);
  format_line(buffer, format, ap);
  va_end(ap);
  // Cells outside the grid (also negative ones) are ignored.
  if (!(column >= 0.0f && column < static_cast<float>(kDbprtColumns) && row >= 0.0f &&
        row < static_cast<float>(kDbprtRows)))
    return;
  // Fractions are cut off, so column 3.7 starts in cell 3. A newline returns to this column:
  // "ab\ncd" at column 5, row 2 puts "ab" in row 2 and "cd" in row 3, both from column 5.
  const int start = static_cast<int>(column);
  int x = start, y = static_cast<int>(row);
  for (int i = 0; i < kDbprtLineBytes; ++i) {
    const char c = buffer[i];
    if (c == 0) break;
    if (c == '\n') {
      ++y;
      x = start;
    } else {
      sGrid[y][x++] = c;
    }
    // Checked after each step, so the next write stays inside the grid. Reaching the right edge
    // ends the whole text without wrapping: "abc\nd" from column 51 keeps just "ab", and the
    // second line is lost too.
    if (x >= kDbprtColumns || y >= kDbprtRows) break;
  }
}
QZ_NATIVE(0x104D10, H_Dbprt_FmtAt, "vxxp");

// White text at the near screen z, as its depth offset is 0.
void H_Dbprt_Fmt3D(float x, float y, const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  add_text(x, y, 0.0f, kWhite, format, ap);
  va_end(ap);
}
QZ_NATIVE(0x104FD0, H_Dbprt_Fmt3D, "vxxp");

void H_Dbprt_FmtCol3D(float x, float y, uint32_t colour, const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  add_text(x, y, 0.0f, colour, format, ap);
  va_end(ap);
}
QZ_NATIVE(0x104EB0, H_Dbprt_FmtCol3D, "vxxip");

void H_Dbprt_FmtZOff3D(float x, float y, float depth_offset, uint32_t colour, const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  add_text(x, y, depth_offset, colour, format, ap);
  va_end(ap);
}
QZ_NATIVE(0x1050E0, H_Dbprt_FmtZOff3D, "vxxxip");

void H_Dbprt_FmtLog(const char* format, ...) {
  char buffer[kDbprtLineBytes];
  va_list ap;
  va_start(ap, format);
  // Formatting into a local buffer first means that an argument pointing into the log is read
  // before the lines move.
  format_line(buffer, format, ap);
  va_end(ap);
  if (sLogLine >= kDbprtLogLines) {
    std::memmove(sLogs[0], sLogs[1], sizeof sLogs[0] * (kDbprtLogLines - 1));
    sLogLine = kDbprtLogLines - 1;
  }
  std::memcpy(sLogs[sLogLine++], buffer, kDbprtLineBytes);
}
QZ_NATIVE(0x1052B0, H_Dbprt_FmtLog, "vp");

// Maps a view depth to screen z in proportion to 1/z: the near plane gives zn and the far plane
// zf. With n 1, f 4 and z 2 the result lies a third of the way from zf to zn.
float H_Dbprt_CalculateScreenZ(float z) {
  const float n = camera_plane(kCameraNear);
  const float f = camera_plane(kCameraFar);
  const float zn = kwln::near_screen_z();
  const float zf = kwln::far_screen_z();
  const float scaled = qzpc_ee_div(n, z) * qzpc_ee_sub(z, f) * qzpc_ee_sub(zn, zf);
  return qzpc_ee_add(zf, qzpc_ee_div(scaled, qzpc_ee_sub(n, f)));
}
QZ_NATIVE(0x105210, H_Dbprt_CalculateScreenZ, "xx");

// Points into the live grid, where rows follow each other with no terminating zero, so the result
// is one cell and not a string.
const char* H_Dbprt_GridCell(int column, int row) {
  if (column < 0 || column >= kDbprtColumns || row < 0 || row >= kDbprtRows) return nullptr;
  return &sGrid[row][column];
}
int H_Dbprt_LogCount() { return sLogLine; }
// Index 0 is the oldest line; once the log is full, the same index shows a newer line after each
// H_Dbprt_FmtLog.
const char* H_Dbprt_LogLine(int index) { return index >= 0 && index < sLogLine ? sLogs[index] : nullptr; }
const char* H_Dbprt_Text3D(int index, float* x, float* y, uint32_t* colour) {
  GuestAddress t = sText3DList;
  for (int i = 0; t && i < index; ++i) t = qz_guest_ptr<DbprtText>(t)->next;
  // A negative index skips the walk and is rejected here. The outputs are then left untouched, and
  // otherwise each may be null; the returned text lives until H_Dbprt_Flush.
  if (!t || index < 0) return nullptr;
  const DbprtText* text = qz_guest_ptr<DbprtText>(t);
  if (x) *x = text->x;
  if (y) *y = text->y;
  if (colour) std::memcpy(colour, text->colour, 4);
  return text->text;
}
