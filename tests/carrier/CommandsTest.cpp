/*
 * Runs encodeCommand and decodeCommand end to end: text goes from a RecordingView through a
 * CarrierImage into a file in a temporary folder and back, while the view records the calls made
 * on it. The fixture shares one image and one pair of file names within a test, so a later command
 * starts from the picture and files the earlier one left. Row 1 of a carrier holds the text length
 * at x = 1 and character k at x = k + 1, where the tests look directly. An encode saves as
 * Code.bmp and then renames to Code.code; a decode renames the other way, reads, and renames back.
 * Which name remains therefore shows how far a command got.
 */
#include "carrier/Commands.h"

#include "BmpBuilder.h"
#include "Carriers.h"
#include "ErrorOf.h"
#include "RecordingView.h"
#include "TempFolder.h"
#include "base/Error.h"
#include "carrier/CarrierLayout.h"
#include "carrier/TextCharacters.h"
#include "picture/BmpReader.h"
#include "picture/BmpWriter.h"
#include "picture/ByteSource.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <sys/stat.h>

using carrier::CarrierFiles;
using carrier::CarrierImage;

namespace {

class Commands : public testing::Test {
protected:
    TempFolder folder;
    // Built from folder, so it must stay declared after it: members are initialised in declaration
    // order.
    CarrierFiles files = CarrierFiles::inFolder(folder.path());
    // Holds no picture yet, only the size of the one that the first successful encode makes. A
    // decode puts the loaded file in its place.
    CarrierImage image { carrier::freshWidth, carrier::freshHeight };

    void encode(const std::string& text)
    {
        RecordingView view(text);
        carrier::encodeCommand(view, image, files);
    }
    // Besides returning the text, this replaces the picture in image with the one loaded, so a
    // following encode writes into that picture.
    std::string decode()
    {
        RecordingView view;
        carrier::decodeCommand(view, image, files);
        return view.output;
    }
    // The carrier file that a decode would read: the working name when both names exist, because
    // an encode never replaces an older resting file.
    picture::Bitmap storedCarrier() const
    {
        return picture::loadBmpFile(folder.exists("Code.bmp") ? files.workingName : files.restingName);
    }
};

}

TEST_F(Commands, EncodeRunsItsStepsInOrderAndLeavesTheRestingFile)
{
    RecordingView view("abc");
    carrier::encodeCommand(view, image, files);

    // Three calls set up the progress bar and the caption, then each of the three characters
    // brings one setProgressPosition and one repaint.
    const std::vector<std::string> expected { "setProgressRange", "setProgressPosition", "showLength",
        "setProgressPosition", "repaint", "setProgressPosition", "repaint", "setProgressPosition",
        "repaint" };
    EXPECT_EQ(view.calls, expected);
    EXPECT_EQ(view.lengthCaption, "3");
    EXPECT_EQ(view.progressMaximum, 3);
    EXPECT_EQ(view.progressPosition, 3);
    EXPECT_EQ(view.repaints, 3);
    EXPECT_EQ(folder.names(), std::vector<std::string> { "Code.code" });

    // A fresh PNG carrier, which is made as it is written, reports the same steps.
    RecordingView pngView("abc");
    // The fixture's image already holds the picture of the first encode, so a fresh carrier needs
    // an image of its own.
    CarrierImage freshImage(carrier::freshWidth, carrier::freshHeight);
    carrier::encodeCommand(pngView, freshImage, CarrierFiles::singleForSaving(folder.file("carrier.png")));
    EXPECT_EQ(pngView.calls, expected);
    EXPECT_EQ(pngView.lengthCaption, "3");

    const picture::Bitmap stored = picture::loadBmpFile(files.restingName);
    EXPECT_EQ(stored.width(), 505);
    EXPECT_EQ(stored.height(), 17);
    // The length and the character codes lie in the low byte of the colour: 3 for the length, 0x61
    // for 'a' at x = 2, 0x63 for 'c' at x = 4. The pixel after the last character keeps the white
    // of a fresh carrier.
    EXPECT_EQ(stored.pixel(1, 1), 3u);
    EXPECT_EQ(stored.pixel(2, 1), 0x61u);
    EXPECT_EQ(stored.pixel(4, 1), 0x63u);
    EXPECT_EQ(stored.pixel(5, 1), picture::whiteColour);
}

