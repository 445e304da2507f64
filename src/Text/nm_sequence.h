// Sequences: an NmList context whose nodes are small state machines run in priority order every
// frame, through a waiting list (start delay), the active list and a finishing list (end delay).
#pragma once
#include <cstdint>

#include "platform/runtime/guest_memory.h"

// Sequence record: the context's extra area, 48 bytes, then the owner's area.
constexpr uint32_t kNmSeqFlags = 0, kNmSeqHandler = 8, kNmSeqOwner = 12, kNmSeqWaiting = 16, kNmSeqFinishing = 32,
                   kNmSeqRecordSize = 48;
constexpr uint32_t kNmSeqEndRequested = 0x1;

// Node template (36 bytes, often game data).
constexpr uint32_t kNmSeqTplCreate = 0, kNmSeqTplDestroy = 4, kNmSeqTplUpdate = 8, kNmSeqTplDraw = 12,
                   kNmSeqTplWorkSize = 16, kNmSeqTplName = 20, kNmSeqTemplateSize = 36;
// Node data area (of an NmList node whose id is the priority), 48 bytes, then the work area.
constexpr uint32_t kNmSeqNodeHash = 0, kNmSeqNodeName = 4, kNmSeqNodeState = 20, kNmSeqNodeCreate = 24,
                   kNmSeqNodeDestroy = 28, kNmSeqNodeUpdate = 32, kNmSeqNodeDraw = 36, kNmSeqNodeWork = 40,
                   kNmSeqNodeStartDelay = 44, kNmSeqNodeEndDelay = 46, kNmSeqNodeDataSize = 48;
// Node state flags.
constexpr uint32_t kNmSeqNodeEnd = 0x1, kNmSeqNodeWaiting = 0x4, kNmSeqNodeFinished = 0x8;

GuestAddress nmSeqAllocContext(GuestAddress handler, uint32_t owner_size);
// Releases the active, waiting and finishing nodes and frees the context.
void nmSeqDestroyContext(GuestAddress sequence);
GuestAddress nmSeqCreateNode(GuestAddress sequence, uint32_t priority, GuestAddress tpl, uint16_t start_delay,
                             uint16_t end_delay);
void nmSeqInsertNodeSorted(GuestAddress header, uint32_t priority, GuestAddress node);
int32_t nmSeqUpdate(GuestAddress sequence);
int32_t nmSeqDraw(GuestAddress sequence);
GuestAddress nmSeqGetExtra(GuestAddress sequence);
GuestAddress nmSeqNodeGetWork(GuestAddress node);
GuestAddress nmSeqNodeGetWorkSlot(GuestAddress node);
int32_t nmSeqNodeOnCreate(GuestAddress sequence, GuestAddress node);
int32_t nmSeqNodeOnDestroy(GuestAddress sequence, GuestAddress node);
GuestAddress nmSeqNodeRunUpdate(GuestAddress sequence, GuestAddress node);
int32_t nmSeqNodeRunDraw(GuestAddress sequence, GuestAddress node);
int32_t nmSeqDefaultHandler(GuestAddress sequence);
