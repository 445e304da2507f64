// HP gauges, captions and result pop-ups: the gauges animate over 16 frames and stay up for 28,
// the counter and ratio packets move them, the caption packets feed the panel's message strip,
// the pop-up packet hands a hit's numbers and labels to the panel. Console float rules.
#include "Battle/btl_effect_gauge.h"

#include <algorithm>
#include <cstring>

#include "Battle/btl_fade.h"
#include "Battle/btl_packet.h"
#include "Battle/btl_unit.h"
#include "Battle/btl_work.h"
#include "Battle/dat_calc.h"
#include "Kernel/accessors.h"
#include "Kernel/main.h"
#include "Main/Battle/Cmd/bp_res.h"
#include "Main/Battle/Data/datSemblan.h"
#include "Main/Battle/Panel/bp_tex.h"
#include "Main/Battle/Panel/bs_root.h"
#include "Main/dat.h"
#include "Main/dat_record.h"
#include "Text/itfMesMng.h"
#include "platform/guestlib/gport.h"
#include "platform/runtime/ee_float.h"
#include "platform/runtime/registry.h"
#include "sg/sg.h"
#include "sg/sg_raster.h"

namespace {

// Engine render states and their values.
constexpr uint32_t kRsRaster = 1, kRsDepthTest = 6, kRsShade = 7, kRsDepthWrite = 8, kRsFilter = 9, kRsSrcBlend = 10,
                   kRsDestBlend = 11, kRsVertexAlpha = 12;
constexpr uint32_t kShadeGouraud = 2, kBlendSrcAlpha = 5, kBlendInvSrcAlpha = 6, kFilterLinear = 2;
constexpr int32_t kPrimTriList = 3;
constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr int32_t kMainStateTest = 18;
constexpr uint32_t kFlagCaptions = 0x200, kFlagTurnLoop = 0x800, kTestNoGauges = 0x4;
constexpr uint16_t kAnimFrames = 16, kShownFrames = 28;
constexpr int32_t kCaptionFrames = 45, kCastFrames = 46;
// kAbsorbMissElements covers bits 11 to 16 (0x800 up to 0x10000) of the word that element_bit
// returns; update_popup tests an absorbed hit's element against it.
constexpr uint32_t kStatusDown = 0x100000, kAbsorbMissElements = 0x1F800;
constexpr uint16_t kOutcomeMiss = 4, kOutcomeAbsorbed = 0x100;
constexpr uint32_t kPopCritical = 0x01, kPopWeak = 0x02, kPopMiss = 0x04, kPopAbsorbed = 0x08, kPopFirst = 0x10,
                   kPopSecond = 0x20, kPopDown = 0x40, kPopGroup = 0x80;

void set_state(uint32_t s, uint32_t v) { kwln::set_render_state(s, v); }
const char* member_name(int32_t id) { return datSemblanGetBattleName(id); }
const char* semblan_name(int32_t id) { return datSemblanGetRow(id); }

BtlEffectGaugeCalls default_calls() {
  BtlEffectGaugeCalls c{};
  c.anchor = bpRoot001fef10;
  c.texture_set = bpResGetTexture;
  c.frame = bpTexGetFrame;
  c.frame_raster = bpTexGetFrameRaster;
  c.strip_text = bpRoot001fe9b0;
  c.strip_message = bpRoot001fea10;
  c.set_variable_text = itfMesMngSetVariableText;
  c.popup = FUN_001FE650;
  c.popup_showing = bpRoot001feb50;
  c.panel_show = FUN_001FF3B0;
  c.panel_hide = FUN_001FF390;
  c.hp = datCalcGetHp;
  c.max_hp = datCalcGetMaxHp;
  c.sp = datCalcGetSp;
  c.max_sp = datCalcGetMaxSp;
  c.skill_name = datCalcGetSkillName;
  c.item_name = datGetItemName;
  c.member_name = member_name;
  c.semblan_name = semblan_name;
  c.skill_attribute = datCalcGetSkillAttribute;
  c.element_bit = datCalcGetElementBit;
  c.fade_holds = btlFadeSuppressesFormationUpdates;
  c.render_state = set_state;
  c.draw_indexed = kwln::im2d_render_indexed_primitive;
  return c;
}
// Every outside call in this module goes through this table and no pointer in it is tested before
// use, so a replacement table has to fill each entry that the exercised code reaches.
BtlEffectGaugeCalls sCalls = default_calls();

DatUnit* dat_of(const BtlUnit* u) { return u && u->datUnit ? qz_guest_ptr<DatUnit>(u->datUnit) : nullptr; }
// The unit's raw gauge bytes are read as an array of BtlUnitGauge: index 0 is HP and index 1 is
// SP, the same numbering the counter packet's gauge field uses.
BtlUnitGauge* gauges_of(BtlUnit* u) { return reinterpret_cast<BtlUnitGauge*>(u->gauges); }

// Creates a packet whose payload is a T and hands the packet back through p. When creation fails,
// p is null and so is the result, which lets a builder skip filling the payload and still return
// p. A null init or destroy leaves that packet field as btlPacketCreate set it.
template <typename T>
T* make(BtlPacket*& p, uint32_t kind, int32_t (*init)(void*), int32_t (*update)(void*), int32_t (*destroy)(void*)) {
  p = btlPacketCreate(kind, sizeof(T));
  if (!p) return nullptr;
  if (init) p->init = qz_fn_h2g_sig(reinterpret_cast<const void*>(init), "ip");
  p->update = qz_fn_h2g_sig(reinterpret_cast<const void*>(update), "ip");
  if (destroy) p->destroy = qz_fn_h2g_sig(reinterpret_cast<const void*>(destroy), "ip");
  return qz_guest_ptr<T>(p->payload);
}

// The packets that hold their unit(s) from init to destroy (word 0, and word 1 for the pop-up).
void hold(GuestAddress unit, int16_t by) {
  // The count rises by one in the packet's init and falls by one in its destroy, so the two hooks
  // have to be installed as a pair or the unit's count drifts.
  if (BtlUnit* u = btl_unit_at(unit)) u->packetCount = static_cast<int16_t>(u->packetCount + by);
}
// Reads the n-th 32-bit word of any payload without knowing its type. The hold and release hooks
// depend on this, so a payload used with them must keep its unit addresses in the first words.
GuestAddress word(const void* payload, int n) {
  GuestAddress a;
  std::memcpy(&a, static_cast<const uint8_t*>(payload) + 4 * n, 4);
  return a;
}
int32_t hold_one(void* p) { return hold(word(p, 0), 1), 0; }
int32_t release_one(void* p) { return hold(word(p, 0), -1), 0; }
int32_t hold_two(void* p) { return hold(word(p, 0), 1), hold(word(p, 1), 1), 0; }
int32_t release_two(void* p) { return hold(word(p, 0), -1), hold(word(p, 1), -1), 0; }

// ---- Gauge packets ----

struct CounterPayload {
  // Must stay the first member, because hold_one and release_one take the unit from word 0.
  GuestAddress unit;
  uint8_t gauge;
  uint8_t pad5;
  // A signed change to add to the current value; 0 means animate to the current value itself.
  int16_t delta;
};
static_assert(sizeof(CounterPayload) == 8);

// Finishes in a single update. It draws nothing and only posts a target ratio;
// btlEffectDrawUnitHpGauge picks that up on its next call for the gauge and runs the animation.
int32_t update_counter(void* payload) {
  const auto* c = static_cast<const CounterPayload*>(payload);
  BtlUnit* u = btl_unit_at(c->unit);
  DatUnit* d = dat_of(u);
  if (!d || c->gauge > 1) return 1;  // Mend: a unit without a data unit has no value to show
  const int32_t cur = c->gauge == 0 ? sCalls.hp(d) : sCalls.sp(d);
  const int32_t max = c->gauge == 0 ? sCalls.max_hp(d) : sCalls.max_sp(d);
  if (max <= 0) return 1;  // Mend: no maximum, no ratio (the console divided by zero)
  int32_t value = cur;
  // The result is kept between empty and full. With a current value of 300, a delta of -450 and a
  // maximum of 500, the sum of -150 becomes 0; with 120, +50 and a maximum of 150, the sum of 170
  // becomes 150, a ratio of 1.0.
  if (c->delta != 0) value = std::clamp<int32_t>(static_cast<int16_t>(cur + c->delta), 0, max);
  gauges_of(u)[c->gauge].target = qzpc_ee_div(static_cast<float>(value), static_cast<float>(max));
  return 1;
}

// Unlike the counter, this sets the shown ratios directly, with no animation.
int32_t update_ratio(void* payload) {
  BtlUnit* u = btl_unit_at(word(payload, 0));
  DatUnit* d = dat_of(u);
  if (!d) return 1;  // Mend: as the counter
  BtlUnitGauge* g = gauges_of(u);
  const int32_t maxHp = sCalls.max_hp(d), maxSp = sCalls.max_sp(d);
  // Mend: a maximum of 0 leaves that gauge's ratio as it was.
  if (maxHp > 0) g[0].shown = qzpc_ee_div(static_cast<float>(sCalls.hp(d)), static_cast<float>(maxHp));
  // SP goes through an unsigned 16-bit conversion before the division, while HP is converted from
  // its full 32-bit value.
  if (maxSp > 0)
    g[1].shown = qzpc_ee_div(static_cast<float>(static_cast<uint16_t>(sCalls.sp(d))), static_cast<float>(maxSp));
  // Dropping the pending target and going idle cancels any animation under way, which would
  // otherwise overwrite the ratio just stored. Both gauges are reset, including one whose maximum
  // was 0.
  for (int i = 0; i < 2; ++i) g[i].target = -1.0f, g[i].frames = kBtlGaugeIdle;
  return 1;
}

// ---- Captions ----

struct CaptionPayload {
  GuestAddress unit;
  int32_t value;
  int32_t frames;
};
static_assert(sizeof(CaptionPayload) == 12);

// Also false when no battle work exists, so the skill and item captions end at once outside a
// battle.
bool captions_on() {
  const BtlWork* w = btlWork();
  return w && (w->flags & kFlagCaptions);
}
// Shows `text` on the first update; done once the counter reaches `frames`.
int32_t caption_step(CaptionPayload* c, const char* text, int32_t frames) {
  // The text is used only while the counter is 0. A null text shows nothing, yet the packet still
  // runs for its full number of frames.
  if (c->frames == 0 && text) sCalls.strip_text(text);
  ++c->frames;
  // The counter is raised before the test, so a limit of 45 is met on the 45th update, counting
  // the one that showed the text.
  return c->frames >= frames ? 1 : 0;
}
int32_t update_skill_name(void* payload) {
  auto* c = static_cast<CaptionPayload*>(payload);
  // Tested on every update, so clearing the flag midway ends the packet before its 45 frames are
  // over.
  if (!captions_on()) return 1;
  return caption_step(c, c->frames == 0 ? sCalls.skill_name(c->value) : nullptr, kCaptionFrames);
}
int32_t update_item_name(void* payload) {
  auto* c = static_cast<CaptionPayload*>(payload);
  if (!captions_on()) return 1;
  return caption_step(c, c->frames == 0 ? sCalls.item_name(c->value, 0) : nullptr, kCaptionFrames);
}
// This caption does not look at the captions flag; only a value of 0 ends it early.
int32_t update_command_name(void* payload) {
  auto* c = static_cast<CaptionPayload*>(payload);
  if (c->value == 0) return 1;
  const char* text = nullptr;
  if (c->frames == 0) {
    // Command ids start at 1 while the table starts at its first string, hence the minus one: id 3
    // reads the word at offset 8. A zero word gives no text.
    const GuestAddress s = qz_guest_read32(kBtlCommandNameTable + 4u * static_cast<uint32_t>(c->value - 1));
    text = s ? qz_guest_ptr<const char>(s) : nullptr;
  }
  return caption_step(c, text, kCaptionFrames);
}
// Counts for itself rather than through caption_step, because the message has to be built from the
// unit and the value. It lasts 46 updates and ignores the captions flag.
int32_t update_cast(void* payload) {
  auto* c = static_cast<CaptionPayload*>(payload);
  if (c->frames == 0) btlEffectShowSkillCastMessage(c->unit, c->value);
  ++c->frames;
  return c->frames >= kCastFrames ? 1 : 0;
}

// Shared builder of the four caption packets. They get no init or destroy hook, so a caption does
// not add to its unit's packet count; update_cast is the only one of the four updates that reads
// the unit.
BtlPacket* caption(uint32_t kind, GuestAddress unit, int32_t value, int32_t (*update)(void*)) {
  BtlPacket* p;
  auto* c = make<CaptionPayload>(p, kind, nullptr, update, nullptr);
  if (c) *c = {unit, value, 0};
  return p;
}

// ---- The pop-up ----

int32_t update_popup(void* payload) {
  auto* q = static_cast<BtlResultPopupPayload*>(payload);
  const BtlUnit* src = btl_unit_at(q->source);
  const BtlUnit* dst = btl_unit_at(q->target);
  if (q->pending) {
    int32_t hp, sp;
    uint32_t inflicted, cured;
    int32_t effect;
    // The first five words of the copied resolution are read in order: HP change, SP change,
    // statuses inflicted, statuses cured and a further effect word. memcpy is used because the
    // payload stores them as plain bytes.
    std::memcpy(&hp, q->resolution, 4);
    std::memcpy(&sp, q->resolution + 4, 4);
    std::memcpy(&inflicted, q->resolution + 8, 4);
    std::memcpy(&cured, q->resolution + 12, 4);
    std::memcpy(&effect, q->resolution + 16, 4);
    BpInfoRequest r{};
    bool miss = (q->outcome & kOutcomeMiss) != 0;
    if (miss || hp != 0) {
      r.first = hp;
      if (hp != 0) r.flags |= kPopFirst;
    } else if (sp == 0 && inflicted == 0 && cured == 0 && effect == 0) {
      // A hit that changed none of the five words is treated as a miss even though its outcome
      // lacks the miss bit.
      miss = true;
    }
    r.second = sp;
    if (sp != 0) r.flags |= kPopSecond;
    // The critical, weak, miss, absorbed and down labels go out with the last hit only, while the
    // numbers go out with each one. For three hits, index 2 passes the test (2 + 1 == 3) and
    // indexes 0 and 1 do not.
    if (q->hitIndex + 1 == q->hitCount) {
      if ((q->hitKind & 2) && !miss) r.flags |= kPopCritical;
      if ((q->hitKind & 4) && !miss) r.flags |= kPopWeak;
      // Absorption is tested before the miss, so it decides the label when both apply. Without a
      // skill or the source's data unit no element can be looked up and the absorbed label is
      // used; otherwise an element inside the mask is labelled as a miss.
      if (q->outcome & kOutcomeAbsorbed) {
        DatUnit* d = dat_of(src);
        if (q->skill == -1 || !d) r.flags |= kPopAbsorbed;
        else
          r.flags |= (sCalls.element_bit(sCalls.skill_attribute(d, q->skill)) & kAbsorbMissElements) ? kPopMiss
                                                                                                      : kPopAbsorbed;
      } else if (miss) {
        r.flags |= kPopMiss;
      }
      if (inflicted & kStatusDown) r.flags |= kPopDown;
    }
    const GuestAddress rows = qz_guest_read32(kDatSkillRowsWord);
    // Mend: no skill table, or an id past it, adds no skill marks.
    if (q->skill >= 0 && rows && q->skill < kDatSkillRows) {
      // Skill rows are 44 bytes apart, so skill 2 starts at offset 88.
      const auto* row = qz_guest_ptr<uint8_t>(rows + 44u * static_cast<uint32_t>(q->skill));
      if (row[8] == 1 || row[8] == 2) r.flags |= kPopGroup;
      // Takes back a miss label set above, so this has to stay after the label block.
      if (row[0] & 0x20) r.flags &= ~kPopMiss;
    }
    r.actor = src ? src->id : 0;
    r.target = dst ? dst->id : 0;
    r.hitCount = q->hitCount;
    r.hitIndex = q->hitIndex;
    sCalls.popup(&r);
    // Returning 0 here gives the packet at least one more update, in which the polling below
    // starts.
    q->pending = 0;
    return 0;
  }
  const BtlWork* w = btlWork();
  // Waits only while the target's pop-up is up and the turn loop flag is set. If the flag or the
  // battle work goes away, the packet ends even with the pop-up still showing.
  if (sCalls.popup_showing(dst ? dst->id : 0) && w && (w->flags & kFlagTurnLoop)) return 0;
  return 1;
}

int32_t update_panel_show(void*) { return sCalls.panel_show(), 1; }
int32_t update_panel_hide(void*) { return sCalls.panel_hide(), 1; }

// ---- The quad ----

const uint16_t sBtlEffectQuadIndices[6] = {0, 1, 2, 0, 2, 3};
// sIndices stays 0 until the first quad copies the index table into port memory; later quads reuse
// that copy.
GuestAddress sVertices = 0, sIndices = 0;

float near_recip() {
  const auto* camera = static_cast<const uint8_t*>(kwlnGetMainCamera());
  if (!camera) return 1.0f;  // Mend: no main camera, no near plane to take the reciprocal of
  float near_clip;
  std::memcpy(&near_clip, camera + kSgCameraNearClip, sizeof near_clip);
  return qzpc_ee_div(1.0f, near_clip);
}

}  // namespace

