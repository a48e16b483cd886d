/* CText: joining, sharing, writing and releasing translated texts (see text.h for the ownership rules).
 *
 * release() keeps its own list of nodes still to visit instead of recursing, as write() does, since the
 * nesting depth of a text grows with the length of a statement (every "[i]" of a long subscript chain
 * adds one level).
 */
#include "text.h"

CText *CText::make(const char *s, size_t n) {
  CText *t = new CText;
  t->addLiteral(s, n);
  return t;
}

CText *CText::make(const std::string &s) {
  return make(s.data(), s.size());
}

CText *CText::join(std::initializer_list<Piece> pieces) {
  CText *t = new CText;
  for (const Piece &p : pieces) {
    if (p.sub)
      t->addText(p.sub);
    else
      t->addLiteral(p.lit.data(), p.lit.size());
  }
  return t;
}

CText *CText::share(CText *t) {
  if (t)
    ++t->refs_;
  return t;
}

void CText::release(CText *t) {
  std::vector<CText *> pending;
  while (t) {
    if (--t->refs_ == 0) {
      for (Piece &p : t->pieces_)
        if (p.sub)
          pending.push_back(p.sub);
      delete t;
    }
    if (pending.empty())
      break;
    t = pending.back();
    pending.pop_back();
  }
}

/* Appends a literal, merged with a literal that ends the node already. */
void CText::addLiteral(const char *s, size_t n) {
  if (n == 0)
    return;
  if (size_ == 0)
    front_ = s[0];
  back_ = s[n - 1];
  size_ += n;
  if (!pieces_.empty() && !pieces_.back().sub)
    pieces_.back().lit.append(s, n);
  else
    pieces_.emplace_back(std::string(s, n));
}

/* Appends a referenced text, taking over the caller's reference; a short text referenced only here is
 * copied in and released. */
void CText::addText(CText *t) {
  if (t->size_ == 0 || (t->refs_ == 1 && t->size_ <= INLINE_LIMIT)) {
    if (t->pieces_.size() == 1 && !t->pieces_[0].sub)
      addLiteral(t->pieces_[0].lit.data(), t->pieces_[0].lit.size());
    else
      t->write([this](const char *s, size_t n) { addLiteral(s, n); });
    release(t);
    return;
  }
  if (size_ == 0)
    front_ = t->front_;
  back_ = t->back_;
  size_ += t->size_;
  pieces_.emplace_back(t);
}

std::string CText::str() const {
  std::string s;
  s.reserve(size_);
  write([&s](const char *p, size_t n) { s.append(p, n); });
  return s;
}
