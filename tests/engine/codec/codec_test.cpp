/*
 * Checks the binary format that carries values, method calls and replies, from both sides: what is
 * encoded must decode to the same thing, and bytes written by hand must be accepted or refused as
 * the format demands. The hand-written cases go through the small byte builders below, so they do
 * not depend on the encoder. The global operator new is replaced to record the largest request in
 * a shared variable, which a test sets to zero just before decoding and reads just after. Values
 * and method calls that cannot be read give a failed result, while an unreadable reply becomes an
 * error reply.
 */
#include "engine/codec.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <vector>

namespace engine {
namespace {

// Largest single allocation seen since the last reset: lets the tests prove that a decoder
// refuses a forged size before reserving for it.
std::size_t largest_allocation = 0;

}  // namespace
}  // namespace engine

// Replaces the allocator for the whole test program, standard containers included, which is why it
// stands outside the namespaces. A size of zero still asks malloc for one byte, since operator new
// may not return null.
void* operator new(std::size_t size) {
  if (size > engine::largest_allocation) engine::largest_allocation = size;
  if (void* block = std::malloc(size ? size : 1)) return block;
  throw std::bad_alloc();
}
// Kept out of line: inlined, gcc sees free() meet a pointer from operator new and warns.
[[gnu::noinline]] void operator delete(void* block) noexcept { std::free(block); }
// The sized form has to be replaced too, so that both release with free() what malloc() gave; the
// size is not needed.
[[gnu::noinline]] void operator delete(void* block, std::size_t) noexcept { std::free(block); }