BtlEffectGaugeCalls btlEffectGaugeDefaultCalls() { return default_calls(); }
// The table is copied whole, so the caller's struct need not outlive the call.
void btlEffectGaugeUseCalls(const BtlEffectGaugeCalls* c) { sCalls = c ? *c : default_calls(); }

// The render states set here are not put back afterwards, so whatever draws next has to set the
// states it depends on.
void btlEffectDrawQuad2D(float x, float y, float w, float h, float u, float v, uint32_t colour, void* raster) {
  sCalls.render_state(kRsDepthTest, 0);
  sCalls.render_state(kRsShade, kShadeGouraud);
  sCalls.render_state(kRsDepthWrite, 0);
  sCalls.render_state(kRsSrcBlend, kBlendSrcAlpha);
  sCalls.render_state(kRsDestBlend, kBlendInvSrcAlpha);
  sCalls.render_state(kRsFilter, kFilterLinear);
  sCalls.render_state(kRsVertexAlpha, 1);
  sCalls.render_state(kRsRaster, raster ? qz_h2g(raster) : 0);
  SgIm2DVertex* q = kwln::im2d_vertex_block(&sVertices, 4);
  // A failed allocation leaves sIndices at 0, so the next quad tries again.
  if (!sIndices) {
    sIndices = qz_gport_alloc(sizeof sBtlEffectQuadIndices, 4);
    if (sIndices) std::memcpy(qz_g2h(sIndices), sBtlEffectQuadIndices, sizeof sBtlEffectQuadIndices);
  }
  if (!q || !sIndices) return;  // no room in the port area: nothing to draw with
  const float z = kwln::near_screen_z(), rz = near_recip();
  const float x1 = qzpc_ee_add(x, w), y1 = qzpc_ee_add(y, h);
  // Corners run top left, bottom left, bottom right, top right. The index table 0, 1, 2, 0, 2, 3
  // turns them into two triangles sharing the diagonal from top left to bottom right, and the
  // texture coordinates below must keep the same order.
  const float xy[4][2] = {{x, y}, {x, y1}, {x1, y1}, {x1, y}};
  float uv[4][2] = {};
  if (raster) {
    const auto* r = static_cast<const SgRaster*>(raster);
    const float rw = static_cast<float>(r->width), rh = static_cast<float>(r->height);
    // Pixel positions become fractions of the raster. With a raster 256 wide, u = 64 and w = 32,
    // u0 is 0.25 and u1 is 96 / 256 = 0.375.
    const float u0 = qzpc_ee_div(u, rw), v0 = qzpc_ee_div(v, rh);
    const float u1 = qzpc_ee_div(qzpc_ee_add(u, w), rw), v1 = qzpc_ee_div(qzpc_ee_add(v, h), rh);
    const float t[4][2] = {{u0, v0}, {u0, v1}, {u1, v1}, {u1, v0}};
    std::memcpy(uv, t, sizeof uv);
  }
  for (int i = 0; i < 4; ++i) {
    q[i] = {};
    q[i].x = xy[i][0];
    q[i].y = xy[i][1];
    q[i].z = z;
    q[i].recipZ = rz;
    q[i].u = uv[i][0];
    q[i].v = uv[i][1];
    // Channels are passed as floats from 0 to 255, not scaled to 1. Colour 0xFF8000C0 gives red
    // 255, green 128, blue 0 and alpha 192.
    q[i].r = static_cast<float>(colour >> 24);
    q[i].g = static_cast<float>((colour >> 16) & 0xFF);
    q[i].b = static_cast<float>((colour >> 8) & 0xFF);
    q[i].a = static_cast<float>(colour & 0xFF);
  }
  sCalls.draw_indexed(kPrimTriList, q, 4, qz_guest_ptr<uint16_t>(sIndices), 6);
}

