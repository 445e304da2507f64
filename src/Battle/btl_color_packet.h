// The colour packets (kinds 0x600 to 0x607): fades of the field and character lights, the field
// colour scale, the screen overlay and the units' colours and shadows over a number of frames.
#pragma once
#include <cstdint>

#include "Battle/btl_action.h"

struct BtlPacket;

constexpr uint32_t kBtlPacketColorLerp = 0x600, kBtlPacketFieldLightReturn = 0x601, kBtlPacketColorWork = 0x602,
                   kBtlPacketReturnToBase = 0x603, kBtlPacketOverlayTint = 0x604, kBtlPacketOverlayReturn = 0x605,
                   kBtlPacketOtherUnitsFadeOut = 0x606, kBtlPacketUnitFadeIn = 0x607;

// Colour work flags: shadows fade away instead of in; leave unit shadows alone.
constexpr uint16_t kBtlColorWorkShadowsOut = 0x1, kBtlColorWorkKeepShadows = 0x4;
// Return-to-base modes: leave unit tints and lights alone; leave unit shadows alone.
constexpr uint16_t kBtlFadeKeepUnitColours = 0x2, kBtlFadeKeepShadows = 0x4;

BtlPacket* btlMainCreateColorLerpPacket(uint32_t ambient, uint32_t directional, int32_t frames);
BtlPacket* btlCreateTimingPacket(int32_t frames);
BtlPacket* btlMainCreateColorWorkPacket(uint32_t stage, uint32_t ambient, uint32_t directional, int32_t frames,
                                        uint16_t flags);
BtlPacket* btlMainCreateFadePacket(int32_t frames, uint16_t mode);
BtlPacket* btlMainCreateTintPacket(uint32_t colour, int32_t frames);
BtlPacket* btlMainCreateColorFadePacket(int32_t frames);
BtlPacket* btlMainCreateOtherUnitsFadeOutPacket(uint32_t action, uint16_t skill, int32_t frames);
BtlPacket* btlMainCreateUnitFadeInPacket(int32_t frames);

int32_t btlMainFieldColorFadePacketUpdate(void* payload);
int32_t FUN_0029f760(void* payload);
int32_t btlMainUpdateColorWorkPacket(void* payload);
int32_t btlMainUpdateFadePacket(void* payload);
int32_t btlMainUpdateTintPacket(void* payload);
int32_t btlMainUpdateColorFadePacket(void* payload);
int32_t btlMainUpdateOtherUnitsFadeOutPacket(void* payload);
int32_t btlMainUpdateUnitFadeInPacket(void* payload);

// Pending scene resets: `flags` bit while any is pending, and the reset that fades every unit in.
// (BtlWork::flags bit kBtlFlagResetsPending: Battle/btl_action.h.)
constexpr uint16_t kBtlResetUnitFadeIn = 0x10;
