// The ADX server emulation: the remote calls of the middleware's input/output-processor server
// ("CRI_ADXI") answered natively. Remote joints are middleware joints over processor RAM; each
// PCM output is a mixer stream that a pump (a mixer tick hook) fills while its core runs.
#pragma once
#include <cstdint>

#include "platform/runtime/guest_memory.h"

struct SndVoice;

constexpr GuestAddress kAdxiClient = 0x7A19E0;
constexpr uint32_t kAdxiBufferSize = 256;
constexpr int32_t kAdxiOutBase = 0xF060, kAdxiOutStride = 28, kAdxiSjxBase = 0x15C40, kAdxiSjxStride = 20;

int32_t sceSifCallRpc(GuestAddress client, int32_t fno, int32_t mode, void* send, int32_t send_size, void* recv,
                      int32_t recv_size, GuestAddress end_fn, GuestAddress end_arg);
void qzadxi_pump();
void qzadxi_reset();
int32_t qzadxi_core_running(int32_t core);
SndVoice* qzadxi_rna_voice(int32_t handle);
int32_t qzadxi_rna_core(int32_t handle);