void btlEffectInitUnitGauges(GuestAddress, uint8_t* gauges) {
  auto* g = reinterpret_cast<BtlUnitGauge*>(gauges);
  for (int i = 0; i < 2; ++i) {
    // A negative target together with the idle frame count makes the draw return at once, so a new
    // unit shows no gauge until a counter packet posts a target.
    g[i].target = -1.0f;
    g[i].shown = 1.0f;
    g[i].frames = kBtlGaugeIdle;
  }
}

// Each call is one animation step as well as one draw, so a second call in the same frame would
// make the gauge run at double speed.
void btlEffectDrawUnitHpGauge(GuestAddress unit, float dx, float dy, int32_t visible, BtlUnitGauge* g) {
  // A target of 0.0 is valid, which is why only negative values mean none. The new animation
  // starts from the ratio now shown, so a hit that lands midway carries on from there without a
  // jump.
  if (g->target >= 0.0f) {
    g->to = g->target;
    g->from = g->shown;
    g->target = -1.0f;
    g->frames = 0;
  } else if (g->frames >= kShownFrames) {
    // Leaving before the increment at the end keeps an idle count of 0xFFFF from wrapping to 0,
    // which would replay the old animation.
    return;
  }
  // Linear steps from `from` to `to`: going from 1.0 to 0.5, frame 8 shows 1.0 - 0.5 * 8 / 16 =
  // 0.75. From frame 16 to frame 27 the exact end value is held.
  if (g->frames < kAnimFrames)
    g->shown = qzpc_ee_add(g->from, qzpc_ee_div(qzpc_ee_sub(g->to, g->from) * static_cast<float>(g->frames), 16.0f));
  else
    g->shown = g->to;
  const BtlUnit* u = btl_unit_at(unit);
  float anchor[2];
  if ((visible & 0xFF) && u && sCalls.anchor(u->id, anchor)) {
    const float px = qzpc_ee_add(anchor[0], dx), py = qzpc_ee_add(anchor[1], dy);
    const BpTexFrame* f = sCalls.frame(sCalls.texture_set(1), 1);
    const BpTexFrame* b = sCalls.frame(sCalls.texture_set(5), 4);
    if (f && b) {  // Mend: without the panel's texture sets there is no gauge to draw
      // Half the frame's width is taken off so that the gauge is centred on the anchor; py remains
      // its top edge.
      const float x0 = qzpc_ee_sub(px, static_cast<float>(f->width >> 1));
      btlEffectDrawQuad2D(x0, py, static_cast<float>(f->width), static_cast<float>(f->height),
                          static_cast<float>(f->x), static_cast<float>(f->y), kWhite, sCalls.frame_raster(f));
      // The fill sits 8 pixels right of and 4 below the frame's corner and is drawn second, over
      // the frame. Its width follows the ratio: a 60 pixel bar at 0.75 is 45 pixels wide.
      btlEffectDrawQuad2D(qzpc_ee_add(x0, 8.0f), qzpc_ee_add(py, 4.0f),
                          static_cast<float>(qzpc_ee_ftoi(static_cast<float>(b->width) * g->shown)),
                          static_cast<float>(b->height),
                          static_cast<float>(qzpc_ee_ftoi(static_cast<float>(b->x) * g->shown)),
                          static_cast<float>(b->y), kWhite, sCalls.frame_raster(b));
    }
  }
  // Counts on even when nothing was drawn, so a hidden gauge still finishes its animation on time.
  ++g->frames;
}

