// The message tag handlers of the handler table.
#pragma once
#include <cstdint>

#include "Text/fr_tag_table.h"

// Tag handlers (commands 0x02..0x4B, without 0x42 and 0x43 of the argument store).
int32_t itfMesCmdSetPalette(int32_t head, FrTextBuilder* builder);
// On entry the text walk has already moved readPos past the two head bytes, so
// frTagArgument(builder, 0) reads the first argument. The head holds the tag's first byte above
// the command: bytes 0xF2 0x14 arrive as 0xF214, and the low nibble 2 gives a tag of 2 * 2 = 4
// bytes, room for one argument.
int32_t itfMesCmdInsertVariable(int32_t head, FrTextBuilder* builder);
// The scan of frFontRunTag stops at head 0xF104, and likewise at 0xF110 and 0xF131, so a tag
// behind one of them is not reached.
int32_t itfMesCmdEndMessage(int32_t head, FrTextBuilder* builder);
// The walk steps over a tag by the length in its head, so a handler that reads no arguments need
// not move readPos.
int32_t itfMesCmdNoop05(int32_t head, FrTextBuilder* builder);
int32_t itfMesCmdSetFontSlot(int32_t head, FrTextBuilder* builder);
int32_t itfMesCmdSetRevealSpeed(int32_t head, FrTextBuilder* builder);
int32_t itfMesCmdNoop08(int32_t head, FrTextBuilder* builder);
int32_t itfMesCmdSetGlyphEffect(int32_t head, FrTextBuilder* builder);
int32_t itfMesCmdInsertHeroFamilyName(int32_t head, FrTextBuilder* builder);
int32_t itfMesCmdInsertHeroGivenName(int32_t head, FrTextBuilder* builder);
int32_t itfMesCmdInsertHeroFullName(int32_t head, FrTextBuilder* builder);
int32_t itfMesCmdNoop0d(int32_t head, FrTextBuilder* builder);
int32_t itfMesCmdNoop0e(int32_t head, FrTextBuilder* builder);
int32_t FUN_003aca50(int32_t head, FrTextBuilder* builder);
int32_t itfMesCmdHideLabel(int32_t head, FrTextBuilder* builder);
int32_t FUN_003acab0(int32_t head, FrTextBuilder* builder);
int32_t FUN_003acb10(int32_t head, FrTextBuilder* builder);
int32_t itfMesCmdPlayEventVoice(int32_t head, FrTextBuilder* builder);
int32_t itfMesCmdWaitFrames(int32_t head, FrTextBuilder* builder);
int32_t FUN_003ad1b0(int32_t head, FrTextBuilder* builder);
int32_t FUN_003ad2a0(int32_t head, FrTextBuilder* builder);
int32_t FUN_003ad360(int32_t head, FrTextBuilder* builder);
int32_t FUN_003ad380(int32_t head, FrTextBuilder* builder);
int32_t FUN_003ad640(int32_t head, FrTextBuilder* builder);
int32_t FUN_003ad740(int32_t head, FrTextBuilder* builder);
int32_t FUN_003ad860(int32_t head, FrTextBuilder* builder);
int32_t FUN_003ad930(int32_t head, FrTextBuilder* builder);
int32_t FUN_003ada00(int32_t head, FrTextBuilder* builder);
int32_t FUN_003adb00(int32_t head, FrTextBuilder* builder);
int32_t FUN_003adb80(int32_t head, FrTextBuilder* builder);
// frTagCall has one call form, head and builder under the signature "iip", whether or not the
// entry declares parameters.
int32_t FUN_003add00();
int32_t itfMesCmdNoop21();
int32_t FUN_003add40(int32_t head, FrTextBuilder* builder);
int32_t itfMesCmdNoop23(int32_t head, FrTextBuilder* builder);
int32_t itfMesCmdSetNpcModelIcon(int32_t head, FrTextBuilder* builder);
int32_t itfMesCmdNoop25();
int32_t itfMesCmdNoop26();
int32_t itfMesCmdNoop27();
int32_t FUN_003adf70(int32_t head, FrTextBuilder* builder);
int32_t itfMesCmdAddSocialLinkExpWithSound(int32_t head, FrTextBuilder* builder);
int32_t itfMesCmdNoop2a(int32_t head, FrTextBuilder* builder);
int32_t itfMesCmdNoop2b(int32_t head, FrTextBuilder* builder);
int32_t FUN_003ae360(int32_t head, FrTextBuilder* builder);
int32_t FUN_003ae420(int32_t head, FrTextBuilder* builder);
int32_t itfMesCmdInsertClubName(int32_t head, FrTextBuilder* builder);
// A handler may consume text behind its tag by moving readPos on, as the walk only ever raises it
// to the tag's end: for a 4-byte tag at byte 10, readPos 12 becomes 14, but 20 stays 20.
int32_t itfMesCmdSetLabelText(int32_t head, FrTextBuilder* builder);
int32_t FUN_003ae750(int32_t head, FrTextBuilder* builder);
int32_t itfMesCmdEndMessageHideLabel(int32_t head, FrTextBuilder* builder);
int32_t itfMesCmdSetFlag(int32_t head, FrTextBuilder* builder);
int32_t itfMesCmdClearFlag(int32_t head, FrTextBuilder* builder);
int32_t itfMesCmdNoop34(int32_t head, FrTextBuilder* builder);
int32_t itfMesCmdNoop35(int32_t head, FrTextBuilder* builder);
int32_t itfMesCmdNoop36(int32_t head, FrTextBuilder* builder);
int32_t itfMesCmdInsertCurrentMonth(int32_t head, FrTextBuilder* builder);
int32_t itfMesCmdInsertCurrentDay(int32_t head, FrTextBuilder* builder);
int32_t FUN_003ae930();
int32_t FUN_003ae970();
int32_t itfMesCmdInsertWeekday(int32_t head, FrTextBuilder* builder);
int32_t itfMesCmdSetResourceMotion(int32_t head, FrTextBuilder* builder);
int32_t FUN_003aec20(int32_t head, FrTextBuilder* builder);
int32_t itfMesCmdInsertLinkTitle(int32_t head, FrTextBuilder* builder);
int32_t itfMesCmdSetDefaultRevealSpeed(int32_t head, FrTextBuilder* builder);
// A non-zero result ends the walk with 1, after readPos has passed the tag; 0 lets it go on.
int32_t itfMesCmdHideChoiceIf(int32_t head, FrTextBuilder* builder);
int32_t itfMesCmdChoiceAction(int32_t head, FrTextBuilder* builder);
// Commands 0x42 and 0x43 fill the four stored arguments, which last until overwritten, so those
// tags must come before one whose handler reads them.
int32_t FUN_003af520();
int32_t FUN_003af560();
int32_t FUN_003af5a0(int32_t head, FrTextBuilder* builder);
int32_t FUN_003af660(int32_t head, FrTextBuilder* builder);
// Argument bytes are stored low first, each plus one: 0x01 0x02 decodes to 256, and a high byte of
// 0xFF counts as 0.
int32_t itfMesCmdPlayVoice(int32_t head, FrTextBuilder* builder);
int32_t itfMesCmdPlayVoiceBank(int32_t head, FrTextBuilder* builder);
int32_t FUN_003acf80(int32_t head, FrTextBuilder* builder);
// For a command above kFrTagLast or an empty slot, frTagCall returns 0 without calling anything.
int32_t FUN_003ad030(int32_t head, FrTextBuilder* builder);
