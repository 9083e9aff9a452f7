// The syntaxes of attribute values, as tables of written text and value read.
#include <gtest/gtest.h>

#include <locale.h>
#include <clocale>

#include "graph/stylesheet/TexturePath.h"
#include "graph/stylesheet/ValueSyntax.h"

namespace {

// Sentinel value that a failed parse must leave in the caller's variable, so the loop can tell
// that ParseUnsigned writes only on success.
constexpr uint32_t kUntouched = 0xDEADBEEF;

TEST(ValueSyntaxTest, UnsignedAndIntegerReadLikeStreams) {
    struct Case {
        const char* text;
        bool parses;
        uint32_t unsignedValue;
        int32_t integerValue;
    };
    const Case cases[] = {
        {"42", true, 42, 42},
        {"  7px", true, 7, 7},  // blanks skipped, stops at the unit
        {"+12", true, 12, 12},
        {"3.9", true, 3, 3},  // stops at the point
        {"4294967295", true, 4294967295u, 0},
        {"", false, 0, 0},
        {"abc", false, 0, 0},
        {"- 5", false, 0, 0},
    };
    // Rows that are refused must still hold kUntouched afterwards; rows that parse must hold the
    // unsigned value of their row.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        uint32_t u = kUntouched;
        EXPECT_EQ(ParseUnsigned(c.text, u), c.parses);
        EXPECT_EQ(u, c.parses ? c.unsignedValue : kUntouched);
    }
    // A minus sign or a value beyond 32 bits keeps the default instead of
    // wrapping into a huge size.
    uint32_t u = 9;
    EXPECT_FALSE(ParseUnsigned("-1", u));
    EXPECT_FALSE(ParseUnsigned("4294967296", u));
    EXPECT_EQ(u, 9u);

    int32_t i = 5;
    // INT32_MIN is still accepted, while one past INT32_MAX at 186 is refused; the refusals at 186
    // and 187 keep the -17 read at 184.
    EXPECT_TRUE(ParseInteger("-2147483648", i));
    EXPECT_EQ(i, INT32_MIN);
    EXPECT_TRUE(ParseInteger(" -17s", i));
    EXPECT_EQ(i, -17);
    EXPECT_FALSE(ParseInteger("2147483648", i));
    EXPECT_FALSE(ParseInteger("x1", i));
    EXPECT_EQ(i, -17);
}

