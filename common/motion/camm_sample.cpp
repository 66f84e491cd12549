#include "camm_sample.h"
