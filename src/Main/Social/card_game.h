// Post-battle card game: the card mesh set-up, the modules the shuffle root drives, and those of
// them not built yet.
#pragma once
#include <cstdint>

#include "Main/Social/sfl_camera.h"
#include "Main/Social/sfl_count.h"
#include "Main/Social/sfl_panel.h"
#include "Main/Social/sfl_script.h"

int func_0020c8d0();

// Binds a card-texture work block as the card textures' current block and clears it.
void gcResInit(void* work);
// Binds a card-game ground block (its index list filled) as the ground's current block.
void sflGroundInit(void* work);

// ---- Card game modules that the shuffle root drives (trap bodies in this folder's pending.cpp
// until each is built) ----
// Info panel: the flag cleared at a pick.
void sflPanel0023f430();
// Reward.
void brRewardInit(void* work);
void brRewardShutdown();
void brRewardUpdate();
void brRewardDraw();
void brRewardStart();
int32_t brRewardIsActive();
int32_t brRewardRegisterEntry(const int32_t* card);  // the card's kind, suit or id, and value words
void sflResult001f9630();                             // empties the suit list
int32_t brRewardHasEntry(const int32_t* card);          // a Semblan card of that id is registered
int32_t brRewardCupCardIsUseful(int32_t value);
void sflResult001f9770(uint16_t* ids, int32_t* count);  // the Semblans released in the selection
// Semblan selection, its overlay, the Semblan preview.
void sflPselInit(void* work);
void sflPselShutdown();
void sflPselUpdate();
void sflPselDraw();
void sflPselOverlayInit(void* work);
void sflPselOverlayShutdown();
void sflSemblanInit(void* work);
void sflSemblanShutdown();
void sflSemblanUpdate();
// Card modes.
void sflCardUpdate();
void sflCard00259250();          // lay-out fade-in
int32_t sflCard002592c0();       // lay-out fade-in runs
int32_t sflCardIsBusy();
void sflCard00258a50();          // skips the shuffle
int32_t sflCard00258af0();       // the skip runs
void sflCardStartSelection();
void sflCardStopSelection();
void sflCard00258490();          // locks the selection
void sflCard002580e0();          // reveals the picked card
void sflCard00258090();          // quiet reveal before the last-selection offer
void sflCardStartShuffleSpin();
int32_t sflCard002595c0();       // the final spin runs
void sflCard00259310();          // return fade-out
int32_t sflCard00259380();       // the return fade-out runs
// Ground bursts.
void func_0023ca10();            // burst A
void func_0023cda0();            // burst B
// Card actions and shuffles.
void sflCardQueueNodePair(int32_t first, int32_t second);
void sflCardQueueNodeRange(int32_t first, int32_t count);
void sflCardRemoveNodeAt(int32_t pile);
int32_t sflCardHasPendingNode();
void sflCardApplyActions();
void sflCard002584e0(int32_t frames);  // the motion duration of the following card motions
void sflCardShuffleNodes();
int32_t sflCardIsShuffleActive();
void sflCardPrepareNodes();            // every card turns face down
