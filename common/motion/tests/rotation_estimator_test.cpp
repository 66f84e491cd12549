#include <gtest/gtest.h>

#include "rotation_estimator.h"

TEST(RotationEstimator, Placeholder) { SUCCEED(); }
