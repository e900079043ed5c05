// SPDX-License-Identifier: GPL-3.0-or-later
// Sample words, the export's 24-bit packing and the converter's command lines.
#include "audio/SampleConverters.h"
#include "audio/SoxCommand.h"

#include <gtest/gtest.h>

using Words = std::vector<std::int32_t>;

// Both import converters read little-endian samples and return words on one 24-bit scale: bytes 00
// 80 are -32768 and become -8388608. The strings are given explicit lengths because they hold zero
// bytes, at which a plain literal would end.
TEST(SampleWords, ImportConvertersAndBigEndianWords) {
    // 16-bit samples land on the 24-bit scale: -1 becomes -256, on the card FF FF FF 00.
    EXPECT_EQ(convert16bitStringTo32bitArray(std::string("\xff\xff\x00\x80\xff\x7f", 6)),
              (Words{-256, -32768 * 256, 32767 * 256}));
    EXPECT_EQ(toBigEndianWords(Words{-256}), (Bytes{0xFF, 0xFF, 0xFF, 0x00}));
    // 24-bit samples are sign-extended: 00 00 80 is -8388608, on the card FF 80 00 00.
    EXPECT_EQ(
        convert24bitStringTo32bitArray(std::string("\x00\x00\x80\xff\xff\x7f\xff\xff\xff", 9)),
        (Words{-8388608, 8388607, -1}));
    EXPECT_EQ(toBigEndianWords(Words{-8388608}), (Bytes{0xFF, 0x80, 0x00, 0x00}));
    // Two bytes are not a whole 24-bit sample and three are not a whole number of 16-bit ones. A
    // partial sample throws instead of being dropped or padded.
    EXPECT_THROW(convert24bitStringTo32bitArray("ab"), std::invalid_argument);
    EXPECT_THROW(convert16bitStringTo32bitArray("abc"), std::invalid_argument);
}

// swapEndian takes the card's big-endian words, four bytes each, and emits three bytes each,
// lowest first. At scale 1.0 the value is unchanged: 00 7F FF FF becomes FF FF 7F.
TEST(SampleWords, ExportPacksLow24BitsLittleEndian) {
    EXPECT_EQ(swapEndian(Bytes{0xFF, 0x80, 0x00, 0x00, 0x00, 0x7F, 0xFF, 0xFF}, 1.0),
              (Bytes{0x00, 0x00, 0x80, 0xFF, 0xFF, 0x7F}));
    // The top byte is cut off without clamping: 0x12345678 loses its 0x12.
    EXPECT_EQ(convert32bitArrayTo24bitString(Words{0x12345678, -1}),
              (Bytes{0x78, 0x56, 0x34, 0xFF, 0xFF, 0xFF}));
}

// The scale brings the loop's peak down to 8388607, the largest 24-bit value. A peak of 16777214
// is exactly twice that, so the factor is exactly 0.5 and can be compared without a tolerance.
TEST(SampleWords, ExportScaleTruncatesTowardZero) {
    EXPECT_EQ(exportScale(8388607), 1.0);
    EXPECT_EQ(exportScale(16777214), 0.5);
    const double scale = exportScale(16777214);
    // 16777214 -> 8388607, -16777215 -> -8388607 (not -8388608), 3 -> 1, -3 -> -1.
    EXPECT_EQ(swapEndian(toBigEndianWords(Words{16777214, -16777215, 3, -3}), scale),
              convert32bitArrayTo24bitString(Words{8388607, -8388607, 1, -1}));
    // A word still outside 24 bits after scaling keeps only its low 24 bits.
    EXPECT_EQ(swapEndian(toBigEndianWords(Words{40000000}), scale),
              convert32bitArrayTo24bitString(Words{20000000}));
    // The full 32-bit range scales without overflow.
    const double wide = exportScale(2147483648u);
    // INT32_MIN has magnitude 2147483648, which no int32 holds, hence the unsigned peak. It scales
    // to exactly -8388607, while INT32_MAX gives about 8388606.996 and truncates to 8388606.
    EXPECT_EQ(swapEndian(toBigEndianWords(Words{INT32_MIN, INT32_MAX}), wide),
              convert32bitArrayTo24bitString(Words{-8388607, 8388606}));
}

// The text is 20 * log10(volume) in decibels, with just enough digits to read back as the same
// double. Whole results keep ".0", and 1e-7 gives -140.0.
TEST(SoxText, GainIsShortestRoundTripWithFraction) {
    EXPECT_EQ(SoxCommand::gainText(1.0), "0.0");
    EXPECT_EQ(SoxCommand::gainText(0.5), "-6.020599913279624");
    EXPECT_EQ(SoxCommand::gainText(1e-7), "-140.0");
    EXPECT_EQ(SoxCommand::gainText(0.1), "-20.0");
    EXPECT_EQ(SoxCommand::gainText(0.25), "-12.041199826559248");
}

