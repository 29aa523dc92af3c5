#include "meridel/stream/IOStream.h"

#include <gtest/gtest.h>

TEST(IOStream, Placeholder) { SUCCEED(); }
