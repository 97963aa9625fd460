// Bytes from a terminal in raw mode, as BIOS key words.
#include "host/terminal/input_decoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "pc/machine.h"
#include "pc/pc.h"

namespace {

using Keys = std::vector<std::uint16_t>;

// A fixture with a hand-driven clock: the decoder asks the lambda for the time, and the time moves
// only when a test calls Pass. Timeouts can thus be tried to the nanosecond without sleeping. One
// decoder serves a whole test, so whatever a step or table case leaves undecided carries over into
// the next.
class InputDecoderTest : public ::testing::Test {
 protected:
  // Starts from an empty list, so the result holds only the keys this read settled. A key whose
  // last byte comes in a later read shows up in that later result.
  Keys Feed(std::string_view bytes) {
    Keys keys;
    decoder_.Feed(bytes, keys);
    return keys;
  }
  // Gives the keys that the passing of time alone decides, such as a held ESC turning into Esc.
  // Before the deadline it is expected to give nothing, so callers append its result to catch a
  // decision made too early.
  Keys Expire() {
    Keys keys;
    decoder_.Expire(keys);
    return keys;
  }
  void Pass(std::int64_t ns) { now_ += ns; }

  // Declared before decoder_, so it is initialised first and the clock can already be read while
  // the decoder is constructed.
  std::int64_t now_ = 1'000'000'000;
  host::InputDecoder decoder_{[this] { return now_; }};
};

// A key word has the scan code in its high byte and the character in its low byte: 'a' is 0x1E61,
// scan code 0x1E and ASCII 0x61. Cursor keys carry 0xE0 in place of a character. The bytes are a
// std::string because one case starts with a NUL, which needs an explicit length to survive.
struct Case {
  const char* what;
  std::string bytes;
  Keys keys;
};

// Every sequence is complete: no key waits for the Esc timeout.
const std::vector<Case>& Cases() {
  // Some literals are split in two, as "\x07" "a", because a hex escape takes in every hex digit
  // that follows: joined, "\x07a" would be the single byte 0x7A. Keep the split when a case goes
  // on with 0-9 or a-f.
  static const std::vector<Case> cases = {
      {"cursor keys", "\x1B[A\x1B[B\x1B[D\x1B[C", {0x48E0, 0x50E0, 0x4BE0, 0x4DE0}},
      {"cursor keys, application mode", "\x1BOA\x1BOB\x1BOD\x1BOC", {0x48E0, 0x50E0, 0x4BE0, 0x4DE0}},
      {"cursor keys with modifiers give the plain key", "\x1B[1;5A\x1B[1;2D", {0x48E0, 0x4BE0}},
      {"Enter", "\r", {0x1C0D}},
      {"keypad Enter", "\x1BOM", {0xE00D}},
      {"Backspace as DEL and as Ctrl+H", "\x7F\x08", {0x0E08, 0x0E08}},
      {"Tab and Shift+Tab", "\t\x1B[Z", {0x0F09, 0x0F00}},
      {"Ctrl+letters", std::string("\x01\x03\x1A\x11", 4), {0x1E01, 0x2E03, 0x2C1A, 0x1011}},
      {"Ctrl+J is not Enter", "\n", {0x240A}},
      {"Ctrl+@ and the other control bytes", std::string("\0\x1C\x1D\x1E\x1F", 5),
       {0x0300, 0x2B1C, 0x1B1D, 0x071E, 0x0C1F}},
      {"Home and End, every form", "\x1B[H\x1B[F\x1BOH\x1BOF\x1B[1~\x1B[4~\x1B[7~\x1B[8~",
       {0x47E0, 0x4FE0, 0x47E0, 0x4FE0, 0x47E0, 0x4FE0, 0x47E0, 0x4FE0}},
      {"Ins Del PgUp PgDn", "\x1B[2~\x1B[3~\x1B[5~\x1B[6~", {0x52E0, 0x53E0, 0x49E0, 0x51E0}},
      {"Del with a modifier", "\x1B[3;5~", {0x53E0}},
      {"F1-F4 as SS3", "\x1BOP\x1BOQ\x1BOR\x1BOS", {0x3B00, 0x3C00, 0x3D00, 0x3E00}},
      {"F1-F4 with modifiers", "\x1B[1;2P\x1BO5S", {0x3B00, 0x3E00}},
      {"F1-F5 as the old tilde forms", "\x1B[11~\x1B[12~\x1B[13~\x1B[14~\x1B[15~",
       {0x3B00, 0x3C00, 0x3D00, 0x3E00, 0x3F00}},
      {"F6-F10", "\x1B[17~\x1B[18~\x1B[19~\x1B[20~\x1B[21~", {0x4000, 0x4100, 0x4200, 0x4300, 0x4400}},
      {"Linux console F1-F5", "\x1B[[A\x1B[[E", {0x3B00, 0x3F00}},
      {"keypad in application mode", "\x1BOp\x1BOx\x1BOn\x1BOk", {0x5230, 0x4838, 0x532E, 0x4E2B}},
      {"printable ASCII with US-layout scan codes", "aZ 1~", {0x1E61, 0x2C5A, 0x3920, 0x0231, 0x297E}},
      {"UTF-8 in code page 437, scan code 0", "\xC3\xA9\xE2\x94\x80\xE2\x96\x88", {0x0082, 0x00C4, 0x00DB}},
      {"characters code page 437 lacks are dropped", "a\xE2\x82\xAC\xF0\x9F\x98\x80" "b",
       {0x1E61, 0x3062}},
      {"broken UTF-8 is dropped, what follows kept", "\xC3(\xFF\x80z", {0x0A28, 0x2C7A}},
      {"overlong UTF-8 is dropped", "\xC0\xAF\xE0\x80\xAFq", {0x1071}},
      {"Alt+letter", "\x1Bx\x1BQ", {0x2D00, 0x1000}},
      {"Esc followed at once by another key", "\x1B\x1B[A\x1B" "5", {0x011B, 0x48E0, 0x011B, 0x0635}},
      {"unknown sequences are swallowed whole", "\x1B[99~\x1B[1;2X\x1B[?1;2c\x1B[<0;3;4M" "a",
       {0x1E61}},
      {"F11 and F12 are not a PC/XT key", "\x1B[23~\x1B[24~", {}},
      {"a sequence broken by a control byte", "\x1B[1\rq", {0x1C0D, 0x1071}},
      {"bracketed paste", "\x1B[200~ab\x1B[201~", {0x1E61, 0x3062}},
      {"pasted line ends and tabs", "\x1B[200~a\r\nb\nc\rd\te\x1B[201~",
       {0x1E61, 0x1C0D, 0x3062, 0x1C0D, 0x2E63, 0x1C0D, 0x2064, 0x0F09, 0x1265}},
      {"pasted text is not taken for sequences", "\x1B[200~\x1B[A\x03\x7F\xC3\xA9\x1B[201~\x1B[A",
       {0x1A5B, 0x1E41, 0x0082, 0x48E0}},
      // What a terminal sends that nobody typed.
      {"an OSC reply ending in BEL", "\x1B]11;rgb:1e1e/1e1e/1e1e\x07" "a", {0x1E61}},
      {"an OSC reply ending in ST", "\x1B]11;rgb:1e1e/1e1e/1e1e\x1B\\" "a", {0x1E61}},
      {"a DCS reply", "\x1BP1+r636f=323536\x1B\\\x1BP0$r\x1B\\" "b", {0x3062}},
      {"APC, PM and SOS strings", "\x1B_Gi=1;OK\x1B\\\x1B^note\x07\x1BXtext\x1B\\" "c", {0x2E63}},
      {"UTF-8 and control bytes inside a string", "\x1B]2;\xC3\xA9t\xC3\xA9\r\x03\x1B\\" "d", {0x2064}},
      {"a string broken off by another sequence", "\x1B]0;title\x1B[A", {0x48E0}},
      {"X10 mouse reports", "\x1B[M!!!\x1B[M \xFF\xFF\x1B[M#\x1B\x1B" "e", {0x1265}},
      {"cursor position reports", "\x1B[2;1R\x1B[24;80R", {}},
      {"SGR and urxvt mouse reports", "\x1B[<0;10;5M\x1B[<0;10;5m\x1B[32;10;5M" "f", {0x2166}},
      {"Kitty: Esc, Enter, Tab, Backspace", "\x1B[27u\x1B[27;5u\x1B[13u\x1B[9u\x1B[9;2u\x1B[127u",
       {0x011B, 0x011B, 0x1C0D, 0x0F09, 0x0F00, 0x0E08}},
      {"Kitty: Ctrl and Alt with letters", "\x1B[99;5u\x1B[97;6u\x1B[120;3u\x1B[122;7u",
       {0x2E03, 0x1E01, 0x2D00, 0x2C7A}},
      {"Kitty: characters, shifted and not", "\x1B[97u\x1B[97;2u\x1B[97:65;2u\x1B[49;2u\x1B[97;65u",
       {0x1E61, 0x1E41, 0x1E41, 0x0221, 0x1E41}},
      {"Kitty: the text reported with the key", "\x1B[97;;229u\x1B[0;;98:99u", {0x0086, 0x3062, 0x2E63}},
      {"Kitty: releases give nothing, repeats a key", "\x1B[97;1:3u\x1B[1;1:3A\x1B[97;1:2u\x1B[1;1:1A",
       {0x1E61, 0x48E0}},
      {"Kitty: the keypad", "\x1B[57414u\x1B[57399;129u\x1B[57417u", {0xE00D, 0x5230, 0x4B00}},
      {"Kitty: modifier keys alone give nothing", "\x1B[57441;2u\x1B[57442;5:3u", {}},
      {"modifyOtherKeys", "\x1B[27;5;99~\x1B[27;2;33~\x1B[27;5;13~\x1B[27;1;27~\x1B[27;3;120~",
       {0x2E03, 0x0221, 0x1C0A, 0x011B, 0x2D00}},
  };
  return cases;
}

// The cases run through one decoder, so each must end with nothing held and no paste open, or it
// would spoil the next. That is what the two checks after the keys are for.
TEST_F(InputDecoderTest, SequencesGiveTheirKeys) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Feed(c.bytes), c.keys);
    EXPECT_FALSE(decoder_.deadline().has_value());
    EXPECT_FALSE(decoder_.in_paste());
  }
}

