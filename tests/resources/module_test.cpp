// The built module carries its string table and its export table.
#include <cstring>

#include "platform/kernel/kernel.h"
#include "platform/user/user.h"
#include "tests/support/test_support.h"

namespace {

TEST(ModuleResources, StringTableComesFromTheModule) {
    HINSTANCE module = TestModule();
    // Instance values below 32 are load errors in 16-bit Windows, so nothing after this could
    // work.
    ASSERT_GE(module, 32);
    struct Case {
        UINT id;
        const char* text;
    };
    const Case cases[] = {
        {130, "Can't create directory"},
        {131, "Unable to start dialog"},
        {132, "Can't save configuration"},
        {250, "Width"},
        {251, "Height"},
        {252, "Unit"},
        {253, "Graphic"},
        {254, "Density"},
        {255, "FontPath"},
        {256, "Select"},
        {257, "Margins"},
    };
    for (const Case& c : cases) {
        // Starts with text that is in no case, so a load that writes nothing fails the comparison.
        char buffer[81] = "x";
        // The result counts characters without the closing null: 5 for "Width".
        EXPECT_EQ(LoadString(module, c.id, buffer, sizeof buffer),
                  static_cast<int16_t>(std::strlen(c.text)))
            << c.id;
        EXPECT_STREQ(buffer, c.text) << c.id;
    }
}

TEST(ModuleResources, LoadStringCutsToTheBufferAndMissesCleanly) {
    HINSTANCE module = TestModule();
    char buffer[5] = "abcd";
    // "FontPath" has 8 characters; a buffer of 5 takes 4 and the null.
    EXPECT_EQ(LoadString(module, 255, buffer, 5), 4);
    EXPECT_STREQ(buffer, "Font");
    // Strings are stored in blocks of 16 ids. 258 falls in the block from 256 to 271, which exists
    // because of 256 and 257. A miss must also empty the buffer.
    EXPECT_EQ(LoadString(module, 258, buffer, 5), 0);  // same block, no string
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(LoadString(module, 4000, buffer, 5), 0);  // no such block
    EXPECT_EQ(LoadString(0x7777, 250, buffer, 5), 0);   // no such module
}

TEST(ModuleResources, EntryPointsResolveByNameAndOrdinal) {
    HINSTANCE module = TestModule();
    void* byName = GetProcAddress(module, "WEP");
    ASSERT_NE(byName, nullptr);
    EXPECT_EQ(GetProcAddress(module, MAKEINTRESOURCE(19)), byName);
    EXPECT_EQ(GetProcAddress(module, "LibEntry"), nullptr);  // not exported
    EXPECT_EQ(GetProcAddress(module, MAKEINTRESOURCE(20)), nullptr);
    using Wep = int16_t (*)(int16_t);
    // Calls through the address found, which shows that it leads to a working function.
    EXPECT_NE(reinterpret_cast<Wep>(byName)(0), 0);
}

}  // namespace
