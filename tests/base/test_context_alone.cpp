// A program that names nothing of the file system and only makes a context: the context still has its file
// system, and reading through a context finds what is mounted, however the libraries were linked.
#include <gtest/gtest.h>

#include "base/QvContext.h"

TEST(ContextAlone, HasItsFileSystem) {
    QvContext context("Ravelox");
    EXPECT_NE(context.getFileSystem(), nullptr);
    int size = -1;
    EXPECT_EQ(context.loadFile("no/such/file.txt", &size, false), nullptr);
    EXPECT_EQ(size, 0);
}