TEST_F(Commands, DecodeRunsItsStepsInOrderAndRenamesBack)
{
    encode("abc");
    RecordingView view;
    // Leftover output that has to be gone at the end: without clearOutput as the first call, "abc"
    // would be appended to it.
    view.output = "Выходной текст\r\n";
    carrier::decodeCommand(view, image, files);

    const std::vector<std::string> expected { "clearOutput", "setProgressRange", "setProgressPosition",
        "showLength", "appendOutput", "setProgressPosition", "repaint", "appendOutput", "setProgressPosition",
        "repaint", "appendOutput", "setProgressPosition", "repaint" };
    EXPECT_EQ(view.calls, expected);
    EXPECT_EQ(view.output, "abc");
    EXPECT_EQ(view.lengthCaption, "3");
    EXPECT_EQ(view.progressMaximum, 3);
    EXPECT_EQ(folder.names(), std::vector<std::string> { "Code.code" });
}

class CommandsRoundTrip : public Commands, public testing::WithParamInterface<CarrierText> { };

TEST_P(CommandsRoundTrip, GivesBackTheText)
{
    encode(GetParam().text);
    EXPECT_EQ(decode(), GetParam().text);
    // Works only if the first decode renamed the file back and left its contents as they were.
    EXPECT_EQ(decode(), GetParam().text) << "a second decode";
    EXPECT_EQ(folder.names(), std::vector<std::string> { "Code.code" });
}

INSTANTIATE_TEST_SUITE_P(Texts, CommandsRoundTrip, testing::ValuesIn(carrierTexts()),
    [](const auto& info) { return std::string(info.param.name); });

// The caption counts stored bytes, one for each character in Windows-1251: 13 Cyrillic letters, a
// space, CR and LF make 16. The same text takes 29 bytes in the UTF-8 of this source.
TEST_F(Commands, TheInitialSourceTextStoresSixteenBytes)
{
    RecordingView view("Исходный текст\r\n");
    carrier::encodeCommand(view, image, files);
    EXPECT_EQ(view.lengthCaption, "16");
}

TEST_F(Commands, EmptyTextStoresABlackLengthPixel)
{
    RecordingView view("");
    carrier::encodeCommand(view, image, files);
    EXPECT_EQ(view.lengthCaption, "0");
    EXPECT_EQ(view.progressMaximum, 0);
    // A length of 0 is the colour 0, so the pixel differs from the white of an untouched one.
    EXPECT_EQ(picture::loadBmpFile(files.restingName).pixel(1, 1), 0u);
    RecordingView reader;
    carrier::decodeCommand(reader, image, files);
    EXPECT_EQ(reader.output, "");
    EXPECT_EQ(reader.lengthCaption, "0");
}

// Both encodes write into the same image, and the second touches just the length pixel and x = 2
// and 3. The 'c' at x = 4 and the 'f' at x = 7 stay in the picture, but the new length of 2 keeps
// them out of the decoded text.
TEST_F(Commands, AShorterTextAfterALongerOneLeavesTheLongerTail)
{
    encode("abcdef");
    encode("xy");
    EXPECT_EQ(folder.names(), (std::vector<std::string> { "Code.bmp", "Code.code" }));
    EXPECT_EQ(decode(), "xy");
    const picture::Bitmap stored = storedCarrier();
    EXPECT_EQ(stored.pixel(4, 1), picture::Colour('c'));
    EXPECT_EQ(stored.pixel(7, 1), picture::Colour('f'));
}

TEST_F(Commands, DecodeKeepsTheRestOfALoadedCoverPicture)
{
    BmpBuilder cover;
    cover.width = 8;
    cover.height = 4;
    // Gives each pixel a colour of its own, so a moved or overwritten pixel shows up in the
    // comparisons below.
    cover.pixels
        = BmpBuilder::rows24(8, 4, [](int x, int y) { return std::uint32_t(0x102030 + x * 16 + y); });
    writeFileBytes(files.restingName, cover.build());
    // Called to load the cover into image; its text is ignored. The length pixel reads as
    // 0x102041, far more than the 6 characters that a row of 8 pixels has room for.
    decode();
    encode("hi");
    const picture::Bitmap stored = storedCarrier();
    EXPECT_EQ(stored.pixel(1, 1), 2u);
    EXPECT_EQ(stored.pixel(2, 1), picture::Colour('h'));
    EXPECT_EQ(stored.pixel(0, 1), std::uint32_t(0x102030 + 1));
    // "hi" ends at x = 3, so x = 4 is the first pixel of the row that the encode must leave alone.
    EXPECT_EQ(stored.pixel(4, 1), std::uint32_t(0x102030 + 4 * 16 + 1));
    EXPECT_EQ(stored.pixel(7, 3), std::uint32_t(0x102030 + 7 * 16 + 3));
}

