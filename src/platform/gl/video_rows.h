// Applying changed video settings to the running window and frame target, and the renderer's
// three rows of the in-game settings page (picture shape, movie fit, resolution).
#pragma once
#include <cstddef>

struct SDL_Window;
struct VideoSettings;

// Applies a settings record and, with a value, saves it as video.resolution once the new target
// works; 0, or -1 when the settings were rejected and the old state restored.
int applySettings(const VideoSettings* video, const char* value);

// Row operations.
void aspectFormat(char* out, size_t size);
void movieFitFormat(char* out, size_t size);
void aspectAdjust(int direction);
void movieFitAdjust(int direction);
void resolutionValue(char out[48]);
void resolutionFormat(char* out, size_t size);
void resolutionAdjust(int direction);
int saveResolution(const char* value);

// The window operations applying settings uses (replaceable by tests).
struct QzglWindowServices {
  bool (*is_fullscreen)(SDL_Window* window);
  int (*set_fullscreen)(SDL_Window* window, bool on);
  void (*size)(SDL_Window* window, int* width, int* height);
  int (*set_size)(SDL_Window* window, int width, int height);
  void (*set_resizable)(SDL_Window* window, bool on);
};
QzglWindowServices& qzgl_window_services();
