// What the ending staff roll calls outside itself: the kernel's fade, movie and clear colour, the
// data store's flag and scenario mode, the file service, the fonts and text lists and the console
// output. Tests put recording stand-ins in their place.
#pragma once
#include <cstdint>

#include "Kernel/process.h"
#include "platform/runtime/guest_memory.h"

struct HCdvdRequest;
struct KwlnTask;

struct EdCalls {
  int32_t (*fade_in)();                                    // H_Fade_FadeIn
  int32_t (*fade_out)();                                   // H_Fade_FadeOut
  int32_t (*fade_out_done)();                              // H_Fade_IsFadeOutDone
  KwlnTask* (*movie)(KwlnTask* parent, int32_t movie);     // func_0010bce0
  void (*clear_color)(uint32_t r, uint32_t g, uint32_t b, uint32_t a);  // kwlnSetClearColor
  int32_t (*flag)(int32_t flag);                           // datGetFlag
  uint32_t (*scenario)();                                  // datGetScenarioMode
  HCdvdRequest* (*request)(const char* path, int32_t mode);  // H_Cdvd_Request
  int32_t (*is_loaded)(HCdvdRequest* request);             // H_Cdvd_IsFileLoaded
  void* (*archive_get_file)(HCdvdRequest* request, int32_t index, uint32_t* size);  // H_Cdvd_ArchiveGetFile
  int32_t (*destroy_request)(HCdvdRequest* request);       // H_Cdvd_Destroy
  GuestAddress (*font_load)(uint8_t slot, GuestAddress image, GuestAddress buffer, uint32_t size);  // frFontSlotLoad
  int32_t (*font_free)(int32_t slot);                      // frFontSlotFree
  uint16_t (*font_set_flags)(uint16_t bits);               // frFontSetFlagBits
  uint16_t (*font_clear_flags)(uint16_t bits);             // frFontClearFlagBits
  GuestAddress (*text_create)(GuestAddress text, uint8_t slot, uint8_t palette, uint8_t effect,
                              GuestAddress list);          // frFontCreateTextList
  int32_t (*text_width)(GuestAddress list);                // frFontNodeWidth
  void (*text_position)(GuestAddress list, int32_t x, int32_t y);  // frFontSetLinePosition
  void (*text_depth)(GuestAddress list, float depth);      // frFontSetListDepth
  void (*text_color)(GuestAddress list, uint32_t colour);  // frFontSetListColor
  int32_t (*text_draw)(GuestAddress list, int32_t mode);   // frFontDrawListEx
  GuestAddress (*text_release)(GuestAddress list);         // frFontListReleaseWhenFaded
  void (*print)(const char* line);                         // the console output
};

const EdCalls& edCalls();
void edUseCalls(const EdCalls* calls);  // null: the program's own

// The part bound in a module word; reports through the assertion hook when none is bound.
template <class T>
T* edBoundPart(GuestAddress word, const char* source, int line) {
  if (!word) {
    Q_Assert(source, line);
    return nullptr;
  }
  return qz_guest_ptr<T>(word);
}
