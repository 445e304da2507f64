// Debug print: start-up with a camera, the per-frame draw and the flush.
#pragma once
#include <cstdint>

void H_Dbprt_Init(void* camera);
void H_Dbprt_Main();
void H_Dbprt_Flush();
