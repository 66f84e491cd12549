// A hand-held camera's motion for the stabilization samples, with rotation
// code of its own (the library's is what these samples test): the camera
// shaken by several frequencies between 2 and 8 Hz and a little noise,
// about 1.5° RMS in all, and optionally panning at a steady speed.
#pragma once

#include <string>
#include <vector>

namespace samplegen {

// Row-major 3 × 3; scene direction = camera(t) · lens-frame direction.
struct Turn {
    double m[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
};

struct ShakeMotion {
    double panDegreesPerSecond = 0;  // about the vertical, to the right
    // The camera's turn at time t seconds.
    Turn at(double t) const;
};

Turn multiply(const Turn& a, const Turn& b);  // a · b
Turn transposed(const Turn& t);
void apply(const Turn& t, const double in[3], double out[3]);

// Frame k's directions to frame 0's (d0 = A · dk) in the export's frame
// (x and y turned half round from the lens frame), as a unit quaternion
// w, x, y, z: what the truth files list.
void exportQuaternion(const Turn& camera0, const Turn& cameraK, double q[4]);

// The motion as a camera's motion metadata would hold it: gyroscope and
// accelerometer readings every `periodUs` over `seconds`, in the track's
// camera frame (x right, y up, z backwards), the camera looking at the
// export's centre. Each reading is (time µs, type 2 or 3, x, y, z).
struct MotionReading {
    long long timeUs;
    int type;  // 2 gyroscope (rad/s), 3 accelerometer (m/s², reading up at rest)
    double v[3];
};
std::vector<MotionReading> motionReadings(const ShakeMotion& motion, double seconds, long long periodUs);

// Writes "TIME_US W X Y Z" a line (C locale, 9 decimals) for each frame.
bool writeTruth(const std::string& path, const std::vector<long long>& timesUs, const std::vector<Turn>& turns);

}  // namespace samplegen
