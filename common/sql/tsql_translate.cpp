/*
 * Turns one T-SQL statement into either SQLite SQL or a stored-procedure call, and keeps recent
 * results in a cache. TranslateTsql first tries QuickExec on the raw text for the plain "exec name
 * args" form. Otherwise the Lexer splits the text into Tokens: EXEC and TRUNCATE are read straight
 * from those tokens, while SELECT, INSERT, UPDATE and DELETE go to a Translator. Translator::Group
 * nests the tokens into Nodes by parentheses, Process rewrites each list in a fixed order of
 * passes, and Render writes the nodes back as text, with rewritten pieces calling the tsql_*
 * functions. TsqlTranslator caches the results under a mutex in a map plus a recency list, and
 * evicts entries past its entry and byte limits.
 */
#include "common/sql/tsql_translate.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <utility>
#include <vector>

#include "common/sql/tsql_datetime.h"
#include "common/sql/tsql_functions.h"

namespace {

// ---- Tokens --------------------------------------------------------------------------

enum class T { Ident, Quoted, Number, String, Binary, Param, Op, LParen, RParen, Comma, Dot, Semi };

// One lexical unit. Only Ident tokens fill `lower`, `keyword` and `sqlite_only`; for every other
// kind those fields keep their defaults.
struct Token {
  T kind = T::Op;
  // Ident: as written; Quoted: the name; Number: as written; String: the content (quotes
  // undoubled); Binary: the hexadecimal digits; Op: the operator.
  std::string text;
  // Ident only: the name in lower case, and what it is to T-SQL and to SQLite.
  std::string lower;
  // Set from IsKeyword. IsName, EndsOperand and the call detection in Calls all treat such a word
  // as grammar, never as a name.
  bool keyword = false;
  // Set from IsSqliteOnlyKeyword. TokenText then writes the word in brackets, so "rows" comes out
  // as [rows].
  bool sqlite_only = false;
};

// Declared ahead because Lexer::Emit uses it, and its definition needs the keyword lists that come
// further down.
Token MakeToken(T kind, std::string text);

// Checked in two places: Group limits the nesting of parentheses, and Recurse limits how deeply
// Process calls itself through groups and call arguments.
constexpr size_t kMaxDepth = 64;  // parentheses nested deeper than this are refused

// ASCII-only folding. Bytes of 0x80 and above pass through unchanged, so non-ASCII letters compare
// exactly as written.
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string LowerText(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = Lower(c);
  return r;
}

// Sizes are compared first, so texts of different lengths are unequal before any character is
// folded.
bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (Lower(a[i]) != Lower(b[i])) return false;
  }
  return true;
}

