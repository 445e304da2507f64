// Trap bodies of the text system, which is not built yet.
#include "Text/text.h"

#include "platform/runtime/bindings.h"
#include "platform/runtime/trap.h"

#include "Text/itfMesMng.h"

// Pages, choices, window presets and frames, and panels.
int32_t itfMesMngRequestMessage(int32_t, int32_t, int32_t) { return QZPC_PENDING("itfMesMngRequestMessage"); }
void itfMesMngApplyWindowPreset(int32_t, int32_t) { QZPC_PENDING("itfMesMngApplyWindowPreset"); }
void itfMesMngCloseWindow(int32_t) { QZPC_PENDING("itfMesMngCloseWindow"); }
void itfMesUpdateFrames(GuestAddress) { QZPC_PENDING("itfMesUpdateFrames"); }
void itfMesUpdateRow(GuestAddress) { QZPC_PENDING("itfMesUpdateRow"); }
void itfMesUpdateChoice(GuestAddress) { QZPC_PENDING("itfMesUpdateChoice"); }
void itfMesDraw(GuestAddress) { QZPC_PENDING("itfMesDraw"); }
void itfPnlRelease(GuestAddress) { QZPC_PENDING("itfPnlRelease"); }

#include "Text/nm_list.h"

void nmMesWindowInstallHandle(int32_t, void*) { QZPC_PENDING("nmMesWindowInstallHandle"); }

#include "Text/fr_tag_handlers.h"

