// The request counter's take and cancel nodes and the request list they share.
#pragma once
#include <cstdint>

#include "platform/runtime/guest_memory.h"

// Node work of both nodes.
struct FclShopRequestWork {
  int32_t result;  // never written: the nodes' result is 0
  uint8_t flags;   // bit 0 the player left the list, bit 1 suspended
  uint8_t pad[3];
  int32_t state;
  GuestAddress list;
  GuestAddress confirmed;
};
static_assert(sizeof(FclShopRequestWork) == 20);

// The list's 12-byte user area.
struct FclShopRequestListExtra {
  uint8_t flags;  // bit 0 row plate pass, bit 1 cancel list
  uint8_t pad[7];
  GuestAddress panels;
};
static_assert(sizeof(FclShopRequestListExtra) == 12);
constexpr uint8_t kFclRequestPlatePass = 0x01, kFclRequestCancelList = 0x02;

// One row's 12-byte payload.
struct FclShopRequestRow {
  uint8_t flags;  // 0x10 state computed (not open)
  uint8_t marks;  // 0x01 new
  uint8_t pad[2];
  int16_t request;
  int16_t state;  // 0 open, 1 taken, 2 not available, 3 done
  GuestAddress panels;
};
static_assert(sizeof(FclShopRequestRow) == 12);
constexpr uint8_t kFclRequestRowComputed = 0x10, kFclRequestRowNew = 0x01;

FclShopRequestListExtra* fclShopRequestListExtraOf(GuestAddress list);
FclShopRequestRow* fclShopRequestRowOf(GuestAddress item);

int32_t fclShopQuestNodeInit(void* sequence, void* node);
int32_t fclShopQuestCancelNodeInit(void* sequence, void* node);
int32_t fclShopQuestNodeDestroy(void* sequence, void* node);
int32_t fclShopQuestCancelNodeDestroy(void* sequence, void* node);
void* fclShopQuestNodeUpdate(void* sequence, void* node);
void* fclShopQuestCancelNodeUpdate(void* sequence, void* node);
int32_t fclShopQuestNodeDraw(void* sequence, void* node);
int32_t fclShopQuestCancelNodeDraw(void* sequence, void* node);

GuestAddress fclShopCreateRequestList(int32_t ignored, int32_t mode);
void fclShopFillRequestRows(GuestAddress list);
int32_t fclShopRefreshRequestRow(int32_t ignored, GuestAddress item);
int32_t fclShopUpdateRequestList(GuestAddress list);
void fclShopRequestListDestroy(GuestAddress list);
int32_t fclShopDestroyRequestRow(int32_t list, void* item);
void fclShopSortRequestList(GuestAddress list);
// Two item handles: the addresses of the words that hold the items.
int32_t fclShopCompareRequestRows(const GuestAddress* first, const GuestAddress* second);

// Panels and drawing.
GuestAddress fclShopStartRequestListPanel(GuestAddress list, int32_t kind, int32_t variant);
int32_t fclShopDrawRequestList(int32_t x, int32_t y, int32_t alpha, void* list);
int32_t fclShopDrawRequestItem(int32_t x, int32_t y, int32_t alpha, void* list, void* item);
// The draw context is the row menus' (x, y, alpha, flags bit 0 current row, list, item).
int32_t fclShopDrawRequestPanel(void* ignored, void* panel, void* context);
void fclShopDrawRequestRowText(int32_t x, int32_t y, int32_t alpha, GuestAddress panel, int32_t ignored,
                               GuestAddress item, int32_t current);
void fclShopDrawRequestDetail(int32_t x, int32_t y, int32_t alpha, GuestAddress list);