TEST_F(InputDecoderTest, SequencesSplitAcrossReadsGiveTheSameKeys) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.what);
    // One byte a read, each straight after the one before.
    Keys keys;
    // The clock stands still in this loop, so only the splitting is tried here, not the timeout.
    for (char byte : c.bytes) {
      const Keys got = Feed(std::string(1, byte));
      keys.insert(keys.end(), got.begin(), got.end());
    }
    EXPECT_EQ(keys, c.keys);
    // And cut in two at every point, with a pause well within the timeout.
    for (std::size_t cut = 1; cut < c.bytes.size(); ++cut) {
      // For "\x1B[A" the cuts fall after ESC and after '['. In both places the bytes so far could
      // also be a typed Esc or Alt+[, and half the timeout is too short to decide that. Keys from
      // Expire are kept in the sum, so a hasty 0x011B would make the comparison fail. A case of
      // one byte has no cut and skips the loop.
      keys = Feed(c.bytes.substr(0, cut));
      Pass(host::InputDecoder::kEscTimeoutNs / 2);
      const Keys expired = Expire();
      keys.insert(keys.end(), expired.begin(), expired.end());
      const Keys rest = Feed(c.bytes.substr(cut));
      keys.insert(keys.end(), rest.begin(), rest.end());
      EXPECT_EQ(keys, c.keys) << "cut at " << cut;
    }
  }
}

