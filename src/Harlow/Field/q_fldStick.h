// The stick heading: the heading in degrees of a pad port's stick, with its dead zone, and the
// d-pad standing in for the left stick in the default mode.
#pragma once
#include <cstdint>

// 0 when the stick rests in the dead zone, else a heading in (0, 360]: up 360, right 270, down 180,
// left 90 (nominal; console float rules). Mode 0 reads the left stick and the d-pad, any other
// mode the right stick.
float Q_FldStick_GetHeading(int32_t port, int32_t mode);