// The converter's one report of a file: read from the line after the file's own name, its own
// lines only (a name or a comment may hold anything).
TEST(SoxText, ProbeReportGivesFramesChannelsBitsAndRate) {
    using SoxCommand::SourceInfo;
    // Puts the name between the quotes unescaped, so a name may itself contain quotes and line
    // breaks.
    const auto report = [](const std::string& name, const std::string& lines) {
        return "\nInput File     : '" + name + "'\n" + lines;
    };
    // The duration line counts frames, not samples of both channels: 60 s at 44100 Hz is 2646000.
    const std::string wav = "Channels       : 2\nSample Rate    : 44100\nPrecision      : 24-bit\n"
                            "Duration       : 00:01:00.00 = 2646000 samples = 4500 CDDA sectors\n"
                            "File Size      : 15.9M\nBit Rate       : 2.12M\n"
                            "Sample Encoding: 24-bit Signed Integer PCM\n\n";
    struct Case {
        const char* what;
        std::string name;
        std::string output;
        // Empty when the parser must reject the report.
        std::optional<SourceInfo> info;
    };
    // The has_value comparison comes first, so b is dereferenced only when both sides hold a
    // value. Two empty results count as equal.
    const auto same = [](const std::optional<SourceInfo>& a, const std::optional<SourceInfo>& b) {
        return a.has_value() == b.has_value() &&
               (!a || (a->frames == b->frames && a->channels == b->channels && a->bits == b->bits &&
                       a->rate == b->rate));
    };
    // The quote and the lines inside this name imitate the report's own. Only a parser that skips
    // the whole known name finds 2 channels at 44100 Hz instead of 9 at 8000.
    const std::string tricky = "/m/x'\nChannels       : 9\nSample Rate    : 8000\n.wav";
    // A report without a precision gives 0 bits and one without a duration gives 0 frames, but a
    // report without a rate, or for another file, gives no result. In the comment case the "5
    // samples" line comes after the comment and must not count, so frames stay 0.
    for (const Case& c : std::initializer_list<Case>{
             {"a WAV file", "/m/a.wav", report("/m/a.wav", wav), SourceInfo{2646000, 2, 24, 44100}},
             {"a compressed file names no width", "/m/a.mp3",
              report("/m/a.mp3", "Channels       : 1\nSample Rate    : 48000\n"
                                 "Duration       : 00:00:01.04 = 46040 samples ~ 78.3 CDDA "
                                 "sectors\nSample Encoding: MPEG audio (layer I, II or III)\n"),
              SourceInfo{46040, 1, 0, 48000}},
             {"a rate of a million", "/m/b.wav",
              report("/m/b.wav", "Channels       : 1\nSample Rate    : 1e+06\n"),
              SourceInfo{0, 1, 0, 1000000}},
             {"a name that holds lines of a report", tricky, report(tricky, wav),
              SourceInfo{2646000, 2, 24, 44100}},
             {"a comment that holds lines of a report", "/m/c.flac",
              report("/m/c.flac", "Channels       : 2\nSample Rate    : 96000\n"
                                  "Comment        : 'x'\nDuration       : 0 = 5 samples\n"
                                  "Sample Encoding: 8-bit FLAC\n"),
              SourceInfo{0, 2, 0, 96000}},
             {"a name without an extension, and the type it was taken for", "/tmp/input",
              "\nInput File     : '/tmp/input' (wav)\n" + wav, SourceInfo{2646000, 2, 24, 44100}},
             {"another file's report", "/m/d.wav", report("/m/other.wav", wav), std::nullopt},
             {"no rate", "/m/e.wav", report("/m/e.wav", "Channels       : 2\n"), std::nullopt},
             {"nothing", "/m/f.wav", "", std::nullopt},
         })
        EXPECT_TRUE(same(SoxCommand::parseInfo(c.output, c.name), c.info)) << c.what;
}

