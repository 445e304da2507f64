// Debug print: a 53 x 40 grid of 12-pixel characters, free-placed texts with colour and depth, and
// a short log of formatted lines. The grid and the texts live one frame: the late draw task draws
// them (`H_Dbprt_Main`) and then clears them (`H_Dbprt_Flush`). Formats are those of the game
// library's vsprintf (host pointers for %s).
#pragma once
#include <cstdint>

constexpr int kDbprtColumns = 53;
constexpr int kDbprtRows = 40;
constexpr int kDbprtLogLines = 15;
constexpr int kDbprtLineBytes = 256;

void H_Dbprt_Init();  // loads the font, clears the grid and the text list
void H_Dbprt_Flush();
void H_Dbprt_Main();
void H_Dbprt_DrawText3D();
void H_Dbprt_DrawLog();

// Prints into the grid at a cell (column, row); text beyond the right or bottom edge is dropped.
void H_Dbprt_FmtAt(float column, float row, const char* format, ...);
// Free-placed texts at a screen position; colour bytes red, green, blue, alpha in memory order.
void H_Dbprt_Fmt3D(float x, float y, const char* format, ...);
void H_Dbprt_FmtCol3D(float x, float y, uint32_t colour, const char* format, ...);
void H_Dbprt_FmtZOff3D(float x, float y, float depth_offset, uint32_t colour, const char* format, ...);
// Adds a line to the log (15 lines, the oldest dropped first).
void H_Dbprt_FmtLog(const char* format, ...);
// The engine's screen z of a view depth between the main camera's near and far planes.
float H_Dbprt_CalculateScreenZ(float z);

// Read access for diagnostics and tests.
const char* H_Dbprt_GridCell(int column, int row);  // the cell's byte, or null outside the grid
int H_Dbprt_LogCount();
const char* H_Dbprt_LogLine(int index);             // line index (0 the oldest), or null
// The free-placed text of that index in queue order (its position and colour word into the
// outputs that are not null), or null past the last.
const char* H_Dbprt_Text3D(int index, float* x, float* y, uint32_t* colour);