// `lower` is one of the (lower-case) words of `set`.
bool OneOf(std::string_view lower, std::initializer_list<std::string_view> set) {
  // A linear scan, which is enough for the short word lists passed in.
  return std::find(set.begin(), set.end(), lower) != set.end();
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsHex(char c) { return IsDigit(c) || (Lower(c) >= 'a' && Lower(c) <= 'f'); }
// Every byte of 0x80 or above counts as a letter, so each byte of a UTF-8 encoded letter stays
// inside one Ident token.
bool IsIdentStart(char c) {
  const auto u = static_cast<unsigned char>(c);
  return (Lower(c) >= 'a' && Lower(c) <= 'z') || c == '_' || u >= 0x80;
}
bool IsIdentChar(char c) { return IsIdentStart(c) || IsDigit(c); }
bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// Reads s_ from left to right with the cursor i_. Each Next call consumes one token, one blank or
// one comment, appends tokens to out_, and records the first failure in error_ together with its
// offset. The string behind s_ must outlive the Lexer.
class Lexer {
 public:
  explicit Lexer(std::string_view s) : s_(s) {}

  // The reserve guesses about one token per four bytes. On failure the tokens emitted so far stay
  // in *out, and *error is written without a null check, which is why TranslateTsql always passes
  // a real string.
  bool Run(std::vector<Token>* out, std::string* error) {
    out_ = out;
    out_->reserve(s_.size() / 4 + 8);
    while (i_ < s_.size()) {
      if (!Next()) {
        *error = error_;
        return false;
      }
    }
    return true;
  }

 private:
  // The offset is i_ at the moment of the call. String and Delimited move i_ back to the opening
  // quote first, so their offset points at where the unterminated text began.
  bool Fail(std::string m) {
    error_ = std::move(m) + " (at offset " + std::to_string(i_) + ")";
    return false;
  }
  void Emit(T kind, std::string text) { out_->push_back(MakeToken(kind, std::move(text))); }
  // Returns '\0' past the end, so a one-character lookahead never reads outside the view. A real
  // NUL byte in the input reads the same way.
  char At(size_t k) const { return k < s_.size() ? s_[k] : '\0'; }

  // The checks run in this order on purpose. Comments are tested before operators, so "--" is not
  // read as two minus signs. N' is tested before identifiers, so N'abc' is read as a string rather
  // than the name N followed by 'abc': c is 'N', d is the quote, i_ steps to the quote, and String
  // reads from there.
  bool Next() {
    const char c = s_[i_];
    const char d = At(i_ + 1);
    if (IsBlank(c)) {
      ++i_;
      return true;
    }
    // The newline itself is left in place; the next call consumes it as a blank. A comment on the
    // last line simply runs to the end of the input.
    if (c == '-' && d == '-') {
      while (i_ < s_.size() && s_[i_] != '\n') ++i_;
      return true;
    }
    if (c == '/' && d == '*') return BlockComment();
    if (c == '\'') return String();
    if ((c == 'N' || c == 'n') && d == '\'') {
      ++i_;
      return String();
    }
    if (c == '[') return Delimited(']', "unterminated [name]");
    if (c == '"') return Delimited('"', "unterminated \"name\"");
    // ".5" is read as a number, while a "." followed by anything other than a digit becomes a Dot.
    if (IsDigit(c) || (c == '.' && IsDigit(d))) return Number();
    if (IsIdentStart(c)) {
      const size_t start = i_;
      while (i_ < s_.size() && IsIdentChar(s_[i_])) ++i_;
      // A name followed directly by $, @ or # is refused. For "a#b" the error's offset points at
      // the '#'.
      if (i_ < s_.size() && (s_[i_] == '$' || s_[i_] == '@' || s_[i_] == '#')) {
        return Fail(std::string("unsupported character '") + s_[i_] + "' in a name");
      }
      Emit(T::Ident, std::string(s_.substr(start, i_ - start)));
      return true;
    }
    // i_ is advanced before the switch, so a two-character operator only needs one further ++i_
    // for its second character.
    ++i_;
    switch (c) {
      case '(': Emit(T::LParen, "("); return true;
      case ')': Emit(T::RParen, ")"); return true;
      case ',': Emit(T::Comma, ","); return true;
      case '.': Emit(T::Dot, "."); return true;
      case ';': Emit(T::Semi, ";"); return true;
      case '?': Emit(T::Param, "?"); return true;
      case '*':
      case '/':
      case '%':
      case '+':
      case '-':
      case '~':
        Emit(T::Op, std::string(1, c));
        return true;
      case '=':
        if (d == '=') return Fail("operator '==' is not T-SQL");
        Emit(T::Op, "=");
        return true;
      case '<':
        if (d == '=' || d == '>') {
          ++i_;
          // "<=" and "<>" consume their second character here; a plain "<" does not.
          Emit(T::Op, d == '=' ? "<=" : "<>");
        } else if (d == '<') {
          return Fail("operator '<<' is not supported");
        } else {
          Emit(T::Op, "<");
        }
        return true;
      case '>':
        if (d == '>') return Fail("operator '>>' is not supported");
        // ">=" consumes its second character; a plain ">" leaves d to the next token.
        if (d == '=') ++i_;
        Emit(T::Op, d == '=' ? ">=" : ">");
        return true;
      case '!':
        // "!<" is "not less than", "!>" "not greater than".
        if (d == '=' || d == '<' || d == '>') {
          ++i_;
          // Each form maps to a standard operator: "!=" becomes "<>", "!<" becomes ">=", and "!>"
          // becomes "<=".
          Emit(T::Op, d == '=' ? "<>" : d == '<' ? ">=" : "<=");
          return true;
        }
        break;
      default:
        break;
    }
    // The character matched no token, so i_ goes back onto it and the error offset names that
    // character.
    --i_;
    if (c == '&' || c == '|' || c == '^') return Fail(std::string("bitwise operator '") + c + "' is not supported");
    if (c == '@') return Fail("variables and named parameters are not supported");
    if (c == '\0') return Fail("unexpected NUL character");
    // shown holds the character and its terminator. A control byte below 0x20 is printed as its
    // hex code instead, e.g. byte 0x01 becomes \x01, which fits in the 8 bytes.
    char shown[8] = {c, '\0'};
    if (static_cast<unsigned char>(c) < 0x20) {
      std::snprintf(shown, sizeof shown, "\\x%02x", static_cast<unsigned>(c));
    }
    return Fail(std::string("unexpected character '") + shown + "'");
  }

  bool BlockComment() {
    // T-SQL comments nest.
    int depth = 0;
    while (i_ < s_.size()) {
      if (s_[i_] == '/' && At(i_ + 1) == '*') {
        ++depth;
        i_ += 2;
      } else if (s_[i_] == '*' && At(i_ + 1) == '/') {
        i_ += 2;
        if (--depth == 0) return true;
      } else {
        ++i_;
      }
    }
    return Fail("unterminated comment");
  }

  bool String() {
    const size_t start = i_++;
    std::string text;
    while (i_ < s_.size()) {
      if (s_[i_] == '\'') {
        if (At(i_ + 1) != '\'') {
          ++i_;
          Emit(T::String, std::move(text));
          return true;
        }
        ++i_;
      }
      text += s_[i_++];
    }
    i_ = start;
    return Fail("unterminated string");
  }

  // Works like String, with the closing character doubled to escape it: [a]]b] yields the name
  // a]b. A pair with nothing between, such as [], is refused.
  bool Delimited(char close, const char* unterminated) {
    const size_t start = i_++;
    std::string name;
    while (i_ < s_.size()) {
      if (s_[i_] == close) {
        if (At(i_ + 1) != close) {
          ++i_;
          if (name.empty()) return Fail("empty name");
          Emit(T::Quoted, std::move(name));
          return true;
        }
        ++i_;
      }
      name += s_[i_++];
    }
    i_ = start;
    return Fail(unterminated);
  }

  // After "0x", only hexadecimal digits are taken and the token becomes Binary, holding the digits
  // without the prefix. A decimal number may have a fraction and an exponent. A sign is never part
  // of a Number; a leading minus is a separate Op token.
  bool Number() {
    const size_t start = i_;
    if (s_[i_] == '0' && Lower(At(i_ + 1)) == 'x') {
      i_ += 2;
      std::string hex;
      while (i_ < s_.size() && IsHex(s_[i_])) hex += s_[i_++];
      // An odd digit count gets a leading zero, so 0xABC becomes the digits 0ABC, which render as
      // the whole bytes X'0ABC'.
      if (hex.size() % 2) hex.insert(hex.begin(), '0');
      Emit(T::Binary, std::move(hex));
      return true;
    }
    while (i_ < s_.size() && IsDigit(s_[i_])) ++i_;
    if (At(i_) == '.') {
      ++i_;
      while (i_ < s_.size() && IsDigit(s_[i_])) ++i_;
    }
    // An exponent only when digits follow; otherwise the number ends before the letter,
    // as in "1union".
    if (Lower(At(i_)) == 'e') {
      // The lookahead k passes an optional sign. Only when a digit follows is the exponent
      // consumed, so "1e5" is one number, while in "1ex" the number stops before the 'e'.
      size_t k = i_ + 1;
      if (At(k) == '+' || At(k) == '-') ++k;
      if (IsDigit(At(k))) {
        i_ = k;
        while (i_ < s_.size() && IsDigit(s_[i_])) ++i_;
      }
    }
    Emit(T::Number, std::string(s_.substr(start, i_ - start)));
    return true;
  }

  std::string_view s_;
  size_t i_ = 0;
  std::vector<Token>* out_ = nullptr;
  std::string error_;
};

// ---- Words -----------------------------------------------------------------------------

bool InSorted(std::string_view lower, const std::string_view* begin, const std::string_view* end) {
  // std::binary_search needs both word lists below in ascending order; a word added out of order
  // would make lookups miss.
  return std::binary_search(begin, end, lower);
}

// T-SQL keywords of the statements' grammar: never a function name or an operand.
bool IsKeyword(std::string_view lower) {
  // Kept in ascending order. "null" and "default" are not in the list, so those words reach
  // EndsOperand, ReadArg and QuickArg as ordinary Idents.
  static constexpr std::string_view kWords[] = {
    "add", "all", "and", "any", "as", "asc", "between", "by", "case", "cross", "delete", "desc",
    "distinct", "else", "end", "escape", "except", "exec", "execute", "exists", "from", "full",
    "group", "having", "in", "inner", "insert", "intersect", "into", "is", "join", "left",
    "like", "not", "on", "or", "order", "outer", "percent", "right", "select", "set", "some",
    "table", "then", "top", "truncate", "union", "update", "values", "when", "where", "with"};
  return InSorted(lower, std::begin(kWords), std::end(kWords));
}

// Words SQLite reserves that T-SQL reads as plain names: written as [name] so that
// SQLite reads them as names too.
bool IsSqliteOnlyKeyword(std::string_view lower) {
  // Also kept in ascending order. "replace" and "isnull" are in this list, but as function names
  // they are written by Call as raw text, so they are not bracketed there.
  static constexpr std::string_view kWords[] = {
    "abort", "action", "after", "analyze", "attach", "autoincrement", "before", "conflict",
    "current", "deferrable", "deferred", "detach", "do", "each", "exclude", "exclusive",
    "explain", "fail", "filter", "first", "following", "generated", "glob", "groups", "ignore",
    "immediate", "indexed", "initially", "instead", "isnull", "last", "limit", "match",
    "materialized", "no", "nothing", "notnull", "nulls", "others", "plan", "pragma", "preceding",
    "query", "raise", "range", "recursive", "regexp", "reindex", "release", "rename", "replace",
    "returning", "row", "rows", "savepoint", "temp", "temporary", "ties", "unbounded", "vacuum",
    "virtual", "window", "without"};
  return InSorted(lower, std::begin(kWords), std::end(kWords));
}

// Classifies the word once, when the token is made. Names rebuilds its tokens through this
// function, so every rebuilt part gets fresh lower, keyword and sqlite_only values.
Token MakeToken(T kind, std::string text) {
  Token t;
  t.kind = kind;
  t.text = std::move(text);
  if (kind == T::Ident) {
    t.lower = LowerText(t.text);
    t.keyword = IsKeyword(t.lower);
    t.sqlite_only = IsSqliteOnlyKeyword(t.lower);
  }
  return t;
}

// Compared without regard to case against the two database-name constants.
bool IsKnownDatabase(std::string_view w) {
  return EqualsNoCase(w, kDbBase) || EqualsNoCase(w, kDbQuintaro);
}

// ---- Nodes -----------------------------------------------------------------------------

// A statement as a list of nodes: tokens, parenthesised groups, and pieces already
// written in SQLite's form (each an operand).
struct Node {
  // Tok wraps one token, Group holds the nodes between a pair of parentheses, and Raw holds text
  // already written in SQLite's form, which renders as it stands.
  enum class Kind { Tok, Group, Raw } kind = Kind::Tok;
  Token tok;
  std::vector<Node> items;  // Group
  std::string raw;          // Raw
  // Set only by Calls and Call, to the T-SQL function's lower-case name. DateShifts looks for
  // "getdate" here. The Raw nodes built by DateShifts, Replace and Tops leave it empty.
  std::string fn;           // Raw made from a T-SQL function: its lower-case name

  static Node Raw(std::string text, std::string fn = {}) {
    Node n;
    n.kind = Kind::Raw;
    n.raw = std::move(text);
    n.fn = std::move(fn);
    return n;
  }
  static Node Of(Token t) {
    Node n;
    n.tok = std::move(t);
    return n;
  }
};
using Nodes = std::vector<Node>;

bool IsTok(const Node& n, T kind) { return n.kind == Node::Kind::Tok && n.tok.kind == kind; }
bool IsWord(const Node& n, std::string_view w) {
  return IsTok(n, T::Ident) && n.tok.lower == w;
}
bool IsOp(const Node& n, std::string_view op) { return IsTok(n, T::Op) && n.tok.text == op; }
bool IsOpIn(const Node& n, std::initializer_list<std::string_view> ops) {
  if (!IsTok(n, T::Op)) return false;
  for (std::string_view op : ops) {
    if (n.tok.text == op) return true;
  }
  return false;
}
// A table, column or alias name.
bool IsName(const Node& n) {
  return IsTok(n, T::Quoted) || (IsTok(n, T::Ident) && !n.tok.keyword);
}
bool IsComparison(const Node& n) { return IsOpIn(n, {"=", "<>", "<", ">", "<=", ">="}); }

// True when the node can end an operand, so that a following "+" or "-" is binary.
bool EndsOperand(const Node& n) {
  if (n.kind != Node::Kind::Tok) return true;
  switch (n.tok.kind) {
    case T::Ident:
      return !n.tok.keyword || n.tok.lower == "null";
    case T::Quoted:
    case T::Number:
    case T::String:
    case T::Binary:
    case T::Param:
      return true;
    default:
      return false;
  }
}

// Doubles each quote character inside the text, so it's becomes 'it''s'.
void AppendQuoted(std::string* out, std::string_view text, char quote) {
  *out += quote;
  for (char c : text) {
    *out += c;
    if (c == quote) *out += quote;
  }
  *out += quote;
}

// The reverse of the Lexer: texts, names and binary digits are written back with quoting that
// SQLite reads as the same value.
std::string TokenText(const Token& t) {
  std::string s;
  switch (t.kind) {
    case T::Ident:
      if (t.sqlite_only) return "[" + t.text + "]";
      return t.text;
    case T::Quoted:
      // The bracket form is used only when the name contains no ']'. Otherwise the name goes in
      // backquotes, with any backquote inside doubled.
      if (t.text.find(']') == std::string::npos) return "[" + t.text + "]";
      AppendQuoted(&s, t.text, '`');
      return s;
    case T::String:
      AppendQuoted(&s, t.text, '\'');
      return s;
    case T::Binary:
      // Written as SQLite's blob literal, e.g. X'0ABC'.
      return "X'" + t.text + "'";
    default:
      return t.text;
  }
}

void Render(const Nodes& items, size_t from, size_t to, std::string* out);

// Puts a space between pieces, except after "(" or "." and before ")", "," or ".". For x in (1,
// 2), the pieces x, in, (, 1, ",", 2 and ) give "x in (1, 2)".
void AppendPiece(std::string* out, std::string_view piece) {
  if (piece.empty()) return;
  const bool glue = out->empty() || out->back() == '(' || out->back() == '.' ||
                    piece.front() == ')' || piece.front() == ',' || piece.front() == '.';
  if (!glue) *out += ' ';
  out->append(piece);
}

// A Group writes its own parentheses around its items, rendered through the same spacing rules.
void RenderNode(const Node& n, std::string* out) {
  switch (n.kind) {
    case Node::Kind::Tok:
      AppendPiece(out, TokenText(n.tok));
      break;
    case Node::Kind::Raw:
      AppendPiece(out, n.raw);
      break;
    case Node::Kind::Group:
      AppendPiece(out, "(");
      Render(n.items, 0, n.items.size(), out);
      AppendPiece(out, ")");
      break;
  }
}

// Renders the half-open range [from, to) of items.
void Render(const Nodes& items, size_t from, size_t to, std::string* out) {
  for (size_t i = from; i < to; ++i) RenderNode(items[i], out);
}

std::string RenderText(const Nodes& items, size_t from, size_t to) {
  std::string s;
  Render(items, from, to, &s);
  return s;
}

// ---- The translation of one list of nodes ------------------------------------------------

class Translator {
 public:
  const std::string& error() const { return error_; }

  // Keeps only the first message, so later failures while returning cannot overwrite the one that
  // stopped translation.
  bool Fail(std::string m) {
    if (error_.empty()) error_ = std::move(m);
    return false;
  }

  // Builds the tree of parenthesised groups.
  bool Group(std::vector<Token>& tokens, Nodes* out) {
    // A stack of pointers to the list now being filled. Only the list on top receives pushes, so
    // pointers into the outer lists' last elements stay valid. The tokens are moved out of the
    // input vector.
    std::vector<Nodes*> stack{out};
    out->reserve(tokens.size());
    for (Token& t : tokens) {
      if (t.kind == T::LParen) {
        // With at most 64 groups open, one more "(" is refused: the stack then holds the root plus
        // 64 groups.
        if (stack.size() > kMaxDepth) return Fail("parentheses nested too deeply");
        Node g;
        g.kind = Node::Kind::Group;
        stack.back()->push_back(std::move(g));
        stack.push_back(&stack.back()->back().items);
      } else if (t.kind == T::RParen) {
        if (stack.size() == 1) return Fail("unbalanced ')'");
        stack.pop_back();
      } else {
        stack.back()->push_back(Node::Of(std::move(t)));
      }
    }
    // Any group still open at the end means a "(" was never closed.
    if (stack.size() != 1) return Fail("unbalanced '('");
    return true;
  }

  // Rewrites one list (a statement, or the inside of a group) in place.
  bool Process(Nodes& items) {
    // The passes run in this order for reasons. Hints remove hint groups before Calls could take
    // them for calls. Calls turns GETDATE into the Raw node that DateShifts looks for, and
    // processes the inside of every group. DateShifts runs before the arithmetic passes, so a date
    // shift is not turned into tsql_add. Divisions runs before Additions, giving "/" and "%"
    // precedence. Checks and Tops then see the rewritten list.
    return Hints(items) && Names(items) && Calls(items) && DateShifts(items) &&
           Divisions(items) && Additions(items) && Checks(items) && Tops(items);
  }

  // "db.dbo.name" and the other multi-part names: the database and the schema part
  // "dbo" go. Every connection reaches both databases and no table name exists in both,
  // so the plain name finds the table whichever database the connection was opened on
  // (a connection's own database is "main", not its name). Used for statements and
  // EXEC/TRUNCATE names.
  bool NormalizeName(std::vector<std::string>& parts, std::vector<bool>& quoted) {
    // Examples: ["Db", "dbo", "t"] and ["Db", "", "t"] (from db..t) both become ["t"], and ["dbo",
    // "t"] becomes ["t"]. ["a", "b"] is kept as alias.column, and three parts starting with any
    // other word are refused. quoted is edited in step, so it stays parallel to parts.
    if (parts.size() >= 3 && !parts[0].empty() && IsKnownDatabase(parts[0])) {
      if (!parts[1].empty() && !EqualsNoCase(parts[1], "dbo")) {
        return Fail("unknown schema '" + parts[1] + "'");
      }
      parts.erase(parts.begin(), parts.begin() + 2);
      quoted.erase(quoted.begin(), quoted.begin() + 2);
    } else if (parts.size() >= 2 && EqualsNoCase(parts[0], "dbo")) {
      parts.erase(parts.begin());
      quoted.erase(quoted.begin());
    } else if (parts.size() >= 3) {
      return Fail("unknown database '" + parts[0] + "'");
    }
    // Still more than three parts after removing the database and schema, e.g. five parts to begin
    // with.
    if (parts.size() > 3) return Fail("name with too many parts");
    for (const std::string& p : parts) {
      // A leftover empty part is refused. "dbo..t" gives ["dbo", "", "t"], which loses "dbo" and
      // then fails here.
      if (p.empty()) return Fail("name with an empty part");
    }
    return true;
  }

 private:
  // Table hints: "t (nolock)", "t alias (nolock)", "t(nolock)", "t with (nolock)".
  bool Hints(Nodes& items) {
    // The loop starts at 1 because a hint needs a table or WITH before it. The refused hints are
    // refused only in that position, so a group starting with such a word in other places passes
    // through.
    for (size_t i = 1; i < items.size(); ++i) {
      if (items[i].kind != Node::Kind::Group) continue;
      const Nodes& inside = items[i].items;
      if (inside.empty() || !IsTok(inside[0], T::Ident)) continue;
      const std::string& word = inside[0].tok.lower;
      if (OneOf(word, {"updlock", "holdlock", "rowlock", "tablock", "tablockx", "paglock", "xlock",
                       "readpast", "serializable", "readcommitted", "repeatableread", "index",
                       "forceseek", "noexpand"}) &&
          (IsName(items[i - 1]) || IsWord(items[i - 1], "with"))) {
        return Fail("unsupported table hint '" + word + "'");
      }
      bool hints = true;
      // A group qualifies only when it alternates nolock or readuncommitted with commas and has an
      // odd length: (nolock) has one node, (nolock, readuncommitted) has three.
      for (size_t k = 0; k < inside.size(); ++k) {
        hints = hints && (k % 2 == 0 ? (IsWord(inside[k], "nolock") ||
                                        IsWord(inside[k], "readuncommitted"))
                                     : IsTok(inside[k], T::Comma));
      }
      if (!hints || inside.size() % 2 == 0) continue;
      size_t first = i;
      // A preceding WITH is removed together with the group.
      if (IsWord(items[i - 1], "with")) first = i - 1;
      if (first == 0 || !IsName(items[first - 1])) return Fail("table hint after no table");
      items.erase(items.begin() + static_cast<ptrdiff_t>(first),
                  items.begin() + static_cast<ptrdiff_t>(i + 1));
      // Setting i to first - 1, followed by the loop's ++i, examines the node that now sits at
      // first. first is at least 1, since first == 0 failed above.
      i = first - 1;
    }
    return true;
  }

  // Multi-part names: "a.b", "db.dbo.t", "db..t", "dbo.t".
  bool Names(Nodes& items) {
    // Trace for db..t: after db, the node at j+2 is the second Dot, so an empty part is added and
    // j moves on by one. Then t follows that Dot and is read, giving ["db", "", "t"]. A single
    // name not followed by a dotted part is left alone.
    for (size_t i = 0; i < items.size(); ++i) {
      if (!IsName(items[i]) || i + 1 >= items.size() || !IsTok(items[i + 1], T::Dot)) continue;
      std::vector<std::string> parts{items[i].tok.text};
      std::vector<bool> quoted{IsTok(items[i], T::Quoted)};
      size_t j = i;  // last node of the name
      while (j + 2 < items.size() && IsTok(items[j + 1], T::Dot)) {
        if (IsName(items[j + 2])) {
          parts.push_back(items[j + 2].tok.text);
          quoted.push_back(IsTok(items[j + 2], T::Quoted));
          j += 2;
        } else if (IsTok(items[j + 2], T::Dot)) {
          parts.emplace_back();
          quoted.push_back(false);
          j += 1;
        } else {
          break;
        }
      }
      if (parts.size() == 1) continue;
      if (!NormalizeName(parts, quoted)) return false;
      Nodes name;
      for (size_t k = 0; k < parts.size(); ++k) {
        if (k) name.push_back(Node::Of(MakeToken(T::Dot, ".")));
        name.push_back(Node::Of(MakeToken(quoted[k] ? T::Quoted : T::Ident, parts[k])));
      }
      items.erase(items.begin() + static_cast<ptrdiff_t>(i),
                  items.begin() + static_cast<ptrdiff_t>(j + 1));
      items.insert(items.begin() + static_cast<ptrdiff_t>(i), name.begin(), name.end());
      // Moves past the rebuilt name, so its parts are not read again as the start of a new name.
      i += name.size() - 1;
    }
    return true;
  }

  // Commas inside nested groups are not seen, so f(a, (b, c)) counts 2 arguments. An empty list
  // counts 0.
  static size_t ArgCount(const Nodes& args) {
    if (args.empty()) return 0;
    return 1 + static_cast<size_t>(std::count_if(args.begin(), args.end(),
                                                 [](const Node& n) { return IsTok(n, T::Comma); }));
  }

  // depth_ counts nested Process calls, including those on call arguments and CAST expressions,
  // which the check in Group does not cover.
  bool Recurse(Nodes& items) {
    if (++depth_ > kMaxDepth) return Fail("statement nested too deeply");
    const bool ok = Process(items);
    --depth_;
    return ok;
  }

  // Function calls (rewritten or checked) and the insides of every group.
  bool Calls(Nodes& items) {
    // Builds a new list. When a call is found, the name already in out is replaced by the Raw
    // call, and the argument group is not added. CURRENT_TIMESTAMP becomes the same Raw node as
    // GETDATE(), tagged "getdate", so DateShifts treats both alike.
    Nodes out;
    out.reserve(items.size());
    for (Node& node : items) {
      const size_t n = out.size();
      if (IsWord(node, "current_timestamp")) {
        out.push_back(Node::Raw(std::string(tsql::kFnGetDate) + "()", "getdate"));
        continue;
      }
      if (node.kind != Node::Kind::Group) {
        out.push_back(std::move(node));
        continue;
      }
      // LEFT and RIGHT are keywords, so without this check they would pass as a plain group after
      // a keyword rather than as a call.
      if (n > 0 && (IsWord(out[n - 1], "left") || IsWord(out[n - 1], "right"))) {
        return Fail("unsupported function '" + out[n - 1].tok.text + "'");
      }
      // A group is a call when it follows a non-keyword word that comes neither after a "." nor
      // after INTO. So in "insert into t (a, b)" the group is a column list, and in "x in (1, 2)"
      // the keyword IN rules out a call.
      const bool call = n > 0 && IsTok(out[n - 1], T::Ident) && !out[n - 1].tok.keyword &&
                        (n < 2 || (!IsTok(out[n - 2], T::Dot) && !IsWord(out[n - 2], "into")));
      if (!call) {
        if (!Recurse(node.items)) return false;
        out.push_back(std::move(node));
        continue;
      }
      Node done;
      if (!Call(out[n - 1].tok.text, node.items, &done)) return false;
      out[n - 1] = std::move(done);
    }
    items = std::move(out);
    return true;
  }

  // expect records a failure when the argument count differs. wrap processes the arguments as a
  // statement list and writes fn(args) as one Raw node, tagged with the function's lower-case
  // name.
  bool Call(const std::string& written, Nodes& args, Node* out) {
    const std::string name = LowerText(written);
    const size_t argc = ArgCount(args);
    auto expect = [&](size_t n) {
      return argc == n || Fail("function '" + written + "' takes " + std::to_string(n) +
                                   (n == 1 ? " argument" : " arguments"));
    };
    auto wrap = [&](const std::string& fn) {
      if (!Recurse(args)) return false;
      *out = Node::Raw(fn + "(" + RenderText(args, 0, args.size()) + ")", name);
      return true;
    };
    if (name == "getdate") {
      if (!expect(0)) return false;
      *out = Node::Raw(std::string(tsql::kFnGetDate) + "()", name);
      return true;
    }
    // ISNULL maps to SQLite's ifnull, which takes the same two arguments.
    if (name == "isnull") return expect(2) && wrap("ifnull");
    if (name == "isnumeric") return expect(1) && wrap(tsql::kFnIsNumeric);
    if (name == "len") return expect(1) && wrap(tsql::kFnLen);
    if (name == "cast") return Cast(args, out);
    if (name == "datediff") {
      if (!expect(3)) return false;
      // The first argument must be a bare word followed by a comma. It is replaced by a text, so
      // datediff(dd, a, b) becomes tsql_datediff('day', a, b).
      if (!IsTok(args[0], T::Ident) || !IsTok(args[1], T::Comma)) {
        return Fail("DATEDIFF needs a date part name first");
      }
      const char* unit = DatePart(args[0].tok.lower);
      if (!unit) return Fail("unsupported date part '" + args[0].tok.text + "'");
      args[0] = Node::Of(MakeToken(T::String, unit));
      return wrap(tsql::kFnDateDiff);
    }
    // These functions pass through under their lower-case names, with exactly one argument each.
    // So max(a, b) is refused.
    if (OneOf(name, {"upper", "lower", "ltrim", "rtrim", "abs", "max", "min", "sum"})) {
      return expect(1) && wrap(name);
    }
    // COUNT is passed through with any arguments, e.g. count(*) or count(distinct x).
    if (name == "count") return wrap(name);
    if (name == "replace") return expect(3) && wrap(name);
    if (name == "nullif") return expect(2) && wrap(name);
    if (name == "coalesce") {
      return (argc >= 2 || Fail("function 'coalesce' takes at least 2 arguments")) && wrap(name);
    }
    return Fail("unsupported function '" + written + "'");
  }

  // Abbreviations map to one unit name: "mi" and "n" are minutes, "m" and "mm" are months, "yyyy"
  // is year. Anything else gives null, which the caller refuses.
  static const char* DatePart(std::string_view w) {
    if (OneOf(w, {"ss", "s", "second"})) return "second";
    if (OneOf(w, {"mi", "n", "minute"})) return "minute";
    if (OneOf(w, {"hh", "hour"})) return "hour";
    if (OneOf(w, {"dd", "d", "day"})) return "day";
    if (OneOf(w, {"mm", "m", "month"})) return "month";
    if (OneOf(w, {"yy", "yyyy", "year"})) return "year";
    if (OneOf(w, {"ms", "millisecond"})) return "millisecond";
    return nullptr;
  }

  // CAST(expr AS type).
  bool Cast(Nodes& args, Node* out) {
    // The last top-level AS splits expression and type. For [x, as, varchar, (10)], as is 1 and
    // the type is varchar with length group (10), which gives tsql_cast_varchar(x, 10). If no AS
    // is found, as stays at args.size() and the check below fails.
    size_t as = args.size();
    for (size_t k = 0; k < args.size(); ++k) {
      if (IsWord(args[k], "as")) as = k;
    }
    if (as == 0 || as + 1 >= args.size() || !IsTok(args[as + 1], T::Ident)) {
      return Fail("CAST needs 'expression AS type'");
    }
    const std::string type = LowerText(args[as + 1].tok.text);
    const bool has_length = as + 2 < args.size();
    // After the type, at most one node may follow, and it must be a parenthesised length.
    if (as + 3 < args.size() || (has_length && args[as + 2].kind != Node::Kind::Group)) {
      return Fail("unsupported type in CAST");
    }
    // The expression nodes are moved into a separate list and processed on their own, so calls and
    // arithmetic inside them are rewritten before they are rendered.
    Nodes expr(std::make_move_iterator(args.begin()),
               std::make_move_iterator(args.begin() + static_cast<ptrdiff_t>(as)));
    if (!Recurse(expr)) return false;
    const std::string value = RenderText(expr, 0, expr.size());

    const char* fn = nullptr;
    if (type == "varchar") fn = tsql::kFnCastVarchar;
    else if (type == "nvarchar") fn = tsql::kFnCastNvarchar;
    else if (type == "char") fn = tsql::kFnCastChar;
    else if (type == "nchar") fn = tsql::kFnCastNchar;
    if (fn) {
      // With no length, CAST(x AS varchar) becomes tsql_cast_varchar(x, 30).
      long long length = 30;  // CAST's length when none is given
      if (has_length) {
        const Nodes& len = args[as + 2].items;
        // MAX is accepted only for varchar and nvarchar, and is passed on as -1.
        if (len.size() == 1 && IsWord(len[0], "max") && (type == "varchar" || type == "nvarchar")) {
          length = -1;
        } else if (len.size() == 1 && IsTok(len[0], T::Number) &&
                   std::all_of(len[0].tok.text.begin(), len[0].tok.text.end(), IsDigit) &&
                   len[0].tok.text.size() <= 4) {
          // At most four digits are read, so atoll cannot overflow. "10000" fails as an
          // unsupported length; "0" and "9000" fail the range check.
          length = std::atoll(len[0].tok.text.c_str());
          if (length < 1 || length > 8000) return Fail("length out of range in CAST");
        } else {
          return Fail("unsupported length in CAST");
        }
      }
      *out = Node::Raw(std::string(fn) + "(" + value + ", " + std::to_string(length) + ")", "cast");
      return true;
    }
    // The integer types take no length; int(4) is refused.
    if (has_length) return Fail("unsupported type in CAST");
    if (type == "int" || type == "integer") fn = tsql::kFnCastInt;
    else if (type == "bigint") fn = tsql::kFnCastBigint;
    else if (type == "smallint") fn = tsql::kFnCastSmallint;
    else if (type == "tinyint") fn = tsql::kFnCastTinyint;
    else return Fail("unsupported type '" + args[as + 1].tok.text + "' in CAST");
    *out = Node::Raw(std::string(fn) + "(" + value + ")", "cast");
    return true;
  }

  static bool IsArithmetic(const Node& n) { return IsOpIn(n, {"*", "/", "%", "+", "-"}); }

  // GETDATE() - 'hh:mm:ss' (and + ..., and a number of days): the text is a datetime
  // counted from 1900-01-01, which SQL Server subtracts as a time span.
  bool DateShifts(Nodes& items) {
    // Example: getdate() - '01:00:00' becomes tsql_date_minus(tsql_getdate(), '01:00:00'). The
    // offset must be a text, a number or a ?. An arithmetic operator before the GETDATE, or *, /
    // or % after the offset, is refused, so 1 + getdate() - 1 and getdate() - 1 * 2 both fail.
    for (size_t i = 0; i + 2 < items.size(); ++i) {
      if (items[i].kind != Node::Kind::Raw || items[i].fn != "getdate") continue;
      if (!IsOpIn(items[i + 1], {"-", "+"})) continue;
      const Node& offset = items[i + 2];
      if (!(IsTok(offset, T::String) || IsTok(offset, T::Number) || IsTok(offset, T::Param))) {
        return Fail("unsupported GETDATE() arithmetic");
      }
      if ((i > 0 && IsArithmetic(items[i - 1])) ||
          (i + 3 < items.size() && IsOpIn(items[i + 3], {"*", "/", "%"}))) {
        return Fail("unsupported GETDATE() arithmetic");
      }
      const char* fn = items[i + 1].tok.text == "-" ? tsql::kFnDateMinus : tsql::kFnDatePlus;
      std::string text = std::string(fn) + "(" + items[i].raw + ", " + TokenText(offset.tok) + ")";
      items[i] = Node::Raw(std::move(text));
      items.erase(items.begin() + static_cast<ptrdiff_t>(i + 1),
                  items.begin() + static_cast<ptrdiff_t>(i + 3));
    }
    return true;
  }

  // The first node of the operand that ends at `end`: a name (with its dots), a literal,
  // a group or a rewritten call, with its unary signs.
  bool OperandStart(const Nodes& items, size_t end, size_t* start) {
    // Fails when the node at end cannot close an operand, e.g. when an operator sits next to
    // another operator's operand position.
    if (!EndsOperand(items[end]) || IsWord(items[end], "end")) return Fail("missing operand");
    size_t k = end;
    if (IsName(items[k])) {
      while (k >= 2 && IsTok(items[k - 1], T::Dot) && IsName(items[k - 2])) k -= 2;
    }
    // Unary signs are included when the node before them does not end an operand. In "a - -b",
    // with end at b, the second '-' is taken because the first '-' ends nothing; the first '-' is
    // not, because a ends an operand.
    while (k >= 1 && IsOpIn(items[k - 1], {"+", "-", "~"}) && (k < 2 || !EndsOperand(items[k - 2]))) {
      --k;
    }
    *start = k;
    return true;
  }

  // The last node of the operand that starts at `begin`.
  bool OperandEnd(const Nodes& items, size_t begin, size_t* end) {
    // Skips leading unary signs, takes one operand, and extends it over ".name" pairs, so -t.a is
    // one operand.
    size_t k = begin;
    while (k < items.size() && IsOpIn(items[k], {"+", "-", "~"})) ++k;
    if (k >= items.size() || !EndsOperand(items[k])) return Fail("missing operand");
    if (IsName(items[k])) {
      while (k + 2 < items.size() && IsTok(items[k + 1], T::Dot) && IsName(items[k + 2])) k += 2;
    }
    *end = k;
    return true;
  }

  // Left operand of the binary operator at `op`, reaching back over operators of the same
  // or higher precedence in `chain`.
  bool LeftOperand(const Nodes& items, size_t op, std::initializer_list<std::string_view> chain,
                   size_t* start) {
    if (op == 0) return Fail("missing operand");
    size_t k = 0;
    if (!OperandStart(items, op - 1, &k)) return false;
    // Reaches back over the operators in chain. For "/" with chain {"*"}, the left operand of "a *
    // b / c" is "a * b", which gives tsql_div(a * b, c).
    while (k >= 2 && IsOpIn(items[k - 1], chain) && EndsOperand(items[k - 2])) {
      if (!OperandStart(items, k - 2, &k)) return false;
    }
    *start = k;
    return true;
  }

  bool RightOperand(const Nodes& items, size_t op, std::initializer_list<std::string_view> chain,
                    size_t* end) {
    size_t k = 0;
    if (!OperandEnd(items, op + 1, &k)) return false;
    // Reaches forward over the operators in chain. For "+" with chain {"*"}, "a + b * c" becomes
    // tsql_add(a, b * c).
    while (k + 2 < items.size() && IsOpIn(items[k + 1], chain)) {
      if (!OperandEnd(items, k + 2, &k)) return false;
    }
    *end = k;
    return true;
  }

  // The operand span [from, to] becomes a single Raw node fn(left, right). The operator at op is
  // dropped, with the left side rendered from [from, op) and the right side from (op, to].
  void Replace(Nodes& items, size_t from, size_t to, size_t op, const char* fn) {
    std::string text = std::string(fn) + "(" + RenderText(items, from, op) + ", " +
                       RenderText(items, op + 1, to + 1) + ")";
    items[from] = Node::Raw(std::move(text));
    items.erase(items.begin() + static_cast<ptrdiff_t>(from + 1),
                items.begin() + static_cast<ptrdiff_t>(to + 1));
  }

  // "/" and "%" fail on a zero divisor as on SQL Server (SQLite gives NULL).
  bool Divisions(Nodes& items) {
    // Runs left to right, and each result becomes the next left operand. For "a / b / c", the
    // first "/" gives a Raw node, and the second then gives tsql_div(tsql_div(a, b), c).
    for (size_t i = 0; i < items.size(); ++i) {
      if (!IsOpIn(items[i], {"/", "%"})) continue;
      size_t from = 0, to = 0;
      if (!LeftOperand(items, i, {"*"}, &from) || !RightOperand(items, i, {}, &to)) return false;
      Replace(items, from, to, i, items[i].tok.text == "/" ? tsql::kFnDiv : tsql::kFnMod);
      // The loop's ++i then resumes just after the new Raw node.
      i = from;
    }
    return true;
  }

  // Binary "+" joins texts or adds numbers; SQLite's "+" would add texts as numbers.
  bool Additions(Nodes& items) {
    for (size_t i = 1; i < items.size(); ++i) {
      // Only binary operators are handled: the node before must end an operand. Binary "-" is left
      // as SQLite's "-", but is refused when a text literal stands directly beside it.
      if (!IsOpIn(items[i], {"+", "-"}) || !EndsOperand(items[i - 1])) continue;
      if (items[i].tok.text == "-") {
        if (IsTok(items[i - 1], T::String) || (i + 1 < items.size() && IsTok(items[i + 1], T::String))) {
          return Fail("subtraction with a text operand is not supported");
        }
        continue;
      }
      size_t from = 0, to = 0;
      // The left chain {"*", "-"} makes "a - b + c" become tsql_add(a - b, c). Any "/" and "%"
      // have already become Raw nodes, so "a + b / c" adds a to tsql_div(b, c).
      if (!LeftOperand(items, i, {"*", "-"}, &from) || !RightOperand(items, i, {"*"}, &to)) {
        return false;
      }
      Replace(items, from, to, i, tsql::kFnAdd);
      i = from;
    }
    return true;
  }

  // Looks through a text literal, or through a group holding just one such literal, as in LIKE
  // ('[a]'). A ? pattern is not inspected.
  static bool LikePatternHasClass(const Node& n) {
    if (IsTok(n, T::String)) return n.tok.text.find('[') != std::string::npos;
    if (n.kind == Node::Kind::Group && n.items.size() == 1) return LikePatternHasClass(n.items[0]);
    return false;
  }

  // Refusals, and date texts compared with datetimes.
  bool Checks(Nodes& items) {
    for (size_t i = 0; i < items.size(); ++i) {
      Node& n = items[i];
      // Only text literals directly beside a comparison operator are considered. A text that is
      // not a date, or that fails to parse, is left as written.
      if (IsTok(n, T::String) && ((i > 0 && IsComparison(items[i - 1])) ||
                                  (i + 1 < items.size() && IsComparison(items[i + 1])))) {
        // The stored form of a datetime is "YYYY-MM-DD HH:MM:SS.mmm"; a date text
        // compared with one is brought to that form ('2000-01-01 00:00:00' matches the
        // value stored for that moment).
        int64_t ms = 0;
        if (tsql::HasDatePart(n.tok.text) && tsql::ParseDateTime(n.tok.text, &ms)) {
          n.tok.text = tsql::FormatDateTime(ms);
        }
      }
      if (!IsTok(n, T::Ident)) continue;
      const std::string& w = n.tok.lower;
      // A nolock still here was not in a hint position that Hints could remove.
      if (OneOf(w, {"nolock", "readuncommitted"})) return Fail("table hint in an unexpected place");
      if (OneOf(w, {"case", "collate", "offset", "fetch", "output", "exec", "execute", "truncate",
                    "current_date", "current_time", "with", "over", "top"})) {
        // TOP is allowed only straight after SELECT, DISTINCT or ALL. Everywhere else, these words
        // are refused.
        if (w == "top" && i > 0 && (IsWord(items[i - 1], "select") ||
                                                IsWord(items[i - 1], "distinct") ||
                                                IsWord(items[i - 1], "all"))) {
          continue;  // handled by Tops
        }
        return Fail("unsupported: '" + n.tok.text + "'");
      }
      if (w == "is") {
        // Only IS NULL and IS NOT NULL are accepted; forms such as "IS DISTINCT FROM" are refused.
        const bool ok = i + 1 < items.size() &&
                        (IsWord(items[i + 1], "null") ||
                         (IsWord(items[i + 1], "not") && i + 2 < items.size() && IsWord(items[i + 2], "null")));
        if (!ok) return Fail("IS is only supported as IS [NOT] NULL");
      }
      if (w == "like" && i + 1 < items.size() && LikePatternHasClass(items[i + 1])) {
        return Fail("LIKE patterns with [ ] classes are not supported");
      }
      if (w == "select") {
        // "select Name = expression" assigns an alias in T-SQL; SQLite would compare.
        size_t k = i + 1;
        if (k < items.size() && (IsWord(items[k], "distinct") || IsWord(items[k], "all"))) ++k;
        // Scans the select list up to FROM, or to the end of the list. An item start is the first
        // word after SELECT, DISTINCT or ALL, or the word after a comma. So "select total = a + b"
        // is refused, while "where a = 1" is never scanned.
        for (; k < items.size() && !IsWord(items[k], "from"); ++k) {
          const bool starts_item = k == i + 1 || IsTok(items[k - 1], T::Comma) ||
                                   IsWord(items[k - 1], "distinct") || IsWord(items[k - 1], "all");
          if (starts_item && k + 1 < items.size() && (IsName(items[k]) || IsTok(items[k], T::String)) &&
              IsOp(items[k + 1], "=")) {
            return Fail("'alias = expression' in a select list is not supported");
          }
        }
      }
    }
    return true;
  }

  // SELECT [DISTINCT] TOP n ... becomes SELECT [DISTINCT] ... LIMIT n.
  bool Tops(Nodes& items) {
    // "select top 10 a from t order by a" becomes "select a from t order by a LIMIT 10". The LIMIT
    // is appended at the end of this list, after any ORDER BY, and inside a subquery it goes at
    // the end of the group. A count in parentheses, such as top (5), is accepted.
    for (size_t i = 0; i < items.size(); ++i) {
      if (!IsWord(items[i], "select")) continue;
      size_t k = i + 1;
      if (k < items.size() && (IsWord(items[k], "distinct") || IsWord(items[k], "all"))) ++k;
      if (k >= items.size() || !IsWord(items[k], "top")) continue;
      if (k + 1 >= items.size()) return Fail("TOP without a count");
      const Node* count = &items[k + 1];
      if (count->kind == Node::Kind::Group && count->items.size() == 1) count = &count->items[0];
      if (!IsTok(*count, T::Number) ||
          !std::all_of(count->tok.text.begin(), count->tok.text.end(), IsDigit)) {
        return Fail("TOP needs a whole number");
      }
      const std::string n = count->tok.text;
      if (k + 2 < items.size() && (IsWord(items[k + 2], "percent") || IsWord(items[k + 2], "with"))) {
        return Fail("TOP ... PERCENT / WITH TIES is not supported");
      }
      // A LIMIT at the end of a compound select applies to the whole result, not to the member
      // that had the TOP, so any set operation later in the same list is refused.
      for (size_t j = k + 2; j < items.size(); ++j) {
        if (IsTok(items[j], T::Ident) && OneOf(items[j].tok.lower, {"union", "except", "intersect"})) {
          return Fail("TOP in a member of a UNION is not supported");
        }
      }
      items.erase(items.begin() + static_cast<ptrdiff_t>(k),
                  items.begin() + static_cast<ptrdiff_t>(k + 2));
      items.push_back(Node::Raw("LIMIT " + n));
    }
    return true;
  }

  std::string error_;
  // The current Process nesting depth, raised and lowered by Recurse.
  size_t depth_ = 0;
};

// ---- Statements --------------------------------------------------------------------------

bool Refuse(std::string* error, std::string m) {
  // The message is written only when the caller asked for one.
  if (error) *error = std::move(m);
  return false;
}

// Reads a possibly multi-part name at tokens[*i]; leaves *i after it.
bool ReadName(const std::vector<Token>& tokens, size_t* i, std::vector<std::string>* parts,
              std::vector<bool>* quoted) {
  // Trace for db..t: after db, the first Dot is followed by a second Dot, so an empty part is
  // added. The loop then takes that second Dot and reads t. A dot followed by something that is
  // not a name, as in "t.", returns false.
  auto is_name = [&](size_t k) {
    return k < tokens.size() && (tokens[k].kind == T::Quoted ||
                                 (tokens[k].kind == T::Ident && !tokens[k].keyword));
  };
  if (!is_name(*i)) return false;
  parts->push_back(tokens[*i].text);
  quoted->push_back(tokens[*i].kind == T::Quoted);
  ++*i;
  while (*i < tokens.size() && tokens[*i].kind == T::Dot) {
    ++*i;
    if (*i < tokens.size() && tokens[*i].kind == T::Dot) {
      parts->emplace_back();
      quoted->push_back(false);
      continue;
    }
    if (!is_name(*i)) return false;
    parts->push_back(tokens[*i].text);
    quoted->push_back(tokens[*i].kind == T::Quoted);
    ++*i;
  }
  return true;
}

// Each part is written through TokenText, so quoted parts and SQLite-only words come out
// bracketed.
std::string JoinName(const std::vector<std::string>& parts, const std::vector<bool>& quoted) {
  std::string s;
  for (size_t k = 0; k < parts.size(); ++k) {
    if (k) s += '.';
    s += TokenText(MakeToken(quoted[k] ? T::Quoted : T::Ident, parts[k]));
  }
  return s;
}

// One EXEC argument.
bool ReadArg(const std::vector<Token>& tokens, size_t* i, ProcArg* arg, std::string* error) {
  // A sign is allowed only before a number.
  int sign = 0;
  if (tokens[*i].kind == T::Op && (tokens[*i].text == "-" || tokens[*i].text == "+")) {
    sign = tokens[*i].text == "-" ? -1 : 1;
    if (++*i >= tokens.size()) return Refuse(error, "EXEC: missing argument after a sign");
  }
  const Token& t = tokens[*i];
  ++*i;
  if (t.kind == T::Number) {
    const bool integer = std::all_of(t.text.begin(), t.text.end(), IsDigit);
    // The sign is applied before conversion, so -9223372036854775808 fits as an Integer, while
    // 9223372036854775808 sets ERANGE and is passed as Text.
    const std::string text = (sign < 0 ? "-" : "") + t.text;
    if (integer) {
      errno = 0;
      char* end = nullptr;
      const long long v = std::strtoll(text.c_str(), &end, 10);
      if (errno == ERANGE) {
        arg->kind = ProcArg::Kind::Text;
        arg->text = text;
      } else {
        arg->kind = ProcArg::Kind::Integer;
        arg->integer = v;
      }
    } else {
      // A number with a fraction or an exponent becomes a Real.
      arg->kind = ProcArg::Kind::Real;
      arg->real = std::strtod(text.c_str(), nullptr);
    }
    return true;
  }
  if (sign) return Refuse(error, "EXEC: a sign before something that is no number");
  if (t.kind == T::String) {
    arg->kind = ProcArg::Kind::Text;
    arg->text = t.text;
    return true;
  }
  // NULL becomes Null, and any other non-keyword word is passed as its text, so "exec p abc"
  // passes 'abc'. A [quoted] name reaches the unsupported-argument refusal.
  if (t.kind == T::Ident && !t.keyword) {
    if (t.lower == "null") {
      arg->kind = ProcArg::Kind::Null;
      return true;
    }
    if (t.lower == "default") return Refuse(error, "EXEC: DEFAULT arguments are not supported");
    arg->kind = ProcArg::Kind::Text;  // a bare word is passed as text
    arg->text = t.text;
    return true;
  }
  if (t.kind == T::Param) return Refuse(error, "EXEC: parameter markers are not supported");
  return Refuse(error, "EXEC: unsupported argument '" + t.text + "'");
}

bool TranslateExec(const std::vector<Token>& tokens, TranslatedStatement* out, std::string* error) {
  // i starts at 1 to skip the EXEC word. The Translator is used only for NormalizeName and the
  // message it records.
  size_t i = 1;
  std::vector<std::string> parts;
  std::vector<bool> quoted;
  if (!ReadName(tokens, &i, &parts, &quoted)) return Refuse(error, "EXEC: procedure name expected");
  Translator names;
  if (!names.NormalizeName(parts, quoted)) return Refuse(error, "EXEC: " + names.error());
  // After normalisation the procedure name must be a single part.
  if (parts.size() != 1) return Refuse(error, "EXEC: procedure name with a database");
  out->kind = TranslatedStatement::Kind::Procedure;
  out->procedure = parts[0];
  out->args.clear();
  while (i < tokens.size()) {
    ProcArg arg;
    if (!ReadArg(tokens, &i, &arg, error)) return false;
    out->args.push_back(std::move(arg));
    if (i == tokens.size()) break;
    // Arguments must be separated by commas, and a trailing comma is refused.
    if (tokens[i].kind != T::Comma) return Refuse(error, "EXEC: ',' expected between arguments");
    if (++i == tokens.size()) return Refuse(error, "EXEC: missing argument after ','");
  }
  return true;
}

// TRUNCATE TABLE empties the table and restarts its identity numbering.
bool TranslateTruncate(const std::vector<Token>& tokens, TranslatedStatement* out, std::string* error) {
  // Exactly TABLE and one name must follow; anything after the name is refused.
  size_t i = 1;
  if (i >= tokens.size() || !(tokens[i].kind == T::Ident && tokens[i].lower == "table")) {
    return Refuse(error, "TRUNCATE: TABLE expected");
  }
  ++i;
  std::vector<std::string> parts;
  std::vector<bool> quoted;
  if (!ReadName(tokens, &i, &parts, &quoted) || i != tokens.size()) {
    return Refuse(error, "TRUNCATE TABLE: one table name expected");
  }
  Translator names;
  if (!names.NormalizeName(parts, quoted)) return Refuse(error, "TRUNCATE: " + names.error());
  // After normalisation only the bare table name may remain, so a two-part name is refused.
  if (parts.size() > 1) return Refuse(error, "TRUNCATE: table name expected");
  out->kind = TranslatedStatement::Kind::Sql;
  out->sql = "DELETE FROM " + JoinName(parts, quoted);
  // The bare table name is returned alongside the DELETE statement in identity_table.
  out->identity_table = parts.back();
  return true;
}

// ---- The everyday procedure call ---------------------------------------------------------

// The first word of `s` (after blanks) when it is EXEC or EXECUTE followed by a blank;
// `*end` is where the blank starts.
bool StartsWithExec(std::string_view s, size_t* end) {
  // *end is set even when the result is false. The blank required after the word rules out
  // "exec;", "exec(" and "execx".
  size_t i = 0;
  while (i < s.size() && IsBlank(s[i])) ++i;
  const size_t start = i;
  while (i < s.size() && IsIdentChar(s[i])) ++i;
  const std::string_view word = s.substr(start, i - start);
  *end = i;
  return (EqualsNoCase(word, "exec") || EqualsNoCase(word, "execute")) && i < s.size() && IsBlank(s[i]);
}

// One argument of QuickExec at s[*i]: a whole number with an optional sign, 'text' or
// N'text', NULL, or a bare word. False for anything else.
bool QuickArg(std::string_view s, size_t* i, ProcArg* arg) {
  // Expects *i to be inside s. *i moves past the argument only on success, so on failure the
  // caller's position stays where it was.
  size_t k = *i;
  const char c = s[k];
  if (c == '\'' || ((c == 'N' || c == 'n') && k + 1 < s.size() && s[k + 1] == '\'')) {
    k += c == '\'' ? 1 : 2;
    std::string text;
    while (true) {
      // A doubled quote is taken as one quote, as in Lexer::String.
      if (k >= s.size()) return false;  // unterminated
      if (s[k] == '\'') {
        if (k + 1 < s.size() && s[k + 1] == '\'') {
          text += '\'';
          k += 2;
          continue;
        }
        ++k;
        break;
      }
      text += s[k++];
    }
    arg->kind = ProcArg::Kind::Text;
    arg->text = std::move(text);
  } else if (IsDigit(c) || ((c == '-' || c == '+') && k + 1 < s.size() && IsDigit(s[k + 1]))) {
    // A '-' is kept in the text, while a '+' is dropped.
    std::string text = c == '-' ? "-" : "";
    if (!IsDigit(c)) ++k;
    while (k < s.size() && IsDigit(s[k])) text += s[k++];
    // A fraction, an exponent or hexadecimal digits: the general path reads those.
    if (k < s.size() && (s[k] == '.' || IsIdentChar(s[k]))) return false;
    errno = 0;
    char* end = nullptr;
    const long long v = std::strtoll(text.c_str(), &end, 10);
    if (errno == ERANGE) {
      arg->kind = ProcArg::Kind::Text;
      arg->text = std::move(text);
    } else {
      arg->kind = ProcArg::Kind::Integer;
      arg->integer = v;
    }
  } else if (IsIdentStart(c)) {
    while (k < s.size() && IsIdentChar(s[k])) ++k;
    const std::string_view word = s.substr(*i, k - *i);
    const std::string lower = LowerText(word);
    // A keyword or DEFAULT goes to the general path, where ReadArg gives DEFAULT its own refusal.
    if (IsKeyword(lower) || lower == "default") return false;
    if (lower == "null") {
      arg->kind = ProcArg::Kind::Null;
    } else {
      arg->kind = ProcArg::Kind::Text;  // a bare word is passed as text
      arg->text = std::string(word);
    }
  } else {
    return false;
  }
  *i = k;
  return true;
}

// "exec name arg, arg, ..." in the form the programs send it (a plain name, the
// arguments QuickArg reads, blanks, trailing semicolons), read straight from the text:
// the event writer sends one, carrying its values, for every post. Anything else
// (comments, qualified names, fractions, a refusal) returns false and goes through the
// general path, which reads what this accepts the same way.
bool QuickExec(std::string_view s, TranslatedStatement* out) {
  // Example: "exec p 1, 'a', NULL;" gives procedure p with Integer 1, Text a and Null. A dotted
  // name fails, because the '.' is neither an argument nor a separator. parameter_count and sql
  // are not touched, so they keep what TranslateTsql reset them to.
  size_t i = 0;
  if (!StartsWithExec(s, &i)) return false;
  auto blanks = [&] {
    while (i < s.size() && IsBlank(s[i])) ++i;
  };
  blanks();
  const size_t name_start = i;
  if (i == s.size() || !IsIdentStart(s[i])) return false;
  // N followed by a quote starts a text, not a procedure name.
  if ((s[i] == 'N' || s[i] == 'n') && i + 1 < s.size() && s[i + 1] == '\'') return false;  // N'text'
  while (i < s.size() && IsIdentChar(s[i])) ++i;
  const std::string_view name = s.substr(name_start, i - name_start);
  if (IsKeyword(LowerText(name))) return false;
  std::vector<ProcArg> args;
  blanks();
  // With nothing but the end or a ';' after the name, the call has no arguments.
  if (i < s.size() && s[i] != ';') {
    while (true) {
      ProcArg arg;
      if (!QuickArg(s, &i, &arg)) return false;
      args.push_back(std::move(arg));
      blanks();
      if (i == s.size() || s[i] == ';') break;
      if (s[i] != ',') return false;
      ++i;
      blanks();
      // A trailing comma leaves the decision to the general path, which refuses it with a message.
      if (i == s.size()) return false;
    }
  }
  // Only semicolons and blanks may follow the last argument.
  for (; i < s.size(); ++i) {
    if (s[i] != ';' && !IsBlank(s[i])) return false;
  }
  out->kind = TranslatedStatement::Kind::Procedure;
  out->procedure = std::string(name);
  out->args = std::move(args);
  return true;
}

}  // namespace