// The converter can exit with 0 after a failed write, so its error text is searched for a FAIL
// line too. Progress output and warnings alone are no failure.
TEST(SoxText, FailureIsExitStatusOrFailLine) {
    using SoxCommand::failureMessage;
    using SoxCommand::reportedFailure;
    EXPECT_FALSE(reportedFailure({0, "", "\rIn:10% 00:00:01\rIn:100%\nsox WARN rate: clipped\n"}));
    const CommandResult diskFull{0, "",
                                 "In:50%\rsox FAIL sox: `/t/o.wav' error writing output "
                                 "file: No space left on device\n"};
    EXPECT_TRUE(reportedFailure(diskFull));
    // The message starts at "sox FAIL", leaving out the progress text before it and the line break
    // after it.
    EXPECT_EQ(failureMessage(diskFull),
              "sox FAIL sox: `/t/o.wav' error writing output file: No space left on device");
    // A truncated flac: the failure follows the progress display on its line, exit status 0.
    EXPECT_EQ(failureMessage({0, "",
                              "\nIn:0.00% 00:00:00.00 Clip:0    sox FAIL sox: `t.flac' "
                              "LOST_SYNC\nIn:24.8%\rDone.\nsox WARN flac: MD5\n"}),
              "sox FAIL sox: `t.flac' LOST_SYNC");
    EXPECT_EQ(failureMessage({2, "", "sox FAIL formats: can't open input file `x'\n"}),
              "sox FAIL formats: can't open input file `x'");
    // With no error text the message is built from the exit status; the standard output is not
    // quoted.
    EXPECT_EQ(failureMessage({1, "usage...", ""}), "The converter ended with exit status 1.");
    // Without a FAIL line, the error text itself becomes the message.
    EXPECT_EQ(failureMessage({-1, "", "sox: No such file or directory"}),
              "sox: No such file or directory");
}

// The converter command, argument by argument, after "sox", "-S" and the source path.
struct CommandCase {
    // When set, the source goes to one side of the stereo output and the other side is silent.
    bool split;
    int channels;
    // The source's width; 0 when its format names none, as for the compressed file in the probe
    // test.
    int bits;
    // Picks the side in split mode: 1 is left, 2 is right. It changes nothing in the other rows.
    int loop;
    std::vector<std::string> after;
};

TEST(SoxText, ConverterCommandTable) {
    using V = std::vector<std::string>;
    // The options before OUT describe the output file, and the effects follow it. The order is
    // part of what is tested, because sox reads its arguments by position.
    const V tail{"-r44.1k", "-twavpcm", "OUT", "gain", "-6.0"};
    // Takes a by value, so tail stays unchanged for the next row and calls can be nested.
    auto join = [](V a, const V& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    // Widths 16, 24 and 32 are passed on, and the others here (0, 8, 20, 64) become 24. Two output
    // channels are requested for a mono source or a split. In split mode remix runs after the
    // gain: "1,2" mixes a stereo source onto one side and "0" leaves the other silent.
    const std::vector<CommandCase> cases = {
        {false, 1, 16, 1, join({"-c2", "-b", "16"}, tail)},
        {false, 1, 32, 2, join({"-c2", "-b", "32"}, tail)},
        {false, 1, 8, 1, join({"-c2", "-b24"}, tail)},
        {false, 1, 0, 2, join({"-c2", "-b24"}, tail)},
        {false, 2, 24, 1, join({"-b", "24"}, tail)},
        {false, 2, 20, 2, join({"-b24"}, tail)},
        {true, 1, 16, 1, join(join({"-c2", "-b", "16"}, tail), {"remix", "1", "0"})},
        {true, 1, 24, 2, join(join({"-c2", "-b", "24"}, tail), {"remix", "0", "1"})},
        {true, 1, 8, 1, join(join({"-c2", "-b24"}, tail), {"remix", "1", "0"})},
        {true, 1, 64, 2, join(join({"-c2", "-b24"}, tail), {"remix", "0", "1"})},
        {true, 2, 32, 1, join(join({"-c2", "-b", "32"}, tail), {"remix", "1,2", "0"})},
        {true, 2, 24, 2, join(join({"-c2", "-b", "24"}, tail), {"remix", "0", "1,2"})},
        {true, 2, 8, 1, join(join({"-c2", "-b24"}, tail), {"remix", "1,2", "0"})},
        {true, 2, 0, 2, join(join({"-c2", "-b24"}, tail), {"remix", "0", "1,2"})},
    };
    for (const CommandCase& c : cases) {
        const V expected = join({"/opt/sox", "-S", "/music/in.mp3"}, c.after);
        EXPECT_EQ(SoxCommand::converterCommand("/opt/sox", "/music/in.mp3", "OUT", c.channels,
                                               c.bits, c.split, c.loop, "-6.0"),
                  expected)
            << "split " << c.split << " channels " << c.channels << " bits " << c.bits << " loop "
            << c.loop;
    }
    // The path stays one argument, with its space neither quoted nor escaped.
    EXPECT_EQ(SoxCommand::probeCommand("sox", "/a b.wav"), (V{"sox", "--i", "/a b.wav"}));
}