TEST(ValueSyntaxTest, NumbersIgnoreTheLocale) {
    // The core runs under the user's locale; a French one writes 1,5.
    locale_t french = newlocale(LC_ALL_MASK, "fr_FR.ISO-8859-1", nullptr);
    ASSERT_NE(french, nullptr) << "install the fr_FR.ISO-8859-1 locale";
    // uselocale switches only the calling thread, so the French decimal comma applies to this
    // test, and 214 puts the previous locale back.
    locale_t previous = uselocale(french);
    // Checks the premise: without a comma as the decimal point, the cases below would not show
    // that the locale is ignored.
    ASSERT_EQ(localeconv()->decimal_point[0], ',');

    struct Case {
        const char* text;
        bool parses;
        float value;
    };
    // "1,5" reads as 1 because only the point separates decimals, and "1e" keeps the 1 before the
    // dangling exponent; inf, nan and 1e60, which overflows a float, are all refused.
    const Case cases[] = {
        {"1.5", true, 1.5f}, {" -2.25", true, -2.25f}, {"+3e2", true, 300.0f}, {".5", true, 0.5f},
        {"1,5", true, 1.0f}, {"7.5px", true, 7.5f},    {"1e", true, 1.0f},     {"", false, 0},
        {"abc", false, 0},   {"inf", false, 0},        {"nan", false, 0},      {"1e60", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // -99 is the value that a refused text must leave untouched.
        float value = -99;
        EXPECT_EQ(ParseNumber(c.text, value), c.parses);
        EXPECT_FLOAT_EQ(value, c.parses ? c.value : -99.0f);
    }
    uselocale(previous);
    freelocale(french);
}

TEST(ValueSyntaxTest, Colours) {
    struct Case {
        const char* text;
        uint32_t value;
    };
    // Exactly eight hex digits in either case are read; six or ten digits give 0, and "FFzz00G1"
    // gives 0xFF000001 because z and G count as zero digits.
    const Case cases[] = {
        {"FF000000", 0xFF000000}, {"20000000", 0x20000000},
        {"aBcDeF12", 0xABCDEF12}, {"FF0000", 0},  // six digits: transparent black
        {"FF00000000", 0},        {"", 0},
        {"FFzz00G1", 0xFF000001},  // characters that are no digit count 0
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseColour(c.text), c.value) << c.text;
}

TEST(ValueSyntaxTest, SideAndOrientationFlags) {
    struct Case {
        const char* text;
        uint32_t value;
    };
    // Names combine with a bar: top 1, left 2, hcenter 4, right 8, vcenter 16, bottom 32, relative
    // 64, tangent 128. So left|bottom is 2+32=34 and center is 4+16=20. A plain number is taken as
    // the mask as it stands, and an unknown name such as "nothing" adds nothing.
    const Case sides[] = {
        {"left|bottom", 34},
        {"center", 20},
        {"12", 12},
        {"leftish", 0},
        {"top", 1},
        {"hcenter", 4},
        {"right", 8},
        {"vcenter", 16},
        {"relative", 64},
        {"tangent", 128},
        {"left|nothing|top", 3},
        {"Left", 0},  // names are case-sensitive
        {"", 0},
    };
    for (const Case& c : sides)
        EXPECT_EQ(ParseSideFlags(c.text), c.value) << c.text;
    // vertical is 1 and variable is 2, so vertical|variable gives 3; an unknown word gives 0, the
    // same as horizontal.
    const Case orientations[] = {
        {"horizontal", 0}, {"vertical", 1}, {"vertical|variable", 3}, {"2", 2}, {"sideways", 0},
    };
    for (const Case& c : orientations)
        EXPECT_EQ(ParseOrientationFlags(c.text), c.value) << c.text;
    EXPECT_TRUE(ParseLogarithmic("logarithmic"));
    EXPECT_FALSE(ParseLogarithmic("Logarithmic"));
    EXPECT_FALSE(ParseLogarithmic("linear"));
}

TEST(ValueSyntaxTest, ListsAndNumberFormats) {
    using List = std::vector<std::string>;
    // A trailing separator adds no empty item, but an empty field between two separators is kept;
    // ";" yields one empty item and "" yields none.
    EXPECT_EQ(SplitList("Mon;Tue;"), (List{"Mon", "Tue"}));
    EXPECT_EQ(SplitList("Mon;;Tue"), (List{"Mon", "", "Tue"}));
    EXPECT_EQ(SplitList(";"), (List{""}));
    EXPECT_EQ(SplitList(""), List{});

    struct Case {
        const char* format;
        int width;
        int precision;
    };
    const Case formats[] = {{"6.1", 6, 1}, {"", 0, 0}, {"4", 4, 0}, {".2", 0, 2}, {"%H:%M", 0, 0}};
    for (const Case& c : formats) {
        // The -1 start values show that both outputs are written for every format, with 0 for a
        // missing part; "%H:%M" has no width.precision form and gives 0, 0.
        int width = -1, precision = -1;
        ParseNumberFormat(c.format, width, precision);
        EXPECT_EQ(width, c.width) << c.format;
        EXPECT_EQ(precision, c.precision) << c.format;
    }
}

TEST(TexturePathTest, RelativeNamesAreReadFromTheStylesheetFolder) {
    EXPECT_EQ(StylesheetFolder("C:\\graphs\\day.xml"), "C:\\graphs\\");
    EXPECT_EQ(StylesheetFolder("/home/me/Stylesheets/day.xml"), "/home/me/Stylesheets/");
    EXPECT_EQ(StylesheetFolder("day.xml"), "");

    struct Case {
        const char* folder;
        const char* value;
        const char* background;
        const char* needle;
    };
    // A background value gets the folder prefix unless it starts with a slash, a drive letter, a
    // URL scheme or $. A needle value gets the prefix only when it has no folder part of its own,
    // even when it starts with $. Under a slash folder, a leading backslash is not absolute, so
    // "\a.png" is prefixed for both. An empty value stays empty.
    const Case cases[] = {
        {"C:\\graphs\\", "img\\sky.png", "C:\\graphs\\img\\sky.png", "img\\sky.png"},
        {"C:\\graphs\\", "needle.png", "C:\\graphs\\needle.png", "C:\\graphs\\needle.png"},
        {"/srv/st/", "img/sky.png", "/srv/st/img/sky.png", "img/sky.png"},
        {"/srv/st/", "/usr/share/sky.png", "/usr/share/sky.png", "/usr/share/sky.png"},
        {"/srv/st/", "http://example.org/a.png", "http://example.org/a.png",
         "http://example.org/a.png"},
        {"/srv/st/", "https://example.org/a.png", "https://example.org/a.png",
         "https://example.org/a.png"},
        {"/srv/st/", "D:\\pics\\a.png", "D:\\pics\\a.png", "D:\\pics\\a.png"},
        {"/srv/st/", "$MOONPICTURE", "$MOONPICTURE", "/srv/st/$MOONPICTURE"},
        {"/srv/st/", "\\a.png", "/srv/st/\\a.png", "/srv/st/\\a.png"},
        {"", "sky.png", "sky.png", "sky.png"},  // a stylesheet path without a folder
        {"/srv/st/", "", "", ""},
    };
    for (const Case& c : cases) {
        // Labels each failure with its folder and value, since several rows share the same folder.
        SCOPED_TRACE(std::string(c.folder) + " + " + c.value);
        EXPECT_EQ(ResolveBackgroundTexture(c.folder, c.value), c.background);
        EXPECT_EQ(ResolveNeedleTexture(c.folder, c.value), c.needle);
    }
}

}  // namespace