TEST_F(InputDecoderTest, ALoneEscIsEscOnceTheTimeoutHasPassed) {
  EXPECT_TRUE(Feed("\x1B").empty());
  ASSERT_TRUE(decoder_.deadline().has_value());
  // The deadline is a point on the decoder's clock, not a length of time.
  EXPECT_EQ(*decoder_.deadline(), now_ + host::InputDecoder::kEscTimeoutNs);

  // The edge is inclusive: one nanosecond short of the deadline Esc is still held, and exactly on
  // it Esc is given.
  Pass(host::InputDecoder::kEscTimeoutNs - 1);
  EXPECT_TRUE(Expire().empty());
  Pass(1);
  EXPECT_EQ(Expire(), (Keys{0x011B}));
  EXPECT_FALSE(decoder_.deadline().has_value());
  // Decided: what comes next starts afresh.
  EXPECT_EQ(Feed("[A"), (Keys{0x1A5B, 0x1E41}));
}

TEST_F(InputDecoderTest, TheTimeoutCountsFromTheLastByte) {
  EXPECT_TRUE(Feed("\x1B").empty());
  // At the Expire below, 40 ms have passed since the ESC but only 20 ms since the '['. The test
  // tells the two apart only while kEscTimeoutNs is above 20 ms and at most 40 ms, so these pauses
  // must follow a change to it.
  Pass(20'000'000);
  EXPECT_TRUE(Feed("[").empty());
  Pass(20'000'000);
  EXPECT_TRUE(Expire().empty());
  EXPECT_EQ(Feed("B"), (Keys{0x50E0}));
}

