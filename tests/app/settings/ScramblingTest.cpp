#include "Scrambling.h"

#include <gtest/gtest.h>

#include <vector>

#include "NBOptions.h"

namespace {

std::string Hex(const std::string& bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

TEST(Scrambling, Rc4Base64AndMd5MatchPublishedVectors) {
    EXPECT_EQ(Hex(Rc4("Key", "Plaintext")), "bbf316e8d940af0ad3");
    EXPECT_EQ(Hex(Rc4("Wiki", "pedia")), "1021bf0420");
    EXPECT_EQ(Rc4("Key", Rc4("Key", "round trip")), "round trip");

    struct Case {
        const char* clear;
        const char* encoded;
    };
    for (const Case& c :
         {Case{"", ""}, Case{"f", "Zg=="}, Case{"fo", "Zm8="}, Case{"foo", "Zm9v"},
          Case{"foob", "Zm9vYg=="}, Case{"fooba", "Zm9vYmE="}, Case{"foobar", "Zm9vYmFy"}}) {
        EXPECT_EQ(Base64Encode(c.clear), c.encoded);
        EXPECT_EQ(Base64Decode(c.encoded), c.clear);
    }
    EXPECT_EQ(Base64Encode(std::string("\xFF\xFE\x00", 3)), "//4A");

    EXPECT_EQ(Md5Hex(""), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(Md5Hex("secret"), "5ebe2294ecd0e0f08eab7690d2a6ee69");
}

TEST(Scrambling, InvalidBase64DecodesAsFarAsItGoes) {
    struct Case {
        const char* text;
        const char* decoded;
    };
    for (const Case& c : {Case{"Zm9v!YmFy", "foo"}, Case{"Zm9vY", "foo"}, Case{"Zm9vYm", "foob"},
                          Case{"Zm9=vYmFy", "fo"}, Case{"***", ""}, Case{"Zg", "f"}}) {
        EXPECT_EQ(Base64Decode(c.text), c.decoded) << c.text;
    }
}

TEST(Scrambling, PasswordsAreRc4ThenBase64WithTheKey) {
    // Expected texts computed apart from this code (RC4 and base64 in Python).
    EXPECT_EQ(CNBOptions::ScramblePassword("secret", "Vq3Lm8Tz2K"), "5tpRMwX7");
    EXPECT_EQ(CNBOptions::ScramblePassword("p@ss w0rd", "Other-Key!"), "eoR3kWjvSiTj");
    // One character gives four base64 characters ending in "==".
    EXPECT_EQ(CNBOptions::ScramblePassword("x", "Vq3Lm8Tz2K"), "7Q==");
    EXPECT_EQ(CNBOptions::ScramblePassword("", "Vq3Lm8Tz2K"), "");

    EXPECT_EQ(CNBOptions::UnscramblePassword("5tpRMwX7", "Vq3Lm8Tz2K"), "secret");
    EXPECT_EQ(CNBOptions::UnscramblePassword("", "Vq3Lm8Tz2K"), "");
    // Garbage after the valid part: only the valid part is decoded.
    EXPECT_EQ(CNBOptions::UnscramblePassword("5tpRMwX7#%", "Vq3Lm8Tz2K"), "secret");

    const std::string key = CNBOptions::DefaultPasswordKey();
    ASSERT_EQ(key.size(), 10u);
    for (char c : key)
        EXPECT_TRUE(c > 0x20 && c < 0x7F) << key;
    for (const std::string& clear :
         std::vector<std::string>{"a", "ab", "abc", "two words", std::string("\0\xFF\x80", 3)}) {
        const std::string stored = CNBOptions::ScramblePassword(clear);
        EXPECT_EQ(stored.size() % 4, 0u);
        EXPECT_EQ(CNBOptions::UnscramblePassword(stored), clear);
        EXPECT_EQ(CNBOptions::UnscramblePassword(stored, key), clear);
    }
}

}  // namespace
