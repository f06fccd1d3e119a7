/*
 * Checks how the arguments of a command word become a typed request or a one-line refusal, without
 * opening an index or running the word. ParseCommandWord answers with an optional variant: the
 * request for the word on success, otherwise empty with the refusal text set. So the tests first
 * assert that a request is there and print the refusal if not, and only then take the expected
 * alternative out of it with std::get. The accepted forms come first, then help, then a table of
 * refusals.
 */
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "commands/command_words.h"
#include "dos/dos.h"

namespace qb {
namespace {

// A word must match whole and in lower case: "FIND" and "finds" are both turned down, and so is an
// empty argument.
TEST(CommandWords, WhichArgumentsNameAWord) {
  for (const char* word : {"find", "list", "export", "add", "help"})
    EXPECT_TRUE(IsCommandWord(word));
  for (const char* other : {"FIND", "/m", "--find", "", "finds"})
    EXPECT_FALSE(IsCommandWord(other));
}

TEST(CommandWords, FindArguments) {
  // Options and operands are mixed on purpose, and both spellings, "--ext exe" and
  // "--volume=GAMES", must work. The first operand is the pattern and the later ones are indexes,
  // wherever options stand between them.
  const ParsedCommand parsed =
      ParseCommandWord({"find", "--json", "DOOM*", "--volume=GAMES", "--desc", "shareware", "A",
                        "--ext", "exe", "--desc=1.9", "B.!21", "--", "--odd"});
  ASSERT_TRUE(parsed.request) << parsed.refusal;
  const auto& find = std::get<FindRequest>(*parsed.request);
  EXPECT_EQ("DOOM*", find.pattern);
  EXPECT_EQ("GAMES", find.volume.value_or(""));
  EXPECT_EQ("exe", find.ext.value_or(""));
  // A repeated --desc adds to the list in the order given instead of replacing the earlier value.
  EXPECT_EQ((std::vector<std::string>{"shareware", "1.9"}), find.desc);
  EXPECT_TRUE(find.json);
  // "--odd" would be refused as an unknown option if "--" did not end the options before it.
  EXPECT_EQ((std::vector<std::string>{"A", "B.!21", "--odd"}), find.indexes);
}

TEST(CommandWords, FindBoundsAndOutputForms) {
  const ParsedCommand parsed = ParseCommandWord(
      {"find", "--size", "+2k", "--size=-3M", "--size", "7", "--newer", "2000-02-29",
       "--older=2024-12-31", "--limit", "5", "-0", "--regex", "^a.*b$", "--", "-0"});
  ASSERT_TRUE(parsed.request) << parsed.refusal;
  const auto& find = std::get<FindRequest>(*parsed.request);
  using Kind = FindRequest::SizeBound::Kind;
  // Fatal, because the lines below index sizes[0] to sizes[2].
  ASSERT_EQ(3u, find.sizes.size());
  EXPECT_EQ(Kind::kMore, find.sizes[0].kind);
  // The sign picks the kind of bound and the suffix multiplies by powers of 1024: +2k is more than
  // 2 * 1024 = 2048 bytes, -3M is less than 3 * 1024 * 1024, and a bare 7 means exactly 7.
  EXPECT_EQ(2048u, find.sizes[0].bytes);
  EXPECT_EQ(Kind::kLess, find.sizes[1].kind);
  EXPECT_EQ(3u * 1024 * 1024, find.sizes[1].bytes);
  EXPECT_EQ(Kind::kExactly, find.sizes[2].kind);
  EXPECT_EQ(7u, find.sizes[2].bytes);
  ASSERT_TRUE(find.newer && find.older);
  // 2000 is a leap year, being divisible by 400, so 29 February must be accepted here, while
  // 2024-02-30 is refused further down.
  EXPECT_EQ(2000, find.newer->year);
  EXPECT_EQ(29, find.newer->day);
  EXPECT_EQ(12, find.older->month);
  EXPECT_EQ(5u, find.limit.value_or(0));
  EXPECT_TRUE(find.null);
  EXPECT_TRUE(find.regex);
  EXPECT_EQ("^a.*b$", find.pattern);
  // After "--" a "-0" is an operand, here an INDEX.
  EXPECT_EQ(std::vector<std::string>{"-0"}, find.indexes);
}

TEST(CommandWords, ListExportAndAddArguments) {
  const ParsedCommand list = ParseCommandWord({"list", "A", "--json"});
  ASSERT_TRUE(list.request);
  EXPECT_TRUE(std::get<ListRequest>(*list.request).json);
  EXPECT_EQ(std::vector<std::string>{"A"}, std::get<ListRequest>(*list.request).indexes);

  const ParsedCommand plain_export = ParseCommandWord({"export", "DISKS"});
  ASSERT_TRUE(plain_export.request);
  // Without --format an export is CSV.
  EXPECT_EQ(ExportFormat::kCsv, std::get<ExportRequest>(*plain_export.request).format);
  const ParsedCommand ncdu =
      ParseCommandWord({"export", "--format", "ncdu", "--volume", "G1", "D"});
  ASSERT_TRUE(ncdu.request);
  const auto& request = std::get<ExportRequest>(*ncdu.request);
  EXPECT_EQ(ExportFormat::kNcdu, request.format);
  EXPECT_EQ("G1", request.volume.value_or(""));
  EXPECT_EQ("D", request.index);

  // The first operand is the index and the rest are sources. The excludes are gathered from both
  // spellings, even when one stands between two sources.
  const ParsedCommand add =
      ParseCommandWord({"add", "--exclude", ".git", "D", "src1", "--exclude=node_modules", "img"});
  ASSERT_TRUE(add.request);
  const auto& sources = std::get<AddRequest>(*add.request);
  EXPECT_EQ((std::vector<std::string>{".git", "node_modules"}), sources.excludes);
  EXPECT_FALSE(sources.archives || sources.descriptions);
  // The two switches are off unless given, and they count on either side of the operands.
  const ParsedCommand inside =
      ParseCommandWord({"add", "--archives", "D", "src", "--descriptions"});
  ASSERT_TRUE(inside.request);
  EXPECT_TRUE(std::get<AddRequest>(*inside.request).archives);
  EXPECT_TRUE(std::get<AddRequest>(*inside.request).descriptions);
  // Still the first add request, not the one parsed just above.
  EXPECT_EQ("D", sources.index);
  EXPECT_EQ((std::vector<std::string>{"src1", "img"}), sources.sources);
}

// "help WORD" and "WORD --help" must give the same text, so a word's usage cannot differ by the
// way it was asked for.
TEST(CommandWords, HelpForEachWord) {
  for (const char* word : {"find", "list", "export", "add"}) {
    SCOPED_TRACE(word);
    const ParsedCommand asked = ParseCommandWord({"help", word});
    const ParsedCommand flag = ParseCommandWord({word, "--help"});
    ASSERT_TRUE(asked.request && flag.request);
    const std::string text = std::get<HelpRequest>(*asked.request).text;
    EXPECT_TRUE(text.starts_with("Usage: quillbox " + std::string(word) + " ")) << text;
    EXPECT_EQ(text, std::get<HelpRequest>(*flag.request).text);
  }
  // --help wins over arguments that would be refused.
  EXPECT_TRUE(ParseCommandWord({"export", "--help", "--format=xml"}).request);
  // A bare help is a request too, told from help on a word by its empty text.
  const ParsedCommand general = ParseCommandWord({"help"});
  ASSERT_TRUE(general.request);
  EXPECT_EQ("", std::get<HelpRequest>(*general.request).text);
}

// Each case must leave the request empty and give a message that names the word. Options belong to
// their word: --volume is fine for find but unknown to list. An empty value, as in "--size=", gets
// the option's own complaint, while a missing one, as in a trailing --volume, gets "needs a
// value".
TEST(CommandWords, RefusedArguments) {
  struct Case {
    std::vector<std::string> args;
    std::string_view message;
  } cases[] = {
      {{"find"}, "quillbox find: a PATTERN is needed (try quillbox help find)"},
      {{"find", "--frob", "1", "X"}, "quillbox find: unknown option --frob"},
      {{"find", "--size", "+1X", "X"}, "quillbox find: --size needs +N, -N or N"},
      {{"find", "--size=", "X"}, "quillbox find: --size needs +N, -N or N"},
      {{"find", "--newer", "2024-02-30", "X"}, "quillbox find: --newer needs a date YYYY-MM-DD"},
      {{"find", "--older", "yesterday", "X"}, "quillbox find: --older needs a date YYYY-MM-DD"},
      {{"find", "--limit", "0", "X"}, "quillbox find: --limit needs a whole number above 0"},
      {{"find", "--regex", "a(b", "X"}, "quillbox find: --regex: not a regular expression: a(b"},
      {{"find", "--json", "-0", "X"},
       "quillbox find: --json, --count and --null exclude each other"},
      {{"find", "X", "--volume"}, "quillbox find: option --volume needs a value"},
      {{"find", "--json=yes", "X"}, "quillbox find: option --json takes no value"},
      {{"list", "--volume", "X"}, "quillbox list: unknown option --volume"},
      {{"export"}, "quillbox export: exactly one INDEX is needed"},
      {{"export", "A", "B"}, "quillbox export: exactly one INDEX is needed"},
      {{"export", "--format", "xml", "A"},
       "quillbox export: unknown format \"xml\": use csv, json or ncdu"},
      {{"add", "D"}, "quillbox add: an INDEX and at least one SOURCE are needed"},
      {{"add", "--exclude=", "D", "S"}, "quillbox add: an empty --exclude pattern"},
      {{"help", "frob"}, "quillbox help: no command \"frob\""},
      {{"help", "find", "list"}, "quillbox help: one command at most"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    const ParsedCommand parsed = ParseCommandWord(c.args);
    EXPECT_FALSE(parsed.request);
    // Compared as a prefix, so a refusal may go on after the expected text, but the next check
    // keeps it on one line.
    EXPECT_TRUE(parsed.refusal.starts_with(c.message)) << parsed.refusal;
    EXPECT_EQ(std::string::npos, parsed.refusal.find('\n'));
  }
}

}  // namespace
}  // namespace qb