TEST_F(InputDecoderTest, SequencesCutShortAreDecidedAtTheTimeout) {
  const struct {
    const char* bytes;
    Keys keys;
  } cases[] = {
      {"\x1BO", {0x1800}},  // Alt+O
      {"\x1B[", {0x1A00}},  // Alt+[
      {"\x1B[1;5", {}},     // a sequence that never ended
      {"\xE2\x94", {}},     // a character that never ended
      {"x\x1B", {0x2D78, 0x011B}},
      // A string's introducer alone was typed; a string cut short is dropped.
      {"\x1BP", {0x1900}},                  // Alt+P
      {"\x1BX", {0x2D00}},                  // Alt+X
      {"\x1B]", {0x011B, 0x1B5D}},          // Esc, ]
      {"\x1B_", {0x011B, 0x0C5F}},          // Esc, _
      {"\x1B]11;rgb:1e1e", {}},
      {"\x1BP1+r636f\x1B", {}},
      {"\x1B[M!!", {}},                     // a mouse report cut short
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    // Some keys come at once and some only at the timeout: in "x\x1B" the x is given by Feed and
    // the Esc by Expire. Joining both lists checks their order as well.
    Keys keys = Feed(c.bytes);
    Pass(host::InputDecoder::kEscTimeoutNs);
    const Keys expired = Expire();
    keys.insert(keys.end(), expired.begin(), expired.end());
    EXPECT_EQ(keys, c.keys);
    EXPECT_FALSE(decoder_.deadline().has_value());
  }
}

TEST_F(InputDecoderTest, APasteWaitsForItsEndWithoutTimingOut) {
  // The trailing "\x1B[20" may be the start of the end mark "\x1B[201~", so it is held back and
  // not given as text.
  EXPECT_EQ(Feed("\x1B[200~ab\x1B[20"), (Keys{0x1E61, 0x3062}));
  EXPECT_TRUE(decoder_.in_paste());
  // Only a silence far longer than any Esc wait ends it.
  ASSERT_TRUE(decoder_.deadline().has_value());
  EXPECT_EQ(*decoder_.deadline(), now_ + host::InputDecoder::kPasteQuietNs);
  // Ten Esc waits must still be shorter than kPasteQuietNs, or the paste would end here.
  Pass(10 * host::InputDecoder::kEscTimeoutNs);
  EXPECT_TRUE(Expire().empty());
  // "1~" completes the end mark held since the first read, and the sequence after it is a cursor
  // key again, not text.
  EXPECT_EQ(Feed("1~\x1B[B"), (Keys{0x50E0}));
  EXPECT_FALSE(decoder_.in_paste());
}

TEST_F(InputDecoderTest, ACrLfSplitAcrossReadsInAPasteIsOneEnter) {
  // Enter is given at the CR without waiting to see whether an LF follows. The decoder has to
  // remember the CR across reads to drop that LF, which would otherwise give a second Enter.
  EXPECT_EQ(Feed("\x1B[200~a\r"), (Keys{0x1E61, 0x1C0D}));
  EXPECT_EQ(Feed("\nb\x1B[201~"), (Keys{0x3062}));
}

// Hostile streams: whatever came before, the keys work again afterwards,
// and the decoder holds no more than a sequence's worth of bytes meanwhile.
TEST_F(InputDecoderTest, AnEndlessSequenceIsSkippedAndKeysComeBack) {
  const struct {
    const char* what;
    std::string start;
    char filler;
  } cases[] = {
      {"CSI parameters", "\x1B[", '1'},
      {"CSI intermediates", "\x1B[1", ' '},
      {"SS3 parameters", "\x1BO", '5'},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A decoder of its own for each case, on the fixture's clock. The clock does not move here, so
    // length alone makes the decoder give up on the sequence.
    host::InputDecoder decoder{[this] { return now_; }};
    Keys keys;
    decoder.Feed(c.start, keys);
    // 4 MB in reads of 4 KB, as the terminal front end reads.
    const std::string chunk(4096, c.filler);
    std::size_t most_held = 0;
    for (int i = 0; i < 1024; ++i) {
      decoder.Feed(chunk, keys);
      most_held = std::max(most_held, decoder.pending_bytes());
    }
    EXPECT_LE(most_held, host::InputDecoder::kMaxSequenceBytes);
    EXPECT_TRUE(keys.empty());
    // The sequence's own end is dropped with it; what comes next counts.
    decoder.Feed("~a\x1B[A", keys);
    // Had the '~' been read as typed, 0x297E would come first.
    EXPECT_EQ(keys, (Keys{0x1E61, 0x48E0}));
  }
}