bool TranslateTsql(std::string_view tsql, TranslatedStatement* out, std::string* error) {
  std::string local_error;
  // Lexer::Run writes *error without checking for null, so a local string stands in when the
  // caller passes none.
  if (!error) error = &local_error;
  *out = TranslatedStatement{};
  if (QuickExec(tsql, out)) return true;
  *out = TranslatedStatement{};
  std::vector<Token> tokens;
  if (!Lexer(tsql).Run(&tokens, error)) return false;
  while (!tokens.empty() && tokens.back().kind == T::Semi) tokens.pop_back();
  if (tokens.empty()) return Refuse(error, "empty statement");
  for (const Token& t : tokens) {
    if (t.kind == T::Semi) return Refuse(error, "only one statement at a time is supported");
    if (t.kind == T::Param) ++out->parameter_count;
  }
  if (tokens[0].kind != T::Ident) return Refuse(error, "unsupported statement");
  const std::string verb = tokens[0].lower;  // a copy: FROM/INTO may be inserted below
  if (verb == "exec" || verb == "execute") {
    if (out->parameter_count) return Refuse(error, "EXEC: parameter markers are not supported");
    return TranslateExec(tokens, out, error);
  }
  if (verb == "truncate") return TranslateTruncate(tokens, out, error);
  if (verb != "select" && verb != "insert" && verb != "update" && verb != "delete") {
    return Refuse(error, "unsupported statement '" + tokens[0].text + "'");
  }
  // T-SQL lets "delete t where ..." and "insert t values ..." leave out FROM and INTO.
  if (verb == "delete" && !(tokens.size() > 1 && tokens[1].lower == "from")) {
    // "delete t where x = 1" becomes "delete from t where x = 1". INSERT gets INTO the same way.
    tokens.insert(tokens.begin() + 1, MakeToken(T::Ident, "from"));
  }
  if (verb == "insert" && !(tokens.size() > 1 && tokens[1].lower == "into")) {
    tokens.insert(tokens.begin() + 1, MakeToken(T::Ident, "into"));
  }
  Translator translator;
  Nodes root;
  if (!translator.Group(tokens, &root) || !translator.Process(root)) {
    return Refuse(error, translator.error());
  }
  // out->sql is empty after the reset, so it receives exactly the rendered statement.
  Render(root, 0, root.size(), &out->sql);
  return true;
}

