// What the Semblan evolution scene borrows of the card game: the card textures' requests and
// loader, the card game's resources and ground, and the card model's panels (those of the card game not
// built yet are trap bodies in this folder's pending.cpp).
#pragma once
#include <cstdint>

#include "Main/Social/gc_res.h"  // the card textures

struct PscModel;

// Card-game resources and ground.
void sflResLoadGroundRasters(const void* image);
void sflResUpdate();
void sflResShutdown();
void sflGroundUpdate();
void sflGroundDraw();
void sflGroundShutdown();
void sflGround0023d240();                 // resets the ground's particles
// Card panels.
void sflDataSetupLayoutPanel(PscModel* card);
void sflDataSetupFramePanel(PscModel* card);
void func_0020c590(PscModel* card, int32_t value);
void func_0020c5f0(PscModel* card, int32_t suit, int32_t rank);
void func_0020ac90(PscModel* card);       // the per-frame face animation
void func_0020ac80(PscModel* card);       // empty hook
void pscModelDraw(PscModel* card);
void pscPanelSetColor(PscModel* card, const uint8_t* rgba);
