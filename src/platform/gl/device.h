// The engine's GL device: the guest data its messages read and fill.
#pragma once
#include <cstdint>

constexpr int kQzglVideoModes = 90;
constexpr int kQzglVideoModeBytes = 24;
constexpr int kQzglDeviceRecordBytes = 64;
constexpr int kQzglDriverPairs = 28;
constexpr int kQzglStandardFunctions = 29;

// Where the device's game data lies (in the console executable's data in guest memory): the
// video-mode table (90 x 24 bytes), the current-mode record (24), the device record (64) and the
// driver table of 28 {standard-function index, guest function address} pairs.
struct QzglDeviceData {
  uint8_t* modes;
  uint8_t* current_mode;
  uint8_t* device_record;
  const uint32_t* driver_table;
};
void qzgl_device_set_data(const QzglDeviceData& data);
// The guest handle of qzgl_std_unassigned, written into unfilled standard-function slots.
uint32_t qzgl_std_unassigned_handle();
