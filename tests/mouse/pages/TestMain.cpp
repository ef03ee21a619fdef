// Test entry of the page tests. The mouse library is loaded for the whole run;
// the process leaves without the library's unload hooks, whose log shutdown
// touches the library's own statics after they were destroyed.
#include <gtest/gtest.h>

#include <cstdio>
#include <unistd.h>

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    std::fflush(nullptr);
    _exit(result);
}