TEST_F(InputDecoderTest, ASkippedSequenceEndsAtAnEscOrAPause) {
  // 202 bytes in all. This tries the skipping only while kMaxSequenceBytes is smaller than that.
  const std::string endless = "\x1B[" + std::string(200, '2');
  EXPECT_EQ(Feed(endless + "\x1B[B"), (Keys{0x50E0}));
  EXPECT_EQ(Feed(endless + "\r"), (Keys{0x1C0D}));
  EXPECT_TRUE(Feed(endless).empty());
  // Skipping has a deadline too. Without one, digits typed after the pause would go on being
  // swallowed as parameters.
  ASSERT_TRUE(decoder_.deadline().has_value());
  Pass(host::InputDecoder::kEscTimeoutNs);
  EXPECT_TRUE(Expire().empty());
  EXPECT_FALSE(decoder_.deadline().has_value());
  // Typed after the pause: digits, not parameters.
  EXPECT_EQ(Feed("12"), (Keys{0x0231, 0x0332}));
}

TEST_F(InputDecoderTest, AControlStringIsDroppedWhateverTheReadsItComesIn) {
  // Just within its longest length, in reads each within the Esc wait of
  // the one before: nothing but the ESC that may start its ST is held
  // meanwhile.
  const std::string start = "\x1B]52;c;";
  // Of the 7 bytes in start, 2 are the introducer and 5 already count as content, so this body
  // brings the content to kMaxStringBytes - 1.
  const std::string body(host::InputDecoder::kMaxStringBytes - 1 - (start.size() - 2), 'x');
  Keys keys = Feed(start);
  for (std::size_t at = 0; at < body.size(); at += 500) {
    const Keys got = Feed(body.substr(at, 500));
    keys.insert(keys.end(), got.begin(), got.end());
    EXPECT_LE(decoder_.pending_bytes(), 1u);
    // The pauses add up to far more than one Esc wait, yet each read renews the deadline, so the
    // string stays open.
    Pass(host::InputDecoder::kEscTimeoutNs / 2);
    EXPECT_TRUE(Expire().empty());
  }
  EXPECT_TRUE(decoder_.in_string());
  // This ESC may begin the ST or a new sequence, so it alone is held until the next byte. The
  // backslash then closes the string, and neither byte gives a key.
  EXPECT_EQ(Feed("\x1B"), Keys{});
  EXPECT_EQ(decoder_.pending_bytes(), 1u);
  EXPECT_EQ(Feed("\\\x1B[B"), (Keys{0x50E0}));
  EXPECT_TRUE(keys.empty());
  EXPECT_FALSE(decoder_.in_string());
}

TEST_F(InputDecoderTest, AControlStringWithoutItsEndEndsAfterItsLongestLengthOrAPause) {
  // Past its longest length, what follows is read as typed.
  EXPECT_EQ(Feed("\x1B]" + std::string(host::InputDecoder::kMaxStringBytes, 'x') + "ab"), (Keys{0x1E61, 0x3062}));
  EXPECT_FALSE(decoder_.in_string());
  // After a pause as long as the Esc wait, too.
  EXPECT_TRUE(Feed("\x1BP1+r").empty());
  ASSERT_TRUE(decoder_.deadline().has_value());
  // An open string waits only as long as a lone ESC does, unlike a paste, which has the longer
  // kPasteQuietNs.
  EXPECT_EQ(*decoder_.deadline(), now_ + host::InputDecoder::kEscTimeoutNs);
  Pass(host::InputDecoder::kEscTimeoutNs);
  EXPECT_TRUE(Expire().empty());
  EXPECT_FALSE(decoder_.in_string());
  EXPECT_FALSE(decoder_.deadline().has_value());
  EXPECT_EQ(Feed("\x1B[A"), (Keys{0x48E0}));
}