void btlEffectDrawAllUnitHpGauges() {
  BtlWork* w = btlWork();
  // Leaving here also skips the frame counters, so running gauges pause and later resume from the
  // same step.
  if (!w || w->stateBlock.state == kMainStateTest || sCalls.fade_holds() || (w->testFlags & kTestNoGauges) ||
      !(w->flags & kFlagTurnLoop))
    return;
  for (uint32_t s = 0; s < 4; ++s) {
    // Each of the four side lists is walked from its newest unit back through prev; units without
    // a data unit are passed over.
    for (GuestAddress cur = w->unitLists[s].newest; cur;) {
      BtlUnit* u = btl_unit_at(cur);
      cur = u->prev;
      if (u->datUnit) btlEffectDrawUnitHpGauge(qz_h2g(u), 0.0f, 0.0f, u->hpGaugeVisible, &gauges_of(u)[0]);
    }
  }
}

void btlEffectShowSkillCastMessage(GuestAddress unit, int32_t value) {
  BtlWork* w = btlWork();
  const int32_t handle = w ? static_cast<int32_t>(w->messageHandle) : 0;
  if (const BtlUnit* u = btl_unit_at(unit)) {
    const char* name = nullptr;
    if (u->side == kBtlSideParty) {
      name = sCalls.member_name(u->charId);
    } else if (u->side == kBtlSideEnemy) {
      const GuestAddress t = qz_guest_read32(kBtlEnemyNamesWord);
      // Enemy names lie in fixed rows of 19 bytes, so id 2 starts at offset 38.
      name = t ? qz_guest_ptr<const char>(t + 19u * u->charId) : nullptr;  // Mend: no table, no name
    } else if (u->side == kBtlSideSemblan) {
      name = sCalls.semblan_name(u->charId);
    }
    // Has to come before strip_message below, so that variable 0 already holds the name when the
    // message is requested.
    if (name) sCalls.set_variable_text(handle, 0, name);
  }
  // Values from 4096 up carry a skill id: 4100 shows the name of skill 4, while 4095 is still a
  // message id.
  if (value > 4095) {
    if (const char* s = sCalls.skill_name(value - 4096)) sCalls.strip_text(s);
  } else {
    sCalls.strip_message(handle, value);
  }
}

