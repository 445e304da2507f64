// Facilities: the shops and the request counter, as the game data store and the sequence
// administrator call them.
#pragma once
#include <cstdint>

struct DatStockSnapshot;

int32_t fclShopRequestWantsEnemyDefeat(int32_t request, int32_t enemy);
// The request's 16-bit order key.
int32_t FUN_00403740(int32_t request);
// Draw a request's first and second help message.
int32_t FUN_00403130(int32_t a, int32_t b, int32_t c, int32_t d, int32_t e, int32_t f, int32_t g);
int32_t FUN_00403220(int32_t a, int32_t b, int32_t c, int32_t d, int32_t e, int32_t f, int32_t g);
// The buy list of a shop type, or null.
void* fclShopCreateBuyList(int32_t type, int32_t mode);
// Fills the stock snapshot of a shop type.
void FUN_003eff00(int32_t type, DatStockSnapshot* out);
// Creates the shop tasks for a shop id.
void fclShopCreateTasks(uint32_t shopId);
// Non-zero while a shop facility is running.
int32_t fclShopIsActive();