TEST_F(Commands, ZeroBytesNeverReachTheOutput)
{
    RecordingView writer(std::string("a\0b", 3));
    // The length is given in the string above because a string made from a plain literal would end
    // at the zero byte. The zero is stored and counted, hence the caption "3"; the default decode
    // drops it from the output, while one with rawBytes keeps it.
    carrier::encodeCommand(writer, image, files, carrier::rawBytes());
    RecordingView reader;
    carrier::decodeCommand(reader, image, files);
    EXPECT_EQ(reader.output, "ab");
    EXPECT_EQ(reader.lengthCaption, "3");
    RecordingView raw;
    carrier::decodeCommand(raw, image, files, carrier::rawBytes());
    EXPECT_EQ(raw.output, std::string("a\0b", 3));
}

// Texts longer than the carrier's row widen it, so nothing is cut.
struct WideningCase {
    const char* name;
    int width; // 0: the carrier is loaded from an empty file
    int height;
    std::size_t length;
    // The larger of width and length + 2, as the row spends two pixels before the text; the height
    // is at least 2, so that row 1 exists.
    int expectedWidth;
    int expectedHeight;
    /// The cover is a white 32-bit picture loaded from a file whose masks put red in the low
    /// byte, the reverse of the usual order, instead of a fresh one.
    bool maskedCover = false;
};

// Has to be in the namespace of WideningCase, where GoogleTest finds it by argument-dependent
// lookup when it prints a parameter.
void PrintTo(const WideningCase& row, std::ostream* out) { *out << row.name; }

namespace {

picture::Bitmap maskedCover(int width, int height)
{
    BmpBuilder file;
    file.width = width;
    file.height = height;
    file.bitsPerPixel = 32;
    file.compression = 3;
    file.masks = { 0x000000FF, 0x0000FF00, 0x00FF0000 };
    // Three 0xFF bytes give white under either order of the masks. At four bytes a pixel the rows
    // need no padding, so one flat loop fills them.
    for (int i = 0; i < width * height; ++i)
        file.pixels.insert(file.pixels.end(), { 0xFF, 0xFF, 0xFF, 0x00 });
    return picture::decodeBmp(file.build());
}

}

class CommandsWidening : public Commands, public testing::WithParamInterface<WideningCase> { };

TEST_P(CommandsWidening, WidensToTheTextAndKeepsEveryPixel)
{
    const WideningCase& row = GetParam();
    if (row.width == 0) {
        writeFileBytes(files.restingName, {});
        // The decode fails, yet it leaves the empty picture in image, and that is the carrier the
        // encode below has to widen.
        EXPECT_EQ(errorOf([&] { decode(); }), "TProgressBar property out of range");
    } else {
        picture::Bitmap cover = row.maskedCover ? maskedCover(row.width, row.height)
                                                : picture::Bitmap::white(row.width, row.height);
        // Marks two opposite corners. Neither lies in row 1 for the sizes used, so the text cannot
        // overwrite them and they must survive the widening at the same coordinates.
        cover.setPixel(0, 0, 0x123456);
        cover.setPixel(row.width - 1, row.height - 1, 0x654321);
        image.replace(std::move(cover));
    }
    const std::string text(row.length, 'z');
    encode(text);
    const picture::Bitmap stored = storedCarrier();
    EXPECT_EQ(stored.width(), row.expectedWidth);
    EXPECT_EQ(stored.height(), row.expectedHeight);
    if (row.width != 0) {
        EXPECT_EQ(stored.pixel(0, 0), 0x123456u);
        EXPECT_EQ(stored.pixel(row.width - 1, row.height - 1), 0x654321u);
    }
    if (row.expectedWidth > row.width) {
        // Looks in row 0 because in row 1 the last new column holds a character.
        EXPECT_EQ(stored.pixel(row.expectedWidth - 1, 0), picture::whiteColour);
    }
    if (row.expectedHeight > row.height) {
        // Column 0 stays free of text and length, so it shows the fill colour even when the new
        // row is row 1.
        EXPECT_EQ(stored.pixel(0, row.expectedHeight - 1), picture::whiteColour);
    }
    EXPECT_EQ(decode(), text);
}

