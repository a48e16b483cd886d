/* CText: the translated text of one grammar symbol, built by joining other texts without copying them.
 *
 * A value of the parser is a CText node: an ordered list of pieces, each either a literal string held by
 * the node or a reference to another CText. Joining the values of a rule's right-hand side makes one new
 * node that refers to them, so building a statement costs time in proportion to its length, however
 * deeply its phrases nest; the characters are visited once, when the finished statement is written.
 *
 * Nodes are reference counted: a text that a rule uses twice (a loop index, a set expression) is shared
 * with share() instead of being copied. The reference that make() or join() returns belongs to the
 * caller; join() takes over the references of the texts it is given; release() drops one reference.
 * Writing and releasing walk the nodes with an explicit stack, so a text nested tens of thousands of
 * levels deep does not exhaust the call stack.
 */
#ifndef ZORVA_MODTRANS_TEXT_H
#define ZORVA_MODTRANS_TEXT_H

#include <cstddef>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

class CText {
 public:
  /* One part of a join: a text whose reference passes to the new node (nullptr: nothing), or a
   * literal that the new node copies. */
  struct Piece {
    Piece(CText *t) : sub(t) {}
    Piece(const char *s) : lit(s) {}
    Piece(std::string s) : lit(std::move(s)) {}
    CText *sub = nullptr;
    std::string lit;
  };

  /* A new text holding a copy of the n characters at s. */
  static CText *make(const char *s, size_t n);
  static CText *make(const std::string &s);
  /* A new text made of the pieces in order. */
  static CText *join(std::initializer_list<Piece> pieces);
  /* Adds a reference to t (which may be nullptr) and returns t. */
  static CText *share(CText *t);
  /* Drops one reference to t (which may be nullptr); a text without references is freed, and with it
   * every text that only it referred to. */
  static void release(CText *t);

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  /* The first and the last character ('\0' for an empty text). */
  char front() const { return front_; }
  char back() const { return back_; }

  /* Calls sink(s, n) for the characters of the text, literal after literal, in order. */
  template <class Sink>
  void write(Sink sink) const;
  /* The characters of the text as one string. */
  std::string str() const;

  /* A small number that the grammar may attach to a value; 0 unless set. */
  int tag = 0;

 private:
  /* A referenced text no longer than this is copied into the new node when the new node holds its only
   * reference: short phrases become one literal instead of a chain of tiny nodes, while long ones are
   * never copied, so the cost of a join stays bounded. */
  static constexpr size_t INLINE_LIMIT = 64;

  CText() = default;
  ~CText() = default;
  CText(const CText &) = delete;
  CText &operator=(const CText &) = delete;

  void addLiteral(const char *s, size_t n);
  void addText(CText *t);

  std::vector<Piece> pieces_;
  int refs_ = 1;
  size_t size_ = 0;
  char front_ = '\0';
  char back_ = '\0';
};

template <class Sink>
void CText::write(Sink sink) const {
  /* Each entry is a node and the index of its next piece. */
  std::vector<std::pair<const CText *, size_t>> stack;
  stack.emplace_back(this, 0);
  while (!stack.empty()) {
    std::pair<const CText *, size_t> &top = stack.back();
    if (top.second == top.first->pieces_.size()) {
      stack.pop_back();
      continue;
    }
    const Piece &p = top.first->pieces_[top.second++];
    if (p.sub)
      stack.emplace_back(p.sub, 0);
    else
      sink(p.lit.data(), p.lit.size());
  }
}

#endif
