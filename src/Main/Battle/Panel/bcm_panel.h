// The command panel: the picture of the battle command menu, driven by the menu's logic.
#pragma once
#include <cstdint>

void bcmPanelInit(void* work);
void bcmPanelDestroy();
void func_0021f150(int32_t command);  // open the root with that command under the cursor
void func_0021f3c0();                 // close the root
void bcmPanelMoveCursorDown(int32_t command);
void bcmPanelMoveCursorUp(int32_t command);
void bcmPanel00222870();  // cursor back to the first command
int32_t bcmPanelIsTransitioning();
void bcmPanelDraw();
void func_00221b60();  // submit pass
void FUN_0022C0A0();   // hide the confirmed entry
void FUN_0022C1D0();   //   (the same)
