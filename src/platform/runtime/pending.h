// Runtime functions whose bodies come with later work; each traps by name until then.
#pragma once
#include <cstddef>
#include <cstdint>

void qz_fn_cache_enable(int on);
void qzpc_vu0_simd_init(int on);
size_t qzpc_apply_patches();
void func_0050d658(uint32_t startup_parameters);

// Console functions without a native body, reached from the executable's entry stubs.
int func_0050da58(uint64_t a0, uint64_t a1, uint64_t a2, uint64_t a3);
int sif_load_module_request(uint64_t a0, uint64_t a1, uint64_t a2, uint64_t a3, uint64_t a4);