// The sizes sit at the limits: 8 characters need 8 + 2 = 10 pixels and just fit, 9 need 11, and an
// empty text still needs 2 by 2.
INSTANTIATE_TEST_SUITE_P(Carriers, CommandsWidening,
    testing::Values(WideningCase { "fits", 10, 3, 8, 10, 3 },
        WideningCase { "one_too_many", 10, 3, 9, 11, 3 },
        WideningCase { "one_row_grows_to_two", 4, 1, 2, 4, 2 }, WideningCase { "empty_file", 0, 0, 3, 5, 2 },
        WideningCase { "empty_text_into_empty_file", 0, 0, 0, 2, 2 },
        WideningCase { "masked_32_bit_cover", 4, 3, 5, 7, 3, true }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Commands, DecodeReadsOnlyTheCharactersTheRowHas)
{
    picture::Bitmap carrierFromElsewhere = picture::Bitmap::white(6, 3);
    // Claims far more text than a row 6 pixels wide can hold. The decode shows the stored 1000 in
    // the caption but reads, and sets the progress range to, 6 - 2 = 4 characters.
    carrier::putLength(carrierFromElsewhere, 1000);
    carrier::WritableCharacterPixels pixels(carrierFromElsewhere, 4);
    for (int k = 1; k <= 4; ++k)
        pixels.put(k, std::uint8_t('0' + k));
    picture::saveBmpFile(carrierFromElsewhere, files.restingName);

    RecordingView view;
    carrier::decodeCommand(view, image, files);
    EXPECT_EQ(view.output, "1234");
    EXPECT_EQ(view.lengthCaption, "1000");
    EXPECT_EQ(view.progressMaximum, 4);
    EXPECT_EQ(view.progressPosition, 4);
}

// The most the length pixel counts is stored, every character in its pixel: in a PNG carrier,
// which is made a piece of a row at a time as it is written, so that the test needs no 816 MiB
// of pixels and the characters at the pieces' edges are there too.
TEST_F(Commands, StoresTheLongestTextTheLengthPixelCounts)
{
    std::string text(std::size_t(carrier::maxTextLength), ' ');
    for (std::size_t k = 0; k < text.size(); ++k)
        text[k] = char('a' + k % 26);
    RecordingView view(text);
    CarrierImage fresh(carrier::freshWidth, carrier::freshHeight);
    const CarrierFiles png = CarrierFiles::singleForSaving(folder.file("longest.png"));
    EXPECT_EQ(errorOf([&] { carrier::encodeCommand(view, fresh, png); }), "no error");
    EXPECT_EQ(view.lengthCaption, "16777215");
    const picture::FileSource source(png.workingName);
    const std::unique_ptr<carrier::TextCharacters> stored
        = carrier::readTextCharacters(source, "longest.png");
    ASSERT_EQ(stored->length(), 16777215);
    std::string read(text.size(), '\0');
    stored->read(1, std::span(reinterpret_cast<std::uint8_t*>(read.data()), read.size()));
    // Compared inside EXPECT_TRUE so that a failure does not print two strings of 16 million
    // characters. The message adds 1 to the offset because characters are counted from 1.
    EXPECT_TRUE(read == text) << "the first character that differs is character "
                              << std::mismatch(read.begin(), read.end(), text.begin()).first - read.begin()
            + 1;
}

TEST_F(Commands, RefusesATextLongerThanTheLengthPixelCounts)
{
    encode("before");
    const auto before = readFileBytes(files.restingName);
    // One more than 16777215, or 0xFFFFFF, the largest number that 24 bits of colour hold.
    RecordingView view(std::string(std::size_t(carrier::maxTextLength) + 1, 'a'));
    EXPECT_EQ(errorOf([&] { carrier::encodeCommand(view, image, files); }),
        "The text is 16777216 bytes long, but a carrier holds at most 16777215 bytes");
    EXPECT_TRUE(view.calls.empty());
    EXPECT_EQ(readFileBytes(files.restingName), before);
    // The width is still that of the first encode, so the refusal comes before the picture is
    // widened.
    EXPECT_EQ(image.carrier()->width(), 505);
}

TEST_F(Commands, RefusesAnUnstorableCharacterBeforeAnythingChanges)
{
    RecordingView view("Привет\r\nмир 漢字");
    // The column counts characters, not bytes: "мир" and the space take columns 1 to 4 of the
    // second line.
    EXPECT_EQ(errorOf([&] { carrier::encodeCommand(view, image, files); }),
        "The character \"漢\" (U+6F22) at line 2, column 5 cannot be stored: Windows-1251 has no such "
        "character");
    EXPECT_TRUE(view.calls.empty());
    EXPECT_FALSE(image.isPresent());
    EXPECT_TRUE(folder.names().empty());
}

TEST_F(Commands, DecodeWithoutACarrierFileClearsTheOutputAndNamesTheFile)
{
    RecordingView view;
    view.output = "old";
    view.lengthCaption = "7";
    EXPECT_EQ(errorOf([&] { carrier::decodeCommand(view, image, files); }),
        "Cannot open file \"" + folder.path() + "Code.bmp\". No such file or directory");
    EXPECT_EQ(view.output, "");
    // The output is cleared before the file is opened, but the caption changes only after a
    // successful load.
    EXPECT_EQ(view.lengthCaption, "7");
    EXPECT_FALSE(image.isPresent());
}

TEST_F(Commands, DecodeOfAnInvalidFileKeepsTheOldCarrierAndTheWorkingName)
{
    encode("abc");
    writeFileBytes(
        files.restingName, { 'n', 'o', 't', ' ', 'a', ' ', 'b', 'i', 't', 'm', 'a', 'p', '!', '!', '!' });
    RecordingView view;
    view.lengthCaption = "3";
    EXPECT_EQ(errorOf([&] { carrier::decodeCommand(view, image, files); }), "Bitmap image is not valid");
    EXPECT_EQ(view.output, "");
    EXPECT_EQ(view.lengthCaption, "3");
    // A failed load must not replace the picture already in image, which still has the length of
    // "abc".
    EXPECT_EQ(carrier::getLength(*image.carrier()), 3);
    // The failure falls between the two renames, so the file stays under its working name.
    EXPECT_EQ(folder.names(), std::vector<std::string> { "Code.bmp" });
}

TEST_F(Commands, DecodeOfAnEmptyFileStopsAtTheProgressRange)
{
    writeFileBytes(files.restingName, {});
    RecordingView view;
    EXPECT_EQ(
        errorOf([&] { carrier::decodeCommand(view, image, files); }), "TProgressBar property out of range");
    // No call for the progress range is recorded, because that step is the one that fails. The
    // file has been loaded by then, as the empty picture in image shows.
    EXPECT_EQ(view.calls, std::vector<std::string> { "clearOutput" });
    EXPECT_EQ(view.lengthCaption, "");
    ASSERT_TRUE(image.isPresent());
    EXPECT_TRUE(image.carrier()->isEmpty());
    EXPECT_EQ(folder.names(), std::vector<std::string> { "Code.bmp" });

    // Saved again, the empty carrier gives an empty file.
    picture::saveBmpFile(*image.carrier(), files.workingName);
    EXPECT_TRUE(readFileBytes(files.workingName).empty());
}

TEST_F(Commands, EncodeIntoAnUnwritableNameShowsTheTextAndRenamesNothing)
{
    // A folder in the place of the working file makes the save fail after the text has gone into
    // the picture, so the caption, the progress and the length in image are already those of
    // "abc".
    ASSERT_EQ(::mkdir(files.workingName.c_str(), 0755), 0);
    RecordingView view("abc");
    EXPECT_EQ(errorOf([&] { carrier::encodeCommand(view, image, files); }),
        "Cannot create file \"" + files.workingName + "\". Is a directory");
    EXPECT_EQ(view.lengthCaption, "3");
    EXPECT_EQ(view.progressPosition, 3);
    EXPECT_EQ(carrier::getLength(*image.carrier()), 3);
    // The one name left is the folder made above: a failed save must not go on to the rename.
    EXPECT_EQ(folder.names(), std::vector<std::string> { "Code.bmp" });
}

TEST_F(Commands, SingleFileNamesDoNoRenames)
{
    const CarrierFiles single = CarrierFiles::single(folder.file("picture.bmp"));
    RecordingView writer("abc");
    carrier::encodeCommand(writer, image, single);
    EXPECT_EQ(folder.names(), std::vector<std::string> { "picture.bmp" });
    RecordingView reader;
    carrier::decodeCommand(reader, image, single);
    EXPECT_EQ(reader.output, "abc");
    EXPECT_EQ(folder.names(), std::vector<std::string> { "picture.bmp" });
}
