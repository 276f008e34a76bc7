#include <gtest/gtest.h>
TEST(Engine, Placeholder) {}
