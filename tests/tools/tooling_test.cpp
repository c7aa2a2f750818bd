// tooling_test.cpp -- the path and name arithmetic the programs beside the show put in their
// messages: folders made absolute, and lists of missing files shortened.
#include "tools/common/tooling.h"
#include <gtest/gtest.h>
#include <filesystem>
#include <string>
#include <vector>

TEST(ToolingText, AbsolutePathAgainstTheCurrentFolder)
{
    const std::string here = std::filesystem::current_path().string();
    struct Case {
        std::string given, expected;
    } cases[] = {
        {"", ""},
        {"/srv/show", "/srv/show"},
        {"/srv/show/", "/srv/show/"},  // already absolute: as given
        {"show", here + "/show"},
        {"./show/../other", here + "/other"},
        {".", here},  // the current folder itself, without a trailing separator
        {"show/.", here + "/show"},
        {"show/", here + "/show"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given);
        EXPECT_EQ(absolutePath(c.given), c.expected);
    }
}

TEST(ToolingText, ListNamesShortensAndNamesEachFileOnce)
{
    struct Case {
        std::vector<std::string> names;
        size_t shown;
        std::string expected;
    } cases[] = {
        {{}, 3, ""},
        {{"a"}, 3, "a"},
        {{"a", "b", "c"}, 3, "a, b, c"},
        {{"a", "b", "c", "d", "e"}, 3, "a, b, c and 2 more"},
        {{"a", "b", "a", "c"}, 3, "a, b, c"},  // a file loaded twice is missing once
        {{"a", "b", "c", "d"}, 4, "a, b, c, d"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(listNames(c.names, c.shown), c.expected);
}
