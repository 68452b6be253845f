/*
 * Checks the wire format from both sides: raw bytes decoded into a message, and typed text encoded
 * into bytes. Decoding goes through Parse, or through ParseError when the reason for a refusal is
 * of interest, while encoded results are compared as hex so that a mismatch shows the differing
 * bytes. Expected datagrams are either spelled out literally or put together from the padded
 * strings and big-endian numbers of the byte helpers, independently of the encoder under test.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "osc_bytes.h"
#include "osc_message.h"
#include "osc_text_command.h"

using namespace vell::osc;
using namespace osc_bytes;

namespace {

// The consumed count reaches the caller only when decoding succeeds; if ParseOscMessage throws,
// the caller's variable keeps its old value.
OscMessage Parse(const std::string& bytes, size_t* consumedOut = nullptr) {
  size_t consumed = 0;
  OscMessage message = ParseOscMessage(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), consumed);
  if (consumedOut != nullptr) *consumedOut = consumed;
  return message;
}

// A datagram that decodes gives a text that matches no expected reason, so wrongly accepted input
// fails the comparison.
std::string ParseError(const std::string& bytes) {
  try {
    Parse(bytes);
  } catch (const std::runtime_error& e) {
    return e.what();
  }
  return "(decoded)";
}

}  // namespace

// The explicit lengths are needed because a std::string built from a plain literal would end at
// the first NUL. The first case is 12 address characters with 4 NULs, 4 bytes of tags and 4 of
// integer, 24 in all. In the second, -6.0 is sent as a float because of its decimal point.
TEST(OscWireFormat, textCommandsEncodeToTheDocumentedBytes) {
  struct Case {
    const char* text;
    std::string bytes;
  } cases[] = {
      {"/cue/1/start 5", std::string("/cue/1/start\0\0\0\0,i\0\0\0\0\0\x05", 24)},
      {"/fx/level -6.0 go", std::string("/fx/level\0\0\0,fs\0\xC0\xC0\0\0go\0\0", 24)},
      {"/a", std::string("/a\0\0", 4)},
  };
  for (const Case& c : cases) EXPECT_EQ(Hex(EncodeTextCommand(c.text)), Hex(c.bytes)) << c.text;
}

TEST(OscWireFormat, documentedBytesDecodeToAddressAndTypedArguments) {
  size_t consumed = 0;
  OscMessage cue = Parse(std::string("/cue/1/start\0\0\0\0,i\0\0\0\0\0\x05", 24), &consumed);
  EXPECT_EQ(cue.address, "/cue/1/start");
  ASSERT_EQ(cue.arguments.size(), 1u);
  EXPECT_EQ(cue.arguments[0]->type, kOscInt32);
  EXPECT_EQ(cue.arguments[0]->ToInt32(), 5);
  EXPECT_EQ(consumed, 24u);

  OscMessage level = Parse(std::string("/fx/level\0\0\0,fs\0\xC0\xC0\0\0go\0\0", 24));
  ASSERT_EQ(level.arguments.size(), 2u);
  EXPECT_EQ(level.arguments[0]->type, kOscFloat32);
  EXPECT_FLOAT_EQ(level.arguments[0]->ToFloat32(), -6.0f);
  EXPECT_EQ(level.arguments[1]->type, kOscString);
  EXPECT_EQ(level.arguments[1]->ToString(), "go");

  OscMessage bare = Parse(Str("/vell/play"), &consumed);
  EXPECT_EQ(bare.address, "/vell/play");
  EXPECT_TRUE(bare.arguments.empty());
  EXPECT_EQ(consumed, 12u);
}

TEST(OscWireFormat, negativeAndExtremeNumbersKeepTheirBitPatterns) {
  OscMessage m = Parse(Str("/x") + Str(",iif") + I32(0xFFFFFFFF) + I32(0x80000000) + F32(-0.0f));
  EXPECT_EQ(m.arguments[0]->ToInt32(), -1);
  EXPECT_EQ(m.arguments[1]->ToInt32(), INT32_MIN);
  // -0.0f compares equal to 0.0f, so only the sign bit shows that the pattern survived.
  EXPECT_TRUE(std::signbit(m.arguments[2]->ToFloat32()));
}

// Decoding ends where the message ends. The address takes 10 characters and 2 NULs, so 12 bytes
// are consumed and "xyz!" is left; with one integer it is 12 + 4 + 4 = 20, and "junk" is left.
TEST(OscWireFormat, whatFollowsTheAddressWithoutACommaIsIgnored) {
  size_t consumed = 0;
  OscMessage m = Parse(Str("/vell/play") + "xyz!", &consumed);
  EXPECT_EQ(m.address, "/vell/play");
  EXPECT_TRUE(m.arguments.empty());
  EXPECT_EQ(consumed, 12u);

  OscMessage trailing = Parse(Str("/vell/play") + Str(",i") + I32(7) + "junk", &consumed);
  EXPECT_EQ(trailing.arguments.size(), 1u);
  EXPECT_EQ(consumed, 20u);

  OscMessage onlyComma = Parse(Str("/vell/play") + Str(","));
  EXPECT_TRUE(onlyComma.arguments.empty());
}

// The terminator is required even when the length is already a multiple of 4, so four characters
// grow to 8 bytes. Without it the end of the address could not be found.
TEST(OscWireFormat, anAddressOfFourCharactersIsFollowedByFourNuls) {
  EXPECT_EQ(Str("/abc").size(), 8u);
  EXPECT_EQ(Parse(std::string("/abc\0\0\0\0", 8)).address, "/abc");
  EXPECT_EQ(Hex(EncodeTextCommand("/abc")), Hex(std::string("/abc\0\0\0\0", 8)));
}

// The reasons depend on the order of the checks: the terminator is looked for first, then the room
// for padding, then whether the padding is all NUL. A blob is refused even though its tag has a
// type number, and 60000 tags without payload fail for lack of the first integer's bytes.
TEST(OscWireFormat, malformedDatagramsAreRefusedWithTheirReason) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string error;
  } cases[] = {
      {"empty", "", "OSC string is larger than buffer during read of null terminator."},
      {"no terminator", "/vell/play", "OSC string is larger than buffer during read of null terminator."},
      {"short padding", std::string("/vell/play\0", 11), "The OSC string /vell/play is larger than buffer while zero padding."},
      {"dirty padding", std::string("/abc\0\0x\0", 8),
       "The OSC string /abc does not contain proper pad to extend the string to a multiple of 4."},
      {"bundle", Str("#bundle") + I32(0) + I32(1), "OSC Bundle detected. OSC Bundles unsupported at this time."},
      {"blob after int", Str("/vell/x") + Str(",ib") + I32(1) + I32(4) + "abcd", "Unsupported or unknown OSC Type."},
      {"true tag", Str("/vell/x") + Str(",T"), "Unsupported or unknown OSC Type."},
      {"short int", Str("/vell/x") + Str(",i") + "\0\0", "Cannot read OSC Param of type int32 in less than four bytes."},
      {"short float", Str("/vell/x") + Str(",f") + "\0", "Cannot read OSC Param of type float32 in less than four bytes."},
      {"unterminated string argument", Str("/vell/x") + Str(",s") + "abcd",
       "OSC string is larger than buffer during read of null terminator."},
      {"unterminated tags", Str("/vell/x") + ",iii", "OSC string is larger than buffer during read of null terminator."},
      {"many tags no payload", Str("/x") + Str("," + std::string(60000, 'i')),
       "Cannot read OSC Param of type int32 in less than four bytes."},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseError(c.bytes), c.error) << c.name;
}

// An int32 also reads as a float, but a float is not cut down to an int, and a string converts to
// neither number even if a command expects one.
TEST(OscWireFormat, argumentsConvertOnlyAsTheirTypeAllows) {
  const OscInt32 i(-7);
  const OscFloat32 f(0.25f);
  const OscString s("go");
  EXPECT_EQ(i.ToString(), "-7");
  EXPECT_EQ(i.ToFloat32(), -7.0f);
  EXPECT_EQ(f.ToString(), "0.250000");
  EXPECT_EQ(f.ToFloat32(), 0.25f);
  EXPECT_EQ(s.ToString(), "go");

  // Returns a text that equals no expected reason when nothing is thrown, so a conversion that
  // succeeds fails the check.
  auto error = [](auto&& call) -> std::string {
    try {
      call();
    } catch (const std::runtime_error& e) {
      return e.what();
    }
    return "(converted)";
  };
  EXPECT_EQ(error([&] { f.ToInt32(); }), "Parameter does not convert to int32.");
  EXPECT_EQ(error([&] { s.ToInt32(); }), "Parameter does not convert to int32.");
  EXPECT_EQ(error([&] { s.ToFloat32(); }), "Parameter does not convert to float32.");
  EXPECT_EQ(error([] { OscParam(0).ToString(); }), "Parameter does not convert to string.");
  EXPECT_EQ(error([] { TagForType(0); }), "Unknown OSC Param Type has no character representation.");
  EXPECT_EQ(error([] { TagForType(5); }), "Unknown OSC Param Type has no character representation.");
}

// The two directions treat the unknown differently: a tag without a type gives 0, while asking for
// the tag of type 0 throws.
TEST(OscWireFormat, typeTagsMapBothWays) {
  EXPECT_EQ(TypeForTag('i'), 1);
  EXPECT_EQ(TypeForTag('f'), 2);
  EXPECT_EQ(TypeForTag('s'), 3);
  EXPECT_EQ(TypeForTag('b'), 4);
  EXPECT_EQ(TypeForTag('T'), 0);
  EXPECT_EQ(TypeTagString({1, 2, 3, 4}), ",ifsb");
  EXPECT_EQ(TypeTagString({}), ",");
}

// Quotes force a string, so "1" in quotes isn't an integer, and they may open within a word or
// stay open to the end. Unquoted, 2147483648 is one beyond the int32 range and becomes a float,
// while -2147483648 still fits. Runs of spaces separate once, a tab does not separate, and a
// leading space leaves the address empty.
TEST(OscTextEncoder, splitsQuotesAndTypesArgumentsLikeAnOperatorExpects) {
  struct Case {
    const char* text;
    std::string bytes;
  } cases[] = {
      {"", ""},
      {"/a ", Str("/a")},
      {"/a   ", Str("/a")},
      {"/a \"\"", Str("/a") + Str(",s") + Str("")},
      {"/a 1 2.5 x", Str("/a") + Str(",ifs") + I32(1) + F32(2.5f) + Str("x")},
      {"/a \"1\"", Str("/a") + Str(",s") + Str("1")},
      {"/a 2147483648", Str("/a") + Str(",f") + F32(2147483648.0f)},
      {"/a -2147483648", Str("/a") + Str(",i") + I32(0x80000000)},
      {"/a 1e3 -6", Str("/a") + Str(",fi") + F32(1000.0f) + I32(uint32_t(-6))},
      {"/a \"open ended  text", Str("/a") + Str(",s") + Str("open ended  text")},
      {"/a ab\"c d\"", Str("/a") + Str(",s") + Str("abc d")},
      {"/a   x    y", Str("/a") + Str(",ss") + Str("x") + Str("y")},
      {"/a x\ty", Str("/a") + Str(",s") + Str("x\ty")},
      {" /a", Str("") + Str(",s") + Str("/a")},
      {"/cue/12/start 5 0.5 \"Act One\"", Str("/cue/12/start") + Str(",ifs") + I32(5) + F32(0.5f) + Str("Act One")},
  };
  for (const Case& c : cases) EXPECT_EQ(Hex(EncodeTextCommand(c.text)), Hex(c.bytes)) << c.text;
}

// The address has 8 characters but 9 UTF-8 bytes, so three NULs bring it to 12. Sizing by
// characters would cut off the last byte.
TEST(OscTextEncoder, writesAllUtf8BytesOfTheAddressBeforeThePadding) {
  const QByteArray bytes = EncodeTextCommand(QString::fromUtf8("/lumi\xC3\xA8re"));
  EXPECT_EQ(Hex(bytes), Hex(Str("/lumi\xC3\xA8re")));
  EXPECT_EQ(bytes.size(), 12);
  size_t consumed = 0;
  EXPECT_EQ(ParseOscMessage(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), consumed).address,
            "/lumi\xC3\xA8re");
}