BtlPacket* btlPacketCreateUnitCounter(GuestAddress unit, int32_t gauge, int32_t delta) {
  BtlPacket* p;
  auto* c = make<CounterPayload>(p, kBtlPacketUnitCounter, hold_one, update_counter, release_one);
  // The gauge number is cut to one byte, so -1 is stored as 255, and update_counter ignores
  // anything above 1.
  if (c) *c = {unit, static_cast<uint8_t>(gauge), 0, static_cast<int16_t>(delta)};
  return p;
}

BtlPacket* btlPacketCreateHpRatio(GuestAddress unit) {
  BtlPacket* p;
  auto* c = make<GuestAddress>(p, kBtlPacketHpRatio, hold_one, update_ratio, release_one);
  if (c) *c = unit;
  return p;
}

BtlPacket* btlEffectCreateSkillNameMessagePacket(GuestAddress unit, int32_t skill) {
  return caption(kBtlPacketSkillName, unit, skill, update_skill_name);
}
BtlPacket* btlEffectCreateTextMessagePacket(GuestAddress unit, int32_t item) {
  return caption(kBtlPacketItemName, unit, item, update_item_name);
}
BtlPacket* btlPacketCreateCastMessage(GuestAddress unit, int32_t value) {
  return caption(kBtlPacketCastMessage, unit, value, update_cast);
}
BtlPacket* btlEffectCreateCommandNameMessagePacket(GuestAddress unit, int32_t commandName) {
  return caption(kBtlPacketCommandName, unit, commandName, update_command_name);
}

