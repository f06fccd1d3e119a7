// The man page against the program's own help: every option, start-up
// letter and environment variable that --help names is documented in
// man/quillbox.1 too. (ManPageLint lets groff judge the page's form.)
#include <gtest/gtest.h>

#include <fstream>
#include <initializer_list>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "commands/command_words.h"

namespace qb {
namespace {

// The page's text with the roff escapes the names may carry taken out:
// "\-" is a minus, "\f?" changes fonts, "\&" and "\c" are nothing.
std::string ManPageText() {
  std::ifstream in(std::string(QUILLBOX_SOURCE_DIR) + "/man/quillbox.1");
  std::stringstream page;
  page << in.rdbuf();
  std::string text = page.str();
  text = std::regex_replace(text, std::regex(R"(\\-)"), "-");
  text = std::regex_replace(text, std::regex(R"(\\f[BIRP])"), "");
  text = std::regex_replace(text, std::regex(R"(\\[&c])"), "");
  return text;
}

// The names of the help text for the full-screen program: options
// (--word, -L), start-up letters (/L) and environment variables (upper-case
// words). The command words have their own help and their own sections.
std::set<std::string> NamesInHelp() {
  std::string help = HelpText();
  help = help.substr(0, help.find("\nCommands"));
  std::set<std::string> names;
  const std::regex name(
      R"((--[a-z]+)|(^|[ ,])(-[A-Za-z])\b|(/[A-Z0-9])\b|\b([A-Z]+_[A-Z_]+|[A-Z]{5,})\b)");
  for (std::sregex_iterator it(help.begin(), help.end(), name), end; it != end; ++it) {
    for (int group : {1, 3, 4, 5}) {
      if ((*it)[group].matched) names.insert((*it)[group].str());
    }
  }
  return names;
}

TEST(ManPage, DocumentsEverythingTheHelpNames) {
  const std::string page = ManPageText();
  ASSERT_FALSE(page.empty()) << "man/quillbox.1 cannot be read";
  const std::set<std::string> names = NamesInHelp();
  // The reading of the help must find what it is there for.
  for (const char* known :
       {"--drive", "-h", "--version", "/M", "/D", "QUILLBOX_PRINTER", "NO_COLOR", "PCNAME"}) {
    EXPECT_TRUE(names.count(known)) << known << " not found in the help";
  }
  for (const std::string& name : names) {
    EXPECT_NE(std::string::npos, page.find(name))
        << name << " is in --help but not in the man page";
  }
  for (const char* section : {".SH OPTIONS", ".SH ENVIRONMENT", ".SH FILES", ".SH EXIT STATUS",
                              ".SH EXAMPLES", ".SH DRIVES", ".SH START-UP LETTERS"}) {
    EXPECT_NE(std::string::npos, page.find(section)) << section;
  }
}

// Each command word has its section, and every option its help names is
// documented.
TEST(ManPage, DocumentsEveryCommandWord) {
  const std::string page = ManPageText();
  const std::regex option(R"(--[a-z]+)");
  for (const char* word :
       {"find", "list", "export", "add", "dups", "unique", "verify", "dat", "plan"}) {
    SCOPED_TRACE(word);
    EXPECT_NE(std::string::npos, page.find(std::string(".SS ") + word));
    const std::string help = CommandHelp(word);
    ASSERT_FALSE(help.empty());
    for (std::sregex_iterator it(help.begin(), help.end(), option), end; it != end; ++it) {
      EXPECT_NE(std::string::npos, page.find(it->str())) << it->str();
    }
  }
  EXPECT_NE(std::string::npos, page.find(".SH COMMANDS"));
}

}  // namespace
}  // namespace qb