TEST_F(InputDecoderTest, APasteWithoutItsEndEndsAfterAPause) {
  EXPECT_EQ(Feed("\x1B[200~ab\x1B[20"), (Keys{0x1E61, 0x3062}));
  Pass(host::InputDecoder::kPasteQuietNs - 1);
  EXPECT_TRUE(Expire().empty());
  EXPECT_TRUE(decoder_.in_paste());
  Pass(1);
  // The held "\x1B[20" is dropped along with the paste, not handed over as text, hence no keys and
  // no pending bytes.
  EXPECT_TRUE(Expire().empty());
  EXPECT_FALSE(decoder_.in_paste());
  EXPECT_EQ(decoder_.pending_bytes(), 0u);
  // Esc and the arrows are keys again.
  EXPECT_EQ(Feed("\x1B[A"), (Keys{0x48E0}));
  EXPECT_TRUE(Feed("\x1B").empty());
  Pass(host::InputDecoder::kEscTimeoutNs);
  EXPECT_EQ(Expire(), (Keys{0x011B}));
}

TEST_F(InputDecoderTest, APasteWithoutItsEndEndsAfterItsLongestLength) {
  Keys keys = Feed("\x1B[200~");
  const std::string chunk(4096, 'x');
  // Each 'x' gives one key, so the count checked after the loop comes out exact only while
  // kMaxPasteBytes is a multiple of the 4096-byte chunk.
  for (std::size_t fed = 0; fed < host::InputDecoder::kMaxPasteBytes; fed += chunk.size()) {
    decoder_.Feed(chunk, keys);
    EXPECT_LE(decoder_.pending_bytes(), 8u);
  }
  EXPECT_EQ(keys.size(), host::InputDecoder::kMaxPasteBytes);
  EXPECT_EQ(Feed("\x1B[A"), (Keys{0x48E0}));
  EXPECT_FALSE(decoder_.in_paste());
  // One that ends just within the length is one paste, its escapes text.
  const std::size_t length = host::InputDecoder::kMaxPasteBytes - 16;
  // The pasted text is length bytes: "\x1B[A" and length - 3 times 'y'. Its ESC gives no key,
  // which leaves length - 1, and the Down after the end mark makes it length again. The first key
  // is '[' because the paste's own "\x1B[A" is text.
  keys = Feed("\x1B[200~\x1B[A" + std::string(length - 3, 'y') + "\x1B[201~\x1B[B");
  ASSERT_EQ(keys.size(), length);
  EXPECT_EQ(keys.front(), 0x1A5B);
  EXPECT_EQ(keys.back(), 0x50E0);
  EXPECT_FALSE(decoder_.in_paste());
}

// A long paste reaches the program whole: the BIOS queue holds 15 keys, the
// rest wait in the machine until there is room.
std::vector<std::uint16_t> g_read;
// Run is given a plain function without arguments, so the count and the keys read pass through
// these globals. Both must be set before Run. Asking for exactly as many keys as were pressed lets
// the function return, which the test sees as kExited.
std::size_t g_to_read = 0;
void ReadAllKeys() {
  while (g_read.size() < g_to_read) g_read.push_back(pc::BiosReadKey());
}

TEST_F(InputDecoderTest, ALongPasteLosesNoKey) {
  std::string text;
  // Neighbouring letters differ, so a lost, doubled or swapped key shows up at its own index.
  for (int i = 0; i < 200; ++i) text += static_cast<char>('a' + i % 26);
  const Keys keys = Feed("\x1B[200~" + text + "\x1B[201~");
  ASSERT_EQ(keys.size(), text.size());

  pc::Machine machine;
  // All 200 keys are pressed before the program runs, so nothing is taken out of the 15-key queue
  // meanwhile and the rest really have to wait.
  for (std::uint16_t key : keys) machine.PressKey(key);
  g_read.clear();
  g_to_read = keys.size();
  const pc::RunResult result = machine.Run(&ReadAllKeys);
  EXPECT_EQ(result.kind, pc::RunResult::Kind::kExited);
  ASSERT_EQ(g_read.size(), text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Only the character in the low byte is compared; the scan code is masked off.
    EXPECT_EQ(g_read[i] & 0xFF, static_cast<unsigned char>(text[i])) << "key " << i;
  }
}

}  // namespace