BtlPacket* btlFormationCreate050aPacket(GuestAddress source, GuestAddress target, int32_t skill, int16_t outcome,
                                        int16_t hitKind, int32_t hitIndex, int32_t hitCount, const void* resolution) {
  BtlPacket* p;
  // hold_two and release_two read words 0 and 1, which are the payload's source and target.
  auto* q = make<BtlResultPopupPayload>(p, kBtlPacketResultPopup, hold_two, update_popup, release_two);
  if (!q) return p;
  q->source = source;
  q->target = target;
  // The 28 bytes are copied, so the caller's resolution may go away before the first update. A
  // null one is stored as zeros, which update_popup treats as a miss.
  if (resolution) std::memcpy(q->resolution, resolution, sizeof q->resolution);
  else std::memset(q->resolution, 0, sizeof q->resolution);
  q->skill = skill;
  q->outcome = static_cast<uint16_t>(outcome);
  q->hitKind = static_cast<uint16_t>(hitKind);
  q->hitIndex = static_cast<uint16_t>(hitIndex);
  q->hitCount = static_cast<uint16_t>(hitCount);
  q->pending = 1;
  return p;
}

// Has no payload and no unit to count, so only the update is set; it calls the panel once and is
// done.
BtlPacket* func_002bfae0() {
  BtlPacket* p = btlPacketCreate(kBtlPacketPanelShow, 0);
  if (p) p->update = qz_fn_h2g_sig(reinterpret_cast<const void*>(&update_panel_show), "ip");
  return p;
}
BtlPacket* btlFormationCreateDefaultPacket() {
  BtlPacket* p = btlPacketCreate(kBtlPacketPanelHide, 0);
  if (p) p->update = qz_fn_h2g_sig(reinterpret_cast<const void*>(&update_panel_hide), "ip");
  return p;
}
