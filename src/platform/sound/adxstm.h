// The ADX stream controller: keeps a stream joint filled with whole 2,048-byte sectors of one
// file range read through the middleware file-system layer, with retries of failed reads, an
// end-of-stream callback and a sector limit. 40 records in guest memory, in two pools.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/runtime/guest_memory.h"
#include "platform/sound/sj.h"

struct AdxStm {
  uint8_t in_use, status, reading, small_pool;
  GuestAddress joint;
  GuestAddress file;
  int32_t first_sector, range_bytes, range_sectors, max_chunk, fill_target, asked;
  SjChunk chunk;
  int32_t max_request, eos_sector, delivered;
  GuestAddress eos_fn, eos_obj;
  int32_t capacity;
  uint8_t stop_req, open_req, release_req, keep_reading, break_pending, file_ready, pad[2];
  int32_t failures;
  GuestAddress name, dir;
  int32_t sectors_read, limit;
};
static_assert(sizeof(AdxStm) == 96 && offsetof(AdxStm, chunk) == 36 && offsetof(AdxStm, capacity) == 64 &&
              offsetof(AdxStm, stop_req) == 68 && offsetof(AdxStm, failures) == 76 && offsetof(AdxStm, limit) == 92);

constexpr GuestAddress kStmRecords = 0x792BD8, kStmInitCount = 0x792BB8, kStmSmallStart = 0x792BBC,
                       kStmSmallCount = 0x792BC0, kStmLargeStart = 0x792BC4, kStmLargeCount = 0x792BC8,
                       kStmGuard = 0x792BCC, kStmRetryLimit = 0x792BD0, kStmErrors = 0x792BD4,
                       kStmHintSwitch = 0x793B08, kStmHintA = 0x7A0928, kStmHintB = 0x7A092C;
constexpr int kStmCount = 40;
constexpr int32_t kStmUnmeasured = 0x7FFFF800, kStmNoLimit = 0xFFFFF, kStmSector = 2048;
enum : uint8_t { kStmStopped = 1, kStmReading = 2, kStmEnded = 3, kStmError = 4 };

int32_t func_00545c78();  // initialisation (counted; the first clears the records)
GuestAddress ADXSTM_Create(GuestAddress joint, int32_t sectors);
GuestAddress func_00546010(GuestAddress joint, int32_t sectors);
GuestAddress func_00545e20(GuestAddress file, int32_t first, int32_t bytes, GuestAddress joint);
GuestAddress func_00545ef8(GuestAddress file, int32_t first, int32_t bytes, GuestAddress joint);
void func_00545d18(GuestAddress stm, GuestAddress file, int32_t first, int32_t bytes, GuestAddress joint);
void ADXSTM_BindFileNw(GuestAddress stm, GuestAddress name, GuestAddress dir, int32_t first, int32_t sectors);
void ADXSTM_Start(GuestAddress stm);
void func_00546510(GuestAddress stm, int32_t sectors);
void ADXSTM_Stop(GuestAddress stm);
void func_005465a0(GuestAddress stm);
void ADXSTM_ReleaseFile(GuestAddress stm);
void func_00546270(GuestAddress stm);
void ADXSTM_Seek(GuestAddress stm, int32_t sector);
void ADXSTM_SetEos(GuestAddress stm, int32_t sector);
void ADXSTM_EntryEosFunc(GuestAddress stm, GuestAddress function, GuestAddress object);
void ADXSTM_SetBufSize(GuestAddress stm, int32_t fill_target, int32_t max_chunk);
int32_t ADXSTM_GetStat(GuestAddress stm);
void func_00547138(GuestAddress stm, int32_t value);
int32_t func_00546410(GuestAddress stm);
int32_t func_00547068(GuestAddress stm);
int32_t func_005470a8(GuestAddress stm);
void func_00547318(GuestAddress stm, GuestAddress joint);
void func_00547008(GuestAddress stm, int32_t sectors);
void func_00547598(GuestAddress stm);
void ADXSTM_Destroy(GuestAddress stm);
void func_00546db8();  // the server: one step of every record in use
int32_t func_00546bb0(GuestAddress stm);  // the step of one record
