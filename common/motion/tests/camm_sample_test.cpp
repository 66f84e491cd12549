#include <gtest/gtest.h>

#include "camm_sample.h"

TEST(CammSample, Placeholder) { SUCCEED(); }