// ---- The cache ---------------------------------------------------------------------------

namespace {
// A procedure call longer than this carries values (a batch of posts): it is never
// issued twice, so keeping it would only push out statements that are.
constexpr size_t kMaxKeptCall = 256;
}  // namespace

TsqlTranslator::TsqlTranslator() : TsqlTranslator(Limits{}) {}
TsqlTranslator::TsqlTranslator(Limits limits) : limits_(limits) {}

// A statement is cached only when it is within max_statement, the cache is enabled, and it is not
// a long procedure call. A hit moves its entry to the front of order_ without reallocating
// anything.
std::shared_ptr<const TsqlTranslator::Result> TsqlTranslator::Translate(std::string_view tsql) {
  size_t verb_end = 0;
  const bool long_call = tsql.size() > kMaxKeptCall && StartsWithExec(tsql, &verb_end);
  const bool keep = tsql.size() <= limits_.max_statement && limits_.max_entries > 0 && !long_call;
  if (keep) {
    std::lock_guard lock(mutex_);
    auto it = map_.find(tsql);
    if (it != map_.end()) {
      order_.splice(order_.begin(), order_, it->second.position);
      return it->second.result;
    }
  }
  // The translation runs outside the lock, so two threads may translate the same text at the same
  // time. The try_emplace below keeps the first stored result, and the later thread returns that
  // one, so every caller shares one result.
  auto result = std::make_shared<Result>();
  result->ok = TranslateTsql(tsql, &result->statement, &result->error);
  if (!keep) return result;
  std::lock_guard lock(mutex_);
  auto [it, inserted] = map_.try_emplace(std::string(tsql));
  if (!inserted) return it->second.result;  // another thread was quicker
  // order_ stores the address of the map's own key. This requires that key to stay at one address
  // for as long as its entry exists.
  order_.push_front(&it->first);
  it->second.position = order_.begin();
  it->second.result = result;
  // The byte total counts key lengths only, not the size of the stored results.
  bytes_ += tsql.size();
  // If the new entry itself is evicted, the caller still holds the result through its own shared
  // pointer.
  EvictLocked();
  return result;
}

