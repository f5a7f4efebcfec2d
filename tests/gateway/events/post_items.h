#pragma once
// Test helper: splits a post into its items by their declared lengths.
#include <string>
#include <vector>

namespace posttest {

struct Item {
  int token;
  std::string value;
};

// The items of `post`; `*rest` receives what follows the last well-formed item.
inline std::vector<Item> Itens(const std::string& post, std::string* rest) {
  std::vector<Item> items;
  size_t pos = 0;
  while (pos < post.size() && post[pos] == '#') {
    size_t c1 = post.find(',', pos);
    size_t c2 = c1 == std::string::npos ? c1 : post.find(',', c1 + 1);
    if (c2 == std::string::npos) break;
    int token = std::stoi(post.substr(pos + 1, c1 - pos - 1), nullptr, 16);
    size_t len = std::stoul(post.substr(c1 + 1, c2 - c1 - 1));
    items.push_back({token, post.substr(c2 + 1, len)});
    pos = c2 + 1 + len;
  }
  *rest = post.substr(pos);
  return items;
}

inline std::vector<int> Tokens(const std::vector<Item>& items) {
  std::vector<int> t;
  for (const Item& i : items) t.push_back(i.token);
  return t;
}

inline std::vector<int> Concat(std::initializer_list<std::vector<int>> parts) {
  std::vector<int> all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

}  // namespace posttest
