// The kernel's scene-graph objects (world, lights, main camera), the clear colours, and the two
// functions that make and resize the main camera.
#pragma once
#include <cstdint>

#include "platform/runtime/guest_memory.h"
#include "sg/sg.h"

// A rectangle in guest memory.
struct KwlnRect {
  int32_t x;
  int32_t y;
  int32_t width;
  int32_t height;
};
static_assert(sizeof(KwlnRect) == 16);

// The default camera size and the spare rectangle (static rectangles in guest memory).
constexpr GuestAddress kKwlnDefaultCameraSize = 0x847E90;
constexpr GuestAddress kKwlnSpareRect = 0x847EA0;
constexpr int kKwlnWorldSlots = 2;

// Host pointers of the stored objects, null when none is stored.
void* kwlnGetWorld(int index);
void* kwlnGetAmbientLight();
void* kwlnGetDirectionalLight();
void* kwlnGetSecondaryLight();
void* kwlnGetMainCamera();

// The 4-byte {R, G, B, A} colours, usable as the engine's RGBA colour.
uint8_t* kwlnGetClearColor();
uint8_t* kwlnGetFieldBaseClearColor();
void kwlnSetClearColor(uint32_t r, uint32_t g, uint32_t b, uint32_t a);
void kwlnSetFieldBaseClearColor(uint32_t r, uint32_t g, uint32_t b, uint32_t a);

// A camera with a frame, a camera raster and (when withZRaster is not 0) a z-raster, or null
// with nothing left behind.
void* kwlnCameraCreate(int32_t width, int32_t height, int32_t withZRaster);
// New rasters of the rectangle's size (the current exclusive video mode's size in an exclusive
// mode; the camera raster's size without a rectangle) and a view window that follows their
// shape.
void kwlnCameraResizeView(void* camera, KwlnRect* rect, float viewWindow, float aspect);

// The engine calls of the camera functions; tests put a stand-in engine in their place.
struct KwlnCameraEngine {
  void* (*camera_create)();
  int (*camera_destroy)(void* camera);
  void* (*camera_set_view_window)(void* camera, const float* window);
  void* (*frame_create)();
  int (*frame_destroy)(void* frame);
  void* (*set_frame)(void* object, void* frame);
  void* (*release_frame)(void* object);
  void* (*raster_create)(int32_t width, int32_t height, int32_t depth, int32_t flags);
  int (*raster_destroy)(void* raster);
  int32_t (*current_video_mode)();
  SgVideoMode* (*video_mode_info)(SgVideoMode* out, int32_t mode);
};
// Replaces the engine calls (null: the scene-graph engine's own functions again).
void kwlnCameraUseEngine(const KwlnCameraEngine* engine);