// Copies the statement out of the shared result. The error text is copied only on failure, and
// only when a string was given.
bool TsqlTranslator::Translate(std::string_view tsql, TranslatedStatement* out, std::string* error) {
  const std::shared_ptr<const Result> r = Translate(tsql);
  if (r->ok) {
    *out = r->statement;
  } else if (error) {
    *error = r->error;
  }
  return r->ok;
}

// The caller must hold mutex_. Entries are removed from the back of order_, the least recently
// used, until both the entry limit and the byte limit hold.
void TsqlTranslator::EvictLocked() {
  while (!order_.empty() && (map_.size() > limits_.max_entries || bytes_ > limits_.max_bytes)) {
    const std::string* key = order_.back();
    order_.pop_back();
    // The key's size is read before the erase, because the pointer refers to the map's key, which
    // the erase destroys.
    bytes_ -= key->size();
    map_.erase(map_.find(*key));
  }
}

size_t TsqlTranslator::size() const {
  std::lock_guard lock(mutex_);
  return map_.size();
}

void TsqlTranslator::Clear() {
  std::lock_guard lock(mutex_);
  // order_ is cleared together with the map, so it never keeps addresses of erased keys.
  order_.clear();
  map_.clear();
  bytes_ = 0;
}

// A function-local static, built on the first call with the default Limits. C++ makes that first
// initialisation happen exactly once, even across threads.
TsqlTranslator& SharedTsqlTranslator() {
  static TsqlTranslator translator;
  return translator;
}
