// What the Semblan evolution scene borrows of the card game: the card textures' requests and
// loader, the card game's resources and ground, and the card model's panels (trap bodies in this
// folder's pending.cpp until the card game is built).
#pragma once
#include <cstdint>

struct PscModel;

// Card textures.
void gcResRequestSemblanCardTexture(int32_t semblanId);
void gcResRequestSuitCardTexture(int32_t suit, int32_t rank);
int32_t gcResHasPendingRequests();
void gcResUpdate();
void func_0021a1b0();                     // releases every card raster and request
void func_0021b4a0(const void* image);    // installs a loaded card texture image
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
void func_0020ac90(PscModel* card);       // builds the panel mesh
void func_0020ac80(PscModel* card);       // the panel's release
void pscModelDraw(PscModel* card);
void pscPanelSetColor(PscModel* card, const uint8_t* rgba);
