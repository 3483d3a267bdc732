// Log line forms: time stamps, open lines, tabs, line-end conversion, UTF-8 output.
#include "support/log.h"

#include "vaskel.h"

#include "support/log_capture.h"
#include "support/tracked_memory.h"

#include <gtest/gtest.h>
#include <regex>
#include <string>

namespace {

// CP932 texts as the engine holds them.
const char COM_HEADING[] =
    "\x82\x62\x82\x6e\x82\x6c\x82\xcc\x8f\x89\x8a\xfa\x89\xbb\x2e\x2e\x2e\x20";  // ＣＯＭの初期化...
const char SUCCEEDED[] = "\x90\xac\x8c\xf7\x82\xb5\x82\xdc\x82\xb5\x82\xbd\x0a";  // 成功しました\n
const char HIRAGANA_A[] = "\x82\xa0";                                             // あ

bool Matches(const std::string& text, const std::string& pattern) {
    return std::regex_match(text, std::regex(pattern));
}

void ResetIndent() {
    while (GetLogIndent() > 0) DecreaseLogIndent();
}

TEST(Log, HeadingAndOutcomeShareOneUtf8Line) {
    LogCapture log;
    EXPECT_EQ(LogWrite(COM_HEADING), -1);
    EXPECT_EQ(LogWrite(SUCCEEDED), -1);
    EXPECT_TRUE(Matches(log.Read(), "[0-9]+:ＣＯＭの初期化\\.\\.\\. 成功しました\r\n"))
        << log.Read();
}

TEST(Log, EachNewLineGetsStampAndTabs) {
    LogCapture log;
    IncreaseLogIndent();
    IncreaseLogIndent();
    EXPECT_EQ(GetLogIndent(), 2);
    LogWrite("\n");
    LogWrite("first ");
    LogWrite("continued\n");
    LogWrite("second\n");
    ResetIndent();
    LogWrite("outer\n");
    EXPECT_TRUE(Matches(log.Read(),
                        "[0-9]+:\t\t\r\n"
                        "[0-9]+:\t\tfirst continued\r\n"
                        "[0-9]+:\t\tsecond\r\n"
                        "[0-9]+:outer\r\n"))
        << log.Read();
}

TEST(Log, DecreaseAtZeroStaysZero) {
    LogCapture log;
    EXPECT_EQ(GetLogIndent(), 0);
    EXPECT_EQ(DecreaseLogIndent(), 0);
    EXPECT_EQ(GetLogIndent(), 0);
    EXPECT_EQ(IncreaseLogIndent(), 0);
    EXPECT_EQ(GetLogIndent(), 1);
    DecreaseLogIndent();
    DecreaseLogIndent();
    EXPECT_EQ(GetLogIndent(), 0);
}

TEST(Log, OpenLogEmptiesTheFileAndResetsIndent) {
    LogCapture log;
    IncreaseLogIndent();
    LogWrite("old line\n");
    LogWrite("open ");
    OpenLog();
    EXPECT_EQ(log.Read(), "");
    EXPECT_EQ(GetLogIndent(), 0);
    LogWrite("new\n");  // starts a fresh line, not the open one
    EXPECT_TRUE(Matches(log.Read(), "[0-9]+:new\r\n")) << log.Read();
}

struct ConversionCase {
    const char* text;
    const char* expected;  // the file after the time stamp
};

class LogConversion : public ::testing::TestWithParam<ConversionCase> {};

TEST_P(LogConversion, ConvertsBareLineFeedsUpToTheFirstCarriageReturn) {
    LogCapture log;
    LogWrite(GetParam().text);
    EXPECT_EQ(log.ReadWithoutFirstStamp(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, LogConversion,
    ::testing::Values(ConversionCase{"a\nb\r\nc\nd", "a\r\nb\r\nc\nd"},  // stops at the CR LF pair
                      ConversionCase{"\n", "\r\n"},        // a line feed at the very start
                      ConversionCase{"\r\n\n", "\r\n\n"},  // first line feed already has CR
                      ConversionCase{"x\n\n\ny", "x\r\n\r\n\r\ny"},
                      ConversionCase{"plain", "plain"}, ConversionCase{"", ""}));

TEST(Log, TrailByteIsNeverTakenForALineFeed) {
    LogCapture log;
    // 0x81 starts a two-byte character, so the 0x0A after it is its second byte; the codec
    // replaces the invalid pair, but no carriage return may be inserted before it.
    LogWrite("\x81\nX\n");
    const std::string text = log.ReadWithoutFirstStamp();
    ASSERT_GE(text.size(), 3u);
    EXPECT_EQ(text.substr(text.size() - 3), "X\r\n");
    EXPECT_EQ(text.find('\r'), text.size() - 2) << text;
}

TEST(Log, LongAndLineFeedOnlyTextsConvertCompletely) {
    LogCapture log;
    const int32_t blocksBefore = GetTrackedBlockCount();

    std::string longText;
    std::string longExpected;
    for (int i = 0; i < 40; ++i) {
        longText += "0123456789\n";
        longExpected += "0123456789\r\n";
    }
    ASSERT_GT(longText.size(), 255u);
    LogWrite(longText.c_str());
    EXPECT_EQ(log.ReadWithoutFirstStamp(), longExpected);

    for (size_t count : {127u, 128u, 200u, 255u, 256u, 1000u}) {
        OpenLog();
        LogWrite(std::string(count, '\n').c_str());
        std::string expected;
        for (size_t i = 0; i < count; ++i) expected += "\r\n";
        EXPECT_EQ(log.ReadWithoutFirstStamp(), expected) << count << " line feeds";
    }
    // The temporary copy of a long conversion is released again.
    EXPECT_EQ(GetTrackedBlockCount(), blocksBefore);
}

TEST(Log, EmptyTextKeepsTheLineOpen) {
    LogCapture log;
    LogWrite("a");
    LogWrite("");
    LogWrite("b\n");
    LogWrite("c\n");
    EXPECT_TRUE(Matches(log.Read(), "[0-9]+:ab\r\n[0-9]+:c\r\n")) << log.Read();
}

TEST(Log, NothingIsWrittenWhileTheFolderIsEmpty) {
    LogCapture log;
    std::filesystem::remove(log.File());
    SetLogFolder("");
    EXPECT_STREQ(GetLogFolder(), "");
    EXPECT_EQ(LogWrite("dropped\n"), -1);
    EXPECT_EQ(LogPrintf("dropped %d", 1), -1);
    EXPECT_FALSE(std::filesystem::exists(log.File()));
}

TEST(Log, OverLongFolderTurnsTheLogOff) {
    LogCapture log;
    const std::string longFolder = log.Folder().string() + "/" + std::string(300, 'd');
    SetLogFolder(longFolder.c_str());
    EXPECT_STREQ(GetLogFolder(), "");
    const std::string fits(259, 'f');
    SetLogFolder(fits.c_str());
    EXPECT_EQ(GetLogFolder(), fits);
    SetLogFolder(log.Folder().c_str());
}

TEST(Log, PrintfAppendsLineFeedAndCutsToFit) {
    LogCapture log;
    EXPECT_EQ(LogPrintf("value %d %s", 42, "x"), -1);
    EXPECT_EQ(log.ReadWithoutFirstStamp(), "value 42 x\r\n");

    OpenLog();
    const std::string big(2000, 'b');
    LogPrintf("%s", big.c_str());
    EXPECT_EQ(log.ReadWithoutFirstStamp(), std::string(1022, 'b') + "\r\n");

    // A cut that would leave the first byte of a two-byte character drops it, so the line
    // feed stays a line feed.
    OpenLog();
    const std::string tail = std::string(1021, 'c') + HIRAGANA_A;
    LogPrintf("%s", tail.c_str());
    EXPECT_EQ(log.ReadWithoutFirstStamp(), std::string(1021, 'c') + "\r\n");
}

TEST(Log, NetworkErrorCarriesTheLastErrorCode) {
    LogCapture log;
    EXPECT_EQ(LogNetworkError(10054, "recv %s", "failed"), -1);
    EXPECT_EQ(log.ReadWithoutFirstStamp(), "ネットワークログ。recv failed[10054]\r\n");
}

}  // namespace
