#include "catalogue/host_path_index.h"

#include <gtest/gtest.h>

#include <iterator>
#include <random>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace qb {
namespace {

HostPathIndex Built(std::initializer_list<std::pair<const char*, int>> paths) {
  HostPathIndex index;
  for (const auto& [path, position] : paths) index.Add(path, position);
  index.Build();
  return index;
}

TEST(HostPathIndex, FindsExactlyThePathsAdded) {
  const HostPathIndex index = Built({{"/a/b/one.txt", 3},
                                     {"/a/b/two.txt", 4},
                                     {"/a/b/c/one.txt", 5},
                                     {"/a/one.txt", 6},
                                     {"plain", 7},
                                     {"/plain", 8},
                                     {"/a/b/", 9},
                                     {"/a/b/one.txt", 10}});
  const struct {
    const char* path;
    int want;
  } cases[] = {
      {"/a/b/one.txt", 3},  // added twice: the first position stays
      {"/a/b/two.txt", 4},
      {"/a/b/c/one.txt", 5},
      {"/a/one.txt", 6},
      {"plain", 7},  // a path without "/" is not the same as one in the root
      {"/plain", 8},
      {"/a/b/", 9},  // an empty name
      {"/a/b/three.txt", 0},
      {"/a/c/one.txt", 0},
      {"/a/b/c", 0},
      {"/A/b/one.txt", 0},
      {"/a/b/one.TXT", 0},
      {"/a/b/c/one.txt/", 0},
      {"", 0},
  };
  // The same lookups twice and in both orders: Find remembers the last
  // directory, which must not carry a name over to another directory.
  for (int round = 0; round < 2; ++round) {
    for (const auto& c : cases) EXPECT_EQ(c.want, index.Find(c.path)) << c.path;
    for (auto it = std::rbegin(cases); it != std::rend(cases); ++it) {
      EXPECT_EQ(it->want, index.Find(it->path)) << it->path;
    }
  }
}

// Lookups in the order of adding take the name after the last one found;
// a path added again must still give its first position that way.
TEST(HostPathIndex, APathAddedAgainGivesItsFirstPositionInAnyOrderOfLookups) {
  const HostPathIndex index = Built({{"/d/a", 1}, {"/d/b", 2}, {"/d/a", 3}, {"/d/c", 4}});
  for (const char* order : {"abac", "baca", "cab", "aabbcc"}) {
    SCOPED_TRACE(order);
    for (const char* name = order; *name != 0; ++name) {
      const int want = *name == 'a' ? 1 : *name == 'b' ? 2 : 4;
      EXPECT_EQ(want, index.Find(std::string("/d/") + *name));
    }
  }
}

TEST(HostPathIndex, FindsNothingBeforeBuildOrAfterClear) {
  HostPathIndex index;
  EXPECT_TRUE(index.Empty());
  EXPECT_EQ(0, index.Find("/a/b"));
  index.Add("/a/b", 2);
  EXPECT_FALSE(index.Empty());
  EXPECT_EQ(0, index.Find("/a/b"));
  index.Build();
  EXPECT_EQ(2, index.Find("/a/b"));
  // A directory added after Build is found after the next one.
  index.Add("/c/d", 3);
  EXPECT_EQ(0, index.Find("/c/d"));
  index.Build();
  EXPECT_EQ(3, index.Find("/c/d"));
  EXPECT_EQ(2, index.Find("/a/b"));

  index.Clear();
  EXPECT_TRUE(index.Empty());
  index.Add("/e/f", 4);
  index.Build();
  EXPECT_EQ(0, index.Find("/a/b"));
  EXPECT_EQ(4, index.Find("/e/f"));
}

// Many directories (the directory table grows) and one large directory
// (its names' table is large), added in an order that mixes them.
TEST(HostPathIndex, KeepsEveryPathOfLargeAndManyDirectories) {
  HostPathIndex index;
  const auto path = [](int k) {
    return k % 2 == 0 ? "/big/file" + std::to_string(k)
                      : "/many/dir" + std::to_string(k % 997) + "/f" + std::to_string(k);
  };
  constexpr int kPaths = 20000;
  for (int k = 0; k < kPaths; ++k) index.Add(path(k), k + 1);
  index.Build();
  for (int k = 0; k < kPaths; ++k) ASSERT_EQ(k + 1, index.Find(path(k))) << path(k);
  EXPECT_EQ(0, index.Find("/big/file" + std::to_string(kPaths + 1)));
  EXPECT_EQ(0, index.Find("/many/dir1/f2"));
}

// Against a plain map, over paths from a small alphabet (so that
// directories, names and duplicates meet often), added in one order and
// looked up in runs of the same order, in reverse and at random, with
// paths never added among them.
TEST(HostPathIndex, AnswersAsAMapOfWholePathsDoes) {
  std::mt19937 random(16);
  const auto part = [&] {
    static constexpr char kLetters[] = "ab/";
    std::string text;
    const int length = static_cast<int>(random() % 5);
    for (int k = 0; k < length; ++k) text += kLetters[random() % 3];
    return text;
  };
  for (int round = 0; round < 200; ++round) {
    HostPathIndex index;
    std::unordered_map<std::string, int> want;
    std::vector<std::string> added;
    const int count = 1 + static_cast<int>(random() % 60);
    for (int k = 0; k < count; ++k) {
      const std::string path = part() + part();
      index.Add(path, k + 1);
      want.try_emplace(path, k + 1);
      added.push_back(path);
    }
    index.Build();
    std::vector<std::string> lookups = added;
    lookups.insert(lookups.end(), added.rbegin(), added.rend());
    for (int k = 0; k < 80; ++k) {
      lookups.push_back(k % 2 == 0 ? added[random() % added.size()] : part() + part());
    }
    for (const std::string& path : lookups) {
      const auto found = want.find(path);
      ASSERT_EQ(found == want.end() ? 0 : found->second, index.Find(path))
          << "round " << round << ", path \"" << path << "\"";
    }
  }
}

}  // namespace
}  // namespace qb