namespace engine {
namespace {

using Bytes = std::vector<uint8_t>;

// The bare characters, without kind or size: a test that wants a whole encoded text puts those two
// in front.
Bytes Text(std::string_view text) { return Bytes(text.begin(), text.end()); }

// Joins the parts in order, so {0x06, 1} and Text("a") give the bytes 06 01 61.
Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

// The order of the two entries matters: the tests of map order and of the byte layout expect
// "adresse" first.
ValueMap StartArguments() {
  return ValueMap{{"adresse", "https://app.example.com/"}, {"agent", "QuenloreTesseApp/1.0.1"}};
}

// Mixes null, booleans, both integer widths, a double and text, with empty containers, keys that
// are not text and several levels of depth. 1 << 40 is there because it does not fit in 32 bits.
Value Nested() {
  return ValueList{
      Value(),
      ValueMap{{"liste", ValueList{1, INT64_C(1) << 40, 2.5, "é"}},
               {ValueList{}, ValueMap{}},
               {7, ValueMap{{"profond", ValueList{ValueList{ValueList{false}}}}}}},
      true,
  };
}

struct RoundTripCase {
  const char* name;
  Value value;
};

TEST(CodecTest, ValuesSurviveTheRoundTrip) {
  // The 300 characters and the 200 items exceed 127, the most that a one-byte size can hold, so
  // they exercise sizes of two bytes. NaN is left to the next test, as it never equals itself.
  const RoundTripCase cases[] = {
      {"null", Value()},
      {"true", true},
      {"false", false},
      {"int32 zero", 0},
      {"int32 min", std::numeric_limits<int32_t>::min()},
      {"int32 max", std::numeric_limits<int32_t>::max()},
      {"int64 min", std::numeric_limits<int64_t>::min()},
      {"int64 max", std::numeric_limits<int64_t>::max()},
      {"double", 3.25},
      {"tiny double", std::numeric_limits<double>::denorm_min()},
      {"huge double", std::numeric_limits<double>::max()},
      {"infinity", std::numeric_limits<double>::infinity()},
      {"-infinity", -std::numeric_limits<double>::infinity()},
      {"empty text", ""},
      {"unicode text", "Tessé — 日本語 🎉 \u00A0"},
      {"text with NUL", std::string("a\0b", 3)},
      {"long text", std::string(300, 'x')},
      {"empty list", ValueList{}},
      {"empty map", ValueMap{}},
      {"big list", ValueList(200, Value("v"))},
      {"map keeps order", ValueMap{{"zeta", 1}, {"alpha", 2}, {"mu", 3}}},
      {"map with other keys", ValueMap{{Value(), 1}, {5, "cinq"}, {ValueList{1}, true}}},
      {"map keeps duplicates", ValueMap{{"a", 1}, {"a", 2}}},
      {"nested", Nested()},
  };
  for (const RoundTripCase& c : cases) {
    Result<Value> decoded = Decode(Encode(c.value));
    ASSERT_TRUE(decoded) << c.name << ": " << decoded.error();
    EXPECT_EQ(decoded.value(), c.value) << c.name;
  }
}

TEST(CodecTest, DoublesKeepTheirExactBits) {
  // Compared as bytes, because == would call two equal NaNs different and would not tell -0.0 from
  // 0.0.
  const double cases[] = {std::numeric_limits<double>::quiet_NaN(), -std::nan("7"), -0.0, 0.1};
  for (double d : cases) {
    Result<Value> decoded = Decode(Encode(d));
    ASSERT_TRUE(decoded);
    const double back = decoded.value().AsDouble().value();
    // NOLINTNEXTLINE(bugprone-suspicious-memory-comparison): the bits are the point (NaN payloads, signed zero).
    EXPECT_EQ(std::memcmp(&back, &d, sizeof d), 0) << d;
  }
}

TEST(CodecTest, MapOrderIsTheSendersOrder) {
  Result<Value> decoded = Decode(Encode(StartArguments()));
  ASSERT_TRUE(decoded);
  const ValueMap& map = *decoded.value().AsMap();
  std::vector<std::string> keys;
  for (const auto& [key, value] : map) keys.push_back(*key.AsString());
  EXPECT_EQ(keys, (std::vector<std::string>{"adresse", "agent"}));
  EXPECT_EQ(*map.Find("agent")->AsString(), "QuenloreTesseApp/1.0.1");
  EXPECT_EQ(map.Find("absent"), nullptr);
  // The same two entries the other way round make a different value: equality of maps takes order
  // into account.
  EXPECT_NE(decoded.value(),
            Value(ValueMap{{"agent", "QuenloreTesseApp/1.0.1"}, {"adresse", "https://app.example.com/"}}));
}

TEST(CodecTest, MethodCallHasAStableLayout) {
  // Both ends of a channel depend on these bytes; change them on purpose or not at all.
  // One line per value, as the bytes are read.
  // clang-format off
  const Bytes expected = Concat({
      {0x06, 8}, Text("demarrer"),
      {0x08, 2},
      {0x06, 7}, Text("adresse"), {0x06, 24}, Text("https://app.example.com/"),
      {0x06, 5}, Text("agent"), {0x06, 22}, Text("QuenloreTesseApp/1.0.1"),
  });
  // A call is its name as a text value followed directly by its arguments as another value. Here
  // 08 02 opens a map of two entries, then each key comes just before its value.
  EXPECT_EQ(EncodeMethodCall({"demarrer", StartArguments()}), expected);
  // 07 06 opens a list of six. Numbers have their lowest byte first: -2 is 03 then FE FF FF FF,
  // and 1 << 32 is 04 then four zero bytes, 1 and three zeros. Null, true and false are one byte
  // each: 00, 01, 02.
  EXPECT_EQ(Encode(ValueList{-2, INT64_C(1) << 32, 1.0, Value(), true, false}),
            (Bytes{0x07, 6, 0x03, 0xFE, 0xFF, 0xFF, 0xFF, 0x04, 0, 0, 0, 0, 1, 0, 0, 0,
                   0x05, 0, 0, 0, 0, 0, 0, 0xF0, 0x3F, 0x00, 0x01, 0x02}));
  // clang-format on
  EXPECT_EQ(Encode(std::string(200, 'a')).at(1), 0xC8);  // sizes are LEB128: 200 = C8 01
  // The low seven bits of C8 are 72 and its top bit says that another byte follows; that byte
  // counts 128s, so 72 + 1 * 128 = 200.
  EXPECT_EQ(Encode(std::string(200, 'a')).at(2), 0x01);
}

TEST(CodecTest, IntegersTravelInTheNarrowestWidth) {
  // `narrow` tells whether the value fits in a signed 32-bit integer. 0xFFF7F5F2 does not,
  // although it would fit in an unsigned one.
  struct Case {
    int64_t value;
    bool narrow;
  };
  // The edges of each width side by side.
  // clang-format off
  const Case cases[] = {
      {int64_t{INT32_MIN} - 1, false}, {INT32_MIN, true},   {INT32_MAX, true},
      {int64_t{INT32_MAX} + 1, false}, {0xFFF7F5F2, false}, {-1, true},
      {0, true},                       {INT64_MIN, false},  {INT64_MAX, false},
  };
  // clang-format on
  for (const Case& c : cases) {
    const Bytes bytes = Encode(Value(c.value));
    // One byte for the kind, then four or eight for the number.
    EXPECT_EQ(bytes.size(), c.narrow ? 5u : 9u) << c.value;
    Result<Value> decoded = Decode(bytes);
    ASSERT_TRUE(decoded) << c.value;
    EXPECT_EQ(decoded.value(), Value::Integer(c.value)) << c.value;
    // The width shows in the decoded value as well: it holds an int32_t exactly when the number
    // fits in one, while AsInteger gives the same number for both.
    EXPECT_EQ(std::holds_alternative<int32_t>(decoded.value().storage()), c.narrow) << c.value;
    EXPECT_EQ(decoded.value().AsInteger(), c.value);
  }
}

TEST(CodecTest, EveryTruncationIsRefused) {
  const Value values[] = {Nested(), Value(StartArguments()), Value(INT64_C(1) << 40),
                          2.5,      Value("日本語"),         Value(std::string(200, 'a'))};
  for (const Value& value : values) {
    const Bytes whole = Encode(value);
    // Takes each proper prefix, from no bytes at all to all but the last one.
    for (std::size_t length = 0; length < whole.size(); ++length) {
      EXPECT_FALSE(Decode(std::span(whole).first(length))) << "length " << length;
    }
  }
  // One of these cuts falls exactly between the name and the arguments, where what remains is a
  // complete text but not a call.
  const Bytes call = EncodeMethodCall({"demarrer", StartArguments()});
  for (std::size_t length = 0; length < call.size(); ++length) {
    EXPECT_FALSE(DecodeMethodCall(std::span(call).first(length))) << "length " << length;
  }
}

TEST(CodecTest, TrailingBytesAreRefused) {
  Bytes bytes = Encode(StartArguments());
  // 00 alone is a valid null, so the decoder must check that the input ends after the first value,
  // whatever the rest contains.
  bytes.push_back(0x00);
  EXPECT_FALSE(Decode(bytes));
  Bytes call = EncodeMethodCall({"m", 1});
  call.push_back(0x00);
  EXPECT_FALSE(DecodeMethodCall(call));
}

TEST(CodecTest, MalformedBytesAreRefusedWithoutBigAllocations) {
  // Sizes are read seven bits at a time, lowest first: 80 89 7A is 0 + 9 * 128 + 122 * 16384 =
  // 2,000,000 items, with only two bytes behind them. An entry takes at least two bytes, one for
  // its key and one for its value, so three entries cannot fit in five.
  const Bytes cases[] = {
      {0x06, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F, 'a'},         // text of 4 GiB - 1
      {0x07, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F, 0x00, 0x00},  // list of 4 G items
      {0x07, 0x80, 0x89, 0x7A, 0x00, 0x00},              // list of 2 M items
      {0x08, 0xC0, 0x84, 0x3D, 0x00, 0x00, 0x00, 0x00},  // map of 1 M entries
      {0x08, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00},        // 3 entries, room for 2 and a half
      {0x07, 0xFF, 0xFF, 0xFF, 0xFF, 0x1F},              // size beyond 32 bits
      {0x07, 0x80, 0x80, 0x80, 0x80, 0x80, 0x01},        // size of six bytes
      {0x06, 0x81, 0x00, 'a'},                           // size not in its shortest form
      {0x04, 0x05, 0, 0, 0, 0, 0, 0, 0},                 // int64 that fits in 32 bits
      {0x09},                                            // unknown kind
      {0xFF, 0x00},                                      // unknown kind
  };
  for (const Bytes& bytes : cases) {
    // Reset after the cases are built, so that only what Decode allocates is measured; the bound
    // leaves room for the error's text.
    largest_allocation = 0;
    Result<Value> decoded = Decode(bytes);
    EXPECT_FALSE(decoded) << "case starting " << int(bytes[0]) << " size " << bytes.size();
    EXPECT_LT(largest_allocation, 1024u) << decoded.error();
  }
}

// Each 07 01 opens a list of one item and the final 00 is the innermost item: depth 2 gives 07 01
// 07 01 00. The bytes are well formed at any depth, so only the depth can be a reason to refuse
// them.
Bytes NestedLists(int depth) {
  Bytes bytes;
  for (int i = 0; i < depth; ++i) bytes.insert(bytes.end(), {0x07, 0x01});
  bytes.push_back(0x00);
  return bytes;
}

TEST(CodecTest, NestingIsLimited) {
  // The limit is inclusive: exactly kMaxDepth lists are accepted, one more is not.
  EXPECT_TRUE(Decode(NestedLists(kMaxDepth)));
  EXPECT_FALSE(Decode(NestedLists(kMaxDepth + 1)));

  // Deep enough to overflow the stack if depth were not counted.
  Result<Value> bomb = Decode(NestedLists(1'000'000));
  ASSERT_FALSE(bomb);
  // The message must name the nesting, which shows that the refusal came from the depth and not
  // from another check.
  EXPECT_NE(bomb.error().find("nesting"), std::string::npos) << bomb.error();

  Bytes maps;
  // Each group opens a map of one entry with a null key, whose value is the map opened by the next
  // group.
  for (int i = 0; i < 1'000; ++i) maps.insert(maps.end(), {0x08, 0x01, 0x00});
  EXPECT_FALSE(Decode(maps));
}

TEST(CodecTest, TextMustBeUtf8) {
  struct Case {
    const char* name;
    Bytes text;
    bool valid;
  };
  const Case cases[] = {
      {"ascii", Text("abc"), true},
      {"two bytes", {0xC2, 0x80}, true},
      {"last before surrogates", {0xED, 0x9F, 0xBF}, true},
      {"first after surrogates", {0xEE, 0x80, 0x80}, true},
      {"last code point", {0xF4, 0x8F, 0xBF, 0xBF}, true},
      {"lone continuation", {0x80}, false},
      {"overlong slash", {0xC0, 0xAF}, false},
      {"overlong three bytes", {0xE0, 0x80, 0xAF}, false},
      {"overlong four bytes", {0xF0, 0x8F, 0xBF, 0xBF}, false},
      {"surrogate", {0xED, 0xA0, 0x80}, false},
      {"beyond U+10FFFF", {0xF4, 0x90, 0x80, 0x80}, false},
      {"cut sequence", {'a', 0xE2, 0x82}, false},
      {"cut then ascii", {0xE2, 0x82, 'a'}, false},
      {"F5 lead", {0xF5, 0x80, 0x80, 0x80}, false},
      {"FF", {0xFF}, false},
  };
  for (const Case& c : cases) {
    // Put together by hand, so the text reaches the decoder whatever the encoder would do with it.
    // One byte is enough for the size, as these texts have at most four bytes.
    const Bytes encoded = Concat({{0x06, static_cast<uint8_t>(c.text.size())}, c.text});
    EXPECT_EQ(bool(Decode(encoded)), c.valid) << c.name;
    // The same text followed by a null argument makes a method call, so the name is held to the
    // same rule.
    const Bytes call = Concat({encoded, {0x00}});
    EXPECT_EQ(bool(DecodeMethodCall(call)), c.valid) << c.name << " as a method name";
  }
}

TEST(CodecTest, MethodCallNameMustBeText) {
  // Two complete values, as a call needs, but the first is an integer.
  EXPECT_FALSE(DecodeMethodCall(Concat({Encode(5), Encode(Value())})));
  // A valid name with nothing after it: the arguments may be null but not left out.
  EXPECT_FALSE(DecodeMethodCall(Encode("sans argument")));
  // An empty name is still text, so it is accepted.
  Result<MethodCall> call = DecodeMethodCall(EncodeMethodCall({"", ValueList{}}));
  ASSERT_TRUE(call);
  EXPECT_EQ(call.value(), (MethodCall{"", ValueList{}}));
}

TEST(CodecTest, RepliesRoundTrip) {
  EXPECT_EQ(DecodeReply(EncodeSuccess(Nested())), MethodReply(SuccessReply{Nested()}));
  // A success without a result and a success with null are the same reply.
  EXPECT_EQ(DecodeReply(EncodeSuccess(Value())), MethodReply(SuccessReply{}));
  EXPECT_EQ(DecodeReply(EncodeError("refus", "pas maintenant", ValueMap{{"essai", 2}})),
            MethodReply(ErrorReply{"refus", "pas maintenant", ValueMap{{"essai", 2}}}));
  EXPECT_EQ(DecodeReply(EncodeError("", "", Value())), MethodReply(ErrorReply{}));
  // No bytes at all is a reply with its own meaning, not a damaged one.
  EXPECT_EQ(DecodeReply({}), MethodReply(NotImplementedReply{}));
}

TEST(CodecTest, UnreadableRepliesBecomeDecodeErrors) {
  const Bytes success = EncodeSuccess(StartArguments());
  const Bytes error = EncodeError("c", "m", ValueList{1});
  std::vector<Bytes> cases = {
      {0x02, 0x00},                                                     // unknown reply kind
      Concat({success, {0x00}}),                                        // trailing byte
      Concat({{0x01}, Encode(1), Encode("m"), Encode(Value())}),        // code is not text
      Concat({{0x01}, Encode("c"), Encode(Value()), Encode(Value())}),  // message is not text
  };
  // Starts at 1, because the empty prefix reads as "not implemented" and not as an error.
  for (std::size_t length = 1; length < success.size(); ++length) {
    cases.emplace_back(success.begin(), success.begin() + length);
  }
  for (std::size_t length = 1; length < error.size(); ++length) {
    cases.emplace_back(error.begin(), error.begin() + length);
  }
  for (const Bytes& bytes : cases) {
    const MethodReply reply = DecodeReply(bytes);
    // Points into `reply`, which therefore has to be a named variable that outlives the checks.
    const auto* decode_error = std::get_if<ErrorReply>(&reply);
    ASSERT_NE(decode_error, nullptr) << "size " << bytes.size();
    EXPECT_EQ(decode_error->code, kDecodeErrorCode);
    EXPECT_FALSE(decode_error->message.empty());
  }
}

}  // namespace
}  // namespace engine