// Tag handlers, bound to the handler table's slots; their bodies come with the handlers.
int32_t itfMesCmdSetPalette(int32_t, FrTextBuilder*) { return QZPC_PENDING("itfMesCmdSetPalette"); }
QZ_PATCH(0x6A2378, itfMesCmdSetPalette, "iip");
int32_t itfMesCmdInsertVariable(int32_t, FrTextBuilder*) { return QZPC_PENDING("itfMesCmdInsertVariable"); }
QZ_PATCH(0x6A237C, itfMesCmdInsertVariable, "iip");
int32_t itfMesCmdEndMessage(int32_t, FrTextBuilder*) { return QZPC_PENDING("itfMesCmdEndMessage"); }
QZ_PATCH(0x6A2380, itfMesCmdEndMessage, "iip");
int32_t itfMesCmdNoop05(int32_t, FrTextBuilder*) { return QZPC_PENDING("itfMesCmdNoop05"); }
QZ_PATCH(0x6A2384, itfMesCmdNoop05, "iip");
int32_t itfMesCmdSetFontSlot(int32_t, FrTextBuilder*) { return QZPC_PENDING("itfMesCmdSetFontSlot"); }
QZ_PATCH(0x6A2388, itfMesCmdSetFontSlot, "iip");
int32_t itfMesCmdSetRevealSpeed(int32_t, FrTextBuilder*) { return QZPC_PENDING("itfMesCmdSetRevealSpeed"); }
QZ_PATCH(0x6A238C, itfMesCmdSetRevealSpeed, "iip");
int32_t itfMesCmdNoop08(int32_t, FrTextBuilder*) { return QZPC_PENDING("itfMesCmdNoop08"); }
QZ_PATCH(0x6A2390, itfMesCmdNoop08, "iip");
int32_t itfMesCmdSetGlyphEffect(int32_t, FrTextBuilder*) { return QZPC_PENDING("itfMesCmdSetGlyphEffect"); }
QZ_PATCH(0x6A2394, itfMesCmdSetGlyphEffect, "iip");
int32_t itfMesCmdInsertHeroFamilyName(int32_t, FrTextBuilder*) { return QZPC_PENDING("itfMesCmdInsertHeroFamilyName"); }
QZ_PATCH(0x6A2398, itfMesCmdInsertHeroFamilyName, "iip");
int32_t itfMesCmdInsertHeroGivenName(int32_t, FrTextBuilder*) { return QZPC_PENDING("itfMesCmdInsertHeroGivenName"); }
QZ_PATCH(0x6A239C, itfMesCmdInsertHeroGivenName, "iip");
int32_t itfMesCmdInsertHeroFullName(int32_t, FrTextBuilder*) { return QZPC_PENDING("itfMesCmdInsertHeroFullName"); }
QZ_PATCH(0x6A23A0, itfMesCmdInsertHeroFullName, "iip");
int32_t itfMesCmdNoop0d(int32_t, FrTextBuilder*) { return QZPC_PENDING("itfMesCmdNoop0d"); }
QZ_PATCH(0x6A23A4, itfMesCmdNoop0d, "iip");
int32_t itfMesCmdNoop0e(int32_t, FrTextBuilder*) { return QZPC_PENDING("itfMesCmdNoop0e"); }
QZ_PATCH(0x6A23A8, itfMesCmdNoop0e, "iip");
int32_t FUN_003aca50(int32_t, FrTextBuilder*) { return QZPC_PENDING("FUN_003aca50"); }
QZ_PATCH(0x6A23AC, FUN_003aca50, "iip");
int32_t itfMesCmdHideLabel(int32_t, FrTextBuilder*) { return QZPC_PENDING("itfMesCmdHideLabel"); }
QZ_PATCH(0x6A23B0, itfMesCmdHideLabel, "iip");
int32_t FUN_003acab0(int32_t, FrTextBuilder*) { return QZPC_PENDING("FUN_003acab0"); }
QZ_PATCH(0x6A23B4, FUN_003acab0, "iip");
int32_t FUN_003acb10(int32_t, FrTextBuilder*) { return QZPC_PENDING("FUN_003acb10"); }
QZ_PATCH(0x6A23B8, FUN_003acb10, "iip");
int32_t itfMesCmdPlayEventVoice(int32_t, FrTextBuilder*) { return QZPC_PENDING("itfMesCmdPlayEventVoice"); }
QZ_PATCH(0x6A23BC, itfMesCmdPlayEventVoice, "iip");
int32_t itfMesCmdWaitFrames(int32_t, FrTextBuilder*) { return QZPC_PENDING("itfMesCmdWaitFrames"); }
QZ_PATCH(0x6A23C0, itfMesCmdWaitFrames, "iip");
int32_t FUN_003ad1b0(int32_t, FrTextBuilder*) { return QZPC_PENDING("FUN_003ad1b0"); }
QZ_PATCH(0x6A23C4, FUN_003ad1b0, "iip");
int32_t FUN_003ad2a0(int32_t, FrTextBuilder*) { return QZPC_PENDING("FUN_003ad2a0"); }
QZ_PATCH(0x6A23C8, FUN_003ad2a0, "iip");
int32_t FUN_003ad360(int32_t, FrTextBuilder*) { return QZPC_PENDING("FUN_003ad360"); }
QZ_PATCH(0x6A23CC, FUN_003ad360, "iip");
int32_t FUN_003ad380(int32_t, FrTextBuilder*) { return QZPC_PENDING("FUN_003ad380"); }
QZ_PATCH(0x6A23D0, FUN_003ad380, "iip");
int32_t FUN_003ad640(int32_t, FrTextBuilder*) { return QZPC_PENDING("FUN_003ad640"); }
QZ_PATCH(0x6A23D4, FUN_003ad640, "iip");
int32_t FUN_003ad740(int32_t, FrTextBuilder*) { return QZPC_PENDING("FUN_003ad740"); }
QZ_PATCH(0x6A23D8, FUN_003ad740, "iip");
int32_t FUN_003ad860(int32_t, FrTextBuilder*) { return QZPC_PENDING("FUN_003ad860"); }
QZ_PATCH(0x6A23DC, FUN_003ad860, "iip");
int32_t FUN_003ad930(int32_t, FrTextBuilder*) { return QZPC_PENDING("FUN_003ad930"); }
QZ_PATCH(0x6A23E0, FUN_003ad930, "iip");
int32_t FUN_003ada00(int32_t, FrTextBuilder*) { return QZPC_PENDING("FUN_003ada00"); }
QZ_PATCH(0x6A23E4, FUN_003ada00, "iip");
int32_t FUN_003adb00(int32_t, FrTextBuilder*) { return QZPC_PENDING("FUN_003adb00"); }
QZ_PATCH(0x6A23E8, FUN_003adb00, "iip");
int32_t FUN_003adb80(int32_t, FrTextBuilder*) { return QZPC_PENDING("FUN_003adb80"); }
QZ_PATCH(0x6A23EC, FUN_003adb80, "iip");
int32_t FUN_003add00() { return QZPC_PENDING("FUN_003add00"); }
QZ_PATCH(0x6A23F0, FUN_003add00, "i");
int32_t itfMesCmdNoop21() { return QZPC_PENDING("itfMesCmdNoop21"); }
QZ_PATCH(0x6A23F4, itfMesCmdNoop21, "i");
int32_t FUN_003add40(int32_t, FrTextBuilder*) { return QZPC_PENDING("FUN_003add40"); }
QZ_PATCH(0x6A23F8, FUN_003add40, "iip");
int32_t itfMesCmdNoop23(int32_t, FrTextBuilder*) { return QZPC_PENDING("itfMesCmdNoop23"); }
QZ_PATCH(0x6A23FC, itfMesCmdNoop23, "iip");
int32_t itfMesCmdSetNpcModelIcon(int32_t, FrTextBuilder*) { return QZPC_PENDING("itfMesCmdSetNpcModelIcon"); }
QZ_PATCH(0x6A2400, itfMesCmdSetNpcModelIcon, "iip");
int32_t itfMesCmdNoop25() { return QZPC_PENDING("itfMesCmdNoop25"); }
QZ_PATCH(0x6A2404, itfMesCmdNoop25, "i");
int32_t itfMesCmdNoop26() { return QZPC_PENDING("itfMesCmdNoop26"); }
QZ_PATCH(0x6A2408, itfMesCmdNoop26, "i");
int32_t itfMesCmdNoop27() { return QZPC_PENDING("itfMesCmdNoop27"); }
QZ_PATCH(0x6A240C, itfMesCmdNoop27, "i");
int32_t FUN_003adf70(int32_t, FrTextBuilder*) { return QZPC_PENDING("FUN_003adf70"); }
QZ_PATCH(0x6A2410, FUN_003adf70, "iip");
int32_t itfMesCmdAddSocialLinkExpWithSound(int32_t, FrTextBuilder*) { return QZPC_PENDING("itfMesCmdAddSocialLinkExpWithSound"); }
QZ_PATCH(0x6A2414, itfMesCmdAddSocialLinkExpWithSound, "iip");
int32_t itfMesCmdNoop2a(int32_t, FrTextBuilder*) { return QZPC_PENDING("itfMesCmdNoop2a"); }
QZ_PATCH(0x6A2418, itfMesCmdNoop2a, "iip");
int32_t itfMesCmdNoop2b(int32_t, FrTextBuilder*) { return QZPC_PENDING("itfMesCmdNoop2b"); }
QZ_PATCH(0x6A241C, itfMesCmdNoop2b, "iip");
int32_t FUN_003ae360(int32_t, FrTextBuilder*) { return QZPC_PENDING("FUN_003ae360"); }
QZ_PATCH(0x6A2420, FUN_003ae360, "iip");
int32_t FUN_003ae420(int32_t, FrTextBuilder*) { return QZPC_PENDING("FUN_003ae420"); }
QZ_PATCH(0x6A2424, FUN_003ae420, "iip");
int32_t itfMesCmdInsertClubName(int32_t, FrTextBuilder*) { return QZPC_PENDING("itfMesCmdInsertClubName"); }
QZ_PATCH(0x6A2428, itfMesCmdInsertClubName, "iip");
int32_t itfMesCmdSetLabelText(int32_t, FrTextBuilder*) { return QZPC_PENDING("itfMesCmdSetLabelText"); }
QZ_PATCH(0x6A242C, itfMesCmdSetLabelText, "iip");
int32_t FUN_003ae750(int32_t, FrTextBuilder*) { return QZPC_PENDING("FUN_003ae750"); }
QZ_PATCH(0x6A2430, FUN_003ae750, "iip");
int32_t itfMesCmdEndMessageHideLabel(int32_t, FrTextBuilder*) { return QZPC_PENDING("itfMesCmdEndMessageHideLabel"); }
QZ_PATCH(0x6A2434, itfMesCmdEndMessageHideLabel, "iip");
int32_t itfMesCmdSetFlag(int32_t, FrTextBuilder*) { return QZPC_PENDING("itfMesCmdSetFlag"); }
QZ_PATCH(0x6A2438, itfMesCmdSetFlag, "iip");
int32_t itfMesCmdClearFlag(int32_t, FrTextBuilder*) { return QZPC_PENDING("itfMesCmdClearFlag"); }
QZ_PATCH(0x6A243C, itfMesCmdClearFlag, "iip");
int32_t itfMesCmdNoop34(FrTextBuilder*) { return QZPC_PENDING("itfMesCmdNoop34"); }
QZ_PATCH(0x6A2440, itfMesCmdNoop34, "ip");
int32_t itfMesCmdNoop35(FrTextBuilder*) { return QZPC_PENDING("itfMesCmdNoop35"); }
QZ_PATCH(0x6A2444, itfMesCmdNoop35, "ip");
int32_t itfMesCmdNoop36(FrTextBuilder*) { return QZPC_PENDING("itfMesCmdNoop36"); }
QZ_PATCH(0x6A2448, itfMesCmdNoop36, "ip");
int32_t itfMesCmdInsertCurrentMonth(int32_t, FrTextBuilder*) { return QZPC_PENDING("itfMesCmdInsertCurrentMonth"); }
QZ_PATCH(0x6A244C, itfMesCmdInsertCurrentMonth, "iip");
int32_t itfMesCmdInsertCurrentDay(int32_t, FrTextBuilder*) { return QZPC_PENDING("itfMesCmdInsertCurrentDay"); }
QZ_PATCH(0x6A2450, itfMesCmdInsertCurrentDay, "iip");
int32_t FUN_003ae930() { return QZPC_PENDING("FUN_003ae930"); }
QZ_PATCH(0x6A2454, FUN_003ae930, "i");
int32_t FUN_003ae970() { return QZPC_PENDING("FUN_003ae970"); }
QZ_PATCH(0x6A2458, FUN_003ae970, "i");
int32_t itfMesCmdInsertWeekday(int32_t, FrTextBuilder*) { return QZPC_PENDING("itfMesCmdInsertWeekday"); }
QZ_PATCH(0x6A245C, itfMesCmdInsertWeekday, "iip");
int32_t itfMesCmdSetResourceMotion(int32_t, FrTextBuilder*) { return QZPC_PENDING("itfMesCmdSetResourceMotion"); }
QZ_PATCH(0x6A2460, itfMesCmdSetResourceMotion, "iip");
int32_t FUN_003aec20(int32_t, FrTextBuilder*) { return QZPC_PENDING("FUN_003aec20"); }
QZ_PATCH(0x6A2464, FUN_003aec20, "iip");
int32_t itfMesCmdInsertLinkTitle(int32_t, FrTextBuilder*) { return QZPC_PENDING("itfMesCmdInsertLinkTitle"); }
QZ_PATCH(0x6A2468, itfMesCmdInsertLinkTitle, "iip");
int32_t itfMesCmdSetDefaultRevealSpeed(int32_t, FrTextBuilder*) { return QZPC_PENDING("itfMesCmdSetDefaultRevealSpeed"); }
QZ_PATCH(0x6A246C, itfMesCmdSetDefaultRevealSpeed, "iip");
int32_t itfMesCmdHideChoiceIf(int32_t, FrTextBuilder*) { return QZPC_PENDING("itfMesCmdHideChoiceIf"); }
QZ_PATCH(0x6A2470, itfMesCmdHideChoiceIf, "iip");
int32_t itfMesCmdChoiceAction(int32_t, FrTextBuilder*) { return QZPC_PENDING("itfMesCmdChoiceAction"); }
QZ_PATCH(0x6A2474, itfMesCmdChoiceAction, "iip");
int32_t FUN_003af520() { return QZPC_PENDING("FUN_003af520"); }
QZ_PATCH(0x6A2480, FUN_003af520, "i");
int32_t FUN_003af560() { return QZPC_PENDING("FUN_003af560"); }
QZ_PATCH(0x6A2484, FUN_003af560, "i");
int32_t FUN_003af5a0(int32_t, FrTextBuilder*) { return QZPC_PENDING("FUN_003af5a0"); }
QZ_PATCH(0x6A2488, FUN_003af5a0, "iip");
int32_t FUN_003af660(int32_t, FrTextBuilder*) { return QZPC_PENDING("FUN_003af660"); }
QZ_PATCH(0x6A248C, FUN_003af660, "iip");
int32_t itfMesCmdPlayVoice(int32_t, FrTextBuilder*) { return QZPC_PENDING("itfMesCmdPlayVoice"); }
QZ_PATCH(0x6A2490, itfMesCmdPlayVoice, "iip");
int32_t itfMesCmdPlayVoiceBank(int32_t, FrTextBuilder*) { return QZPC_PENDING("itfMesCmdPlayVoiceBank"); }
QZ_PATCH(0x6A2494, itfMesCmdPlayVoiceBank, "iip");
int32_t FUN_003acf80(int32_t, FrTextBuilder*) { return QZPC_PENDING("FUN_003acf80"); }
QZ_PATCH(0x6A2498, FUN_003acf80, "iip");
int32_t FUN_003ad030(int32_t, FrTextBuilder*) { return QZPC_PENDING("FUN_003ad030"); }
QZ_PATCH(0x6A249C, FUN_003ad030, "iip");
