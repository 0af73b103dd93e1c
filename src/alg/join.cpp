/*
 * Implements the hash joins: build reads the right input once into right_rows_ and chains the rows
 * of each key hash into buckets_, and every later step probes that table with a left row's key.
 * rewind builds the table, picks the left source and resets the per-scan state, so it comes before
 * next; request_sorted sets in_order_, which rewind then acts on by filling left_order_ through
 * order_left when the left input cannot stream in order. For each left row, next_left sets
 * left_row_ and match_, and next_pair walks the chain through find_match and combine. Outer joins
 * add padded rows from left_alone and, after the left input, from right_alone for right rows that
 * matched_ never marked.
 */
#include "alg/join.h"

#include <unordered_map>
#include <unordered_set>

#include "alg/unary.h"
#include "dot/dot.h"

namespace {

const char* kind_name(join_kind kind) {
  switch (kind) {
    case join_kind::inner:
      return "join";
    case join_kind::left:
      return "leftjoin";
    case join_kind::right:
      return "rightjoin";
    case join_kind::full:
      return "fulljoin";
    case join_kind::semi:
      return "semijoin";
    case join_kind::anti:
      return "antijoin";
  }
  return "join";
}

// The equalities between a left column (position < left_width) and a right column of the
// product's scheme, at the condition's top level or under ANDs: where the condition is true,
// each of them is.
void find_equalities(const logexpr::root& condition, int left_width, std::vector<int>& left_keys,
                     std::vector<int>& right_keys) {
  // Recurses into both sides of every AND, so a AND (b AND c) yields the equalities of a, b and c
  // in that order.
  if (const auto* both = dynamic_cast<const logexpr::op_and*>(&condition)) {
    find_equalities(both->left(), left_width, left_keys, right_keys);
    find_equalities(both->right(), left_width, left_keys, right_keys);
    return;
  }
  const auto* eq = dynamic_cast<const logexpr::op_eq*>(&condition);
  if (eq == nullptr) return;
  const auto* a = dynamic_cast<const logexpr::var*>(&eq->left());
  const auto* b = dynamic_cast<const logexpr::var*>(&eq->right());
  if (a == nullptr || b == nullptr) return;
  // The slots are sorted, so either operand order works. Example: with left width 3, slot 4 = slot
  // 1 gives left key 1 and right key 1, while slot 0 = slot 2 compares two left columns and is
  // skipped.
  const int low = std::min(a->slot(), b->slot());
  const int high = std::max(a->slot(), b->slot());
  if (low < 0 || low >= left_width || high < left_width) return;
  left_keys.push_back(low);
  right_keys.push_back(high - left_width);
}

bool fills_left(join_kind kind) { return kind == join_kind::left || kind == join_kind::full; }
bool fills_right(join_kind kind) { return kind == join_kind::right || kind == join_kind::full; }
bool filters(join_kind kind) { return kind == join_kind::semi || kind == join_kind::anti; }

}  // namespace

alg_join::alg_join(std::unique_ptr<alg::root> left, std::unique_ptr<alg::root> right,
                   join_kind kind)
    : alg_binop(std::move(left), std::move(right)), kind_(kind) {
  left_width_ = static_cast<std::size_t>(left_->col_count());
  right_width_ = static_cast<std::size_t>(right_->col_count());
  std::unordered_map<std::string, int> left_first;
  // emplace keeps the first position of a repeated name, so the key uses each name's first left
  // column.
  for (int i = 0; i < left_->col_count(); ++i) left_first.emplace(left_->col_name(i), i);
  std::unordered_set<std::string> matched_names;
  for (int j = 0; j < right_->col_count(); ++j) {
    const std::string name = right_->col_name(j);
    const auto it = left_first.find(name);
    if (it == left_first.end()) {
      right_extras_.push_back(j);
    } else if (matched_names.insert(name).second) {
      left_keys_.push_back(it->second);
      right_keys_.push_back(j);
    }
  }
}

alg_join::alg_join(std::unique_ptr<alg::root> left, std::unique_ptr<alg::root> right,
                   std::unique_ptr<logexpr::root> condition)
    : alg_binop(std::move(left), std::move(right)),
      kind_(join_kind::inner),
      condition_(std::move(condition)) {
  left_width_ = static_cast<std::size_t>(left_->col_count());
  right_width_ = static_cast<std::size_t>(right_->col_count());
  // The widths are set first because, with condition_ set, col_count of this join is left_width_ +
  // right_width_, so *this shows the product's scheme.
  bind_to_scheme(*condition_, *this);
  find_equalities(*condition_, left_->col_count(), left_keys_, right_keys_);
}

std::unique_ptr<alg::root> alg_join::clone() const {
  if (condition_) {
    return std::make_unique<alg_join>(left_->clone(), right_->clone(), condition_->clone());
  }
  return std::make_unique<alg_join>(left_->clone(), right_->clone(), kind_);
}

int alg_join::col_count() const {
  if (filters(kind_)) return left_->col_count();
  const std::size_t right_count = condition_ ? right_width_ : right_extras_.size();
  return static_cast<int>(left_width_ + right_count);
}

std::string alg_join::col_name(int i) const {
  const int left_count = left_->col_count();
  if (i < left_count) return left_->col_name(i);
  const int j = i - left_count;
  return right_->col_name(condition_ ? j : right_extras_[static_cast<std::size_t>(j)]);
}

std::string alg_join::col_type(int i) const {
  const int left_count = left_->col_count();
  if (i < left_count) return left_->col_type(i);
  const int j = i - left_count;
  return right_->col_type(condition_ ? j : right_extras_[static_cast<std::size_t>(j)]);
}

void alg_join::build() {
  // Runs once per join, so later rewinds reuse the table; the right input is rewound and read only
  // here.
  if (built_) return;
  built_ = true;
  const bool may_have_rows = right_->rewind();
  if (const row_span* stored = right_->stored_rows()) {
    right_rows_ = *stored;
  } else {
    tuple row;
    if (may_have_rows) {
      while (right_->next(row)) own_right_rows_.append(row);
    }
    right_rows_ = row_span(own_right_rows_);
  }
  const std::size_t count = right_rows_.size();
  // The bucket count is the smallest power of two not below the row count, and at least 1, so hash
  // & (size - 1) picks a bucket even for an empty right side. Example: 5 rows give 8 buckets.
  std::size_t size = 1;
  while (size < count) size *= 2;
  buckets_.assign(size, row_index::none);
  chain_.assign(count, row_index::none);
  hashes_.assign(count, 0);
  tuple row;
  const char* key = nullptr;
  // A row whose key holds NULL stays outside every chain, so find_match never returns it;
  // right_alone can still emit it.
  for (std::uint32_t i = 0; i < count; ++i) {
    right_rows_.decode(i, row);
    if (!encode_columns(row, right_keys_, key_encoder_, key)) continue;  // NULL joins nothing
    const auto hash = static_cast<std::uint32_t>(row_store::hash(key));
    hashes_[i] = hash;
    // Each row is pushed at the head of its bucket, so a chain lists its rows from the highest
    // index down.
    chain_[i] = buckets_[hash & (size - 1)];
    buckets_[hash & (size - 1)] = i;
  }
}

bool alg_join::request_sorted() {
  // Right and full joins emit their unmatched right rows after the whole left input, which would
  // break row order.
  if (fills_right(kind_)) return false;
  left_streams_ = left_->is_sorted() || left_->request_sorted();
  in_order_ = true;
  return true;
}

bool alg_join::belongs_in_order(const tuple& row) {
  if (kind_ == join_kind::left) return true;
  if (filters(kind_)) {
    left_row_ = row;
    probe_left();
    // This test is exact, so left_order_ then holds exactly the result rows, and next only reads
    // them back.
    return (find_match(match_) != row_index::none) == (kind_ == join_kind::semi);
  }
  const char* key = nullptr;
  if (!encode_columns(row, left_keys_, key_encoder_, key)) return false;
  const auto hash = static_cast<std::uint32_t>(row_store::hash(key));
  // Only hashes are compared here, so a left row whose key merely collides gets in; find_match's
  // value comparison drops it later.
  for (std::uint32_t i = buckets_[hash & (buckets_.size() - 1)]; i != row_index::none;
       i = chain_[i]) {
    if (hashes_[i] == hash) return true;
  }
  return false;
}

void alg_join::order_left() {
  if (left_ordered_) return;
  left_ordered_ = true;
  tuple row;
  const row_span* stored = left_->stored_rows();
  // A stored left row costs the order twelve bytes, which a row without a partner may as well
  // cost as be looked up twice for: with no more left rows than right rows, no more than the
  // hash table holds.
  const bool takes_all =
      stored != nullptr && (kind_ == join_kind::left ||
                            (kind_ == join_kind::inner && stored->size() <= right_rows_.size()));
  // takes_all skips the probe: a left join keeps every row anyway, and an inner join with no more
  // left rows than right rows adds every stored row unprobed.
  if (takes_all) {
    left_rows_ = *stored;
    left_order_.add_all(left_rows_);
  } else if (stored != nullptr) {
    left_rows_ = *stored;
    left_order_.reserve(left_rows_.size());
    for (std::uint32_t i = 0; i < left_rows_.size(); ++i) {
      left_rows_.decode(i, row);
      if (belongs_in_order(row)) left_order_.add(left_rows_, i);
    }
  } else {
    // Without stored rows, only the rows that may have a result row are copied into
    // own_left_rows_.
    if (left_->rewind()) {
      while (left_->next(row)) {
        if (!belongs_in_order(row)) continue;
        own_left_rows_.append(row);
        left_order_.add(row_span(own_left_rows_),
                        static_cast<std::uint32_t>(own_left_rows_.size() - 1));
      }
    }
    left_rows_ = row_span(own_left_rows_);
  }
  left_order_.sort(left_rows_);
}

bool alg_join::rewind() {
  // build comes first because order_left probes the hash table through belongs_in_order.
  build();
  if (in_order_ && !left_streams_) {
    order_left();
    left_place_ = 0;
    left_active_ = !left_order_.empty();
  } else {
    left_active_ = left_->rewind();
  }
  has_lookahead_ = false;
  run_order_ = row_order();
  run_place_ = 0;
  left_pending_ = false;
  match_ = row_index::none;
  right_cursor_ = 0;
  // matched_ is cleared on each rewind, so the unmatched right rows are found anew for each scan.
  if (fills_right(kind_)) matched_.assign(right_rows_.size(), false);
  // A right or full join has rows even with an empty left input whenever the right side has rows.
  return left_active_ || (fills_right(kind_) && !right_rows_.empty());
}

bool alg_join::read_left(tuple& row) {
  // A row that start_run read ahead goes out before any further read, so no left row is lost.
  if (has_lookahead_) {
    has_lookahead_ = false;
    row.swap(lookahead_);
    return true;
  }
  if (!in_order_ || left_streams_) return left_->next(row);
  if (left_place_ >= left_order_.size()) return false;
  row_store::decode_row(left_order_.row(left_rows_, left_place_++), row);
  return true;
}

bool alg_join::next_left() {
  if (!left_active_ || !read_left(left_row_)) {
    left_active_ = false;
    return false;
  }
  // Semijoin and antijoin return the left row as it was read, so only the other kinds fit it to
  // left_width_.
  if (!filters(kind_)) fit_row(left_row_, left_width_);
  probe_left();
  left_pending_ = true;
  left_matched_ = false;
  return true;
}

void alg_join::probe_left() {
  match_ = row_index::none;
  const char* key = nullptr;
  // A key holding NULL leaves match_ at none: an antijoin then passes the row, a semijoin drops
  // it, and a left or full join pads it.
  if (encode_columns(left_row_, left_keys_, key_encoder_, key)) {
    left_hash_ = static_cast<std::uint32_t>(row_store::hash(key));
    match_ = buckets_[left_hash_ & (buckets_.size() - 1)];
  }
}

// The join on a condition reads the right row as a product does; the natural joins read its
// values by column, so a short row is fitted to its scheme.
std::uint32_t alg_join::find_match(std::uint32_t i) {
  for (; i != row_index::none; i = chain_[i]) {
    // Equal hashes only preselect a row; the key values are compared after decoding. The at < size
    // check covers a short right row in a join on a condition, which is not fitted.
    if (hashes_[i] != left_hash_) continue;
    right_rows_.decode(i, right_row_);
    if (!condition_) fit_row(right_row_, right_width_);
    bool same = true;
    for (std::size_t k = 0; k < left_keys_.size() && same; ++k) {
      const auto at = static_cast<std::size_t>(right_keys_[k]);
      same = at < right_row_.size() &&
             left_row_[static_cast<std::size_t>(left_keys_[k])] == right_row_[at];
    }
    if (same) return i;
  }
  return row_index::none;
}

bool alg_join::combine(tuple& out) {
  out.assign(left_row_.begin(), left_row_.end());
  if (condition_) {
    out.insert(out.end(), right_row_.begin(), right_row_.end());
    return condition_->eval_row(out).is_true();
  }
  for (const int j : right_extras_) out.push_back(right_row_[static_cast<std::size_t>(j)]);
  return true;
}

void alg_join::left_alone(tuple& out) const {
  out.assign(left_row_.begin(), left_row_.end());
  // resize fills the right-side columns with default values, which are the NULLs of a left row
  // without a partner.
  out.resize(left_width_ + right_extras_.size());
}

void alg_join::right_alone(std::uint32_t i, tuple& out) {
  right_rows_.decode(i, right_row_);
  fit_row(right_row_, right_width_);
  // Shared columns take the right row's key values at their left positions, and the other left
  // columns stay default. Example: left (a, b) and right (b, c) give (default, right b, right c).
  out.assign(left_width_ + right_extras_.size(), value());
  for (std::size_t k = 0; k < left_keys_.size(); ++k) {
    out[static_cast<std::size_t>(left_keys_[k])] =
        right_row_[static_cast<std::size_t>(right_keys_[k])];
  }
  for (std::size_t k = 0; k < right_extras_.size(); ++k) {
    out[left_width_ + k] = right_row_[static_cast<std::size_t>(right_extras_[k])];
  }
}

bool alg_join::next_pair(tuple& out) {
  while ((match_ = find_match(match_)) != row_index::none) {
    const std::uint32_t i = match_;
    // match_ moves past i before combine runs, so the next call resumes after this partner.
    match_ = chain_[i];
    if (combine(out)) {
      left_matched_ = true;
      if (fills_right(kind_)) matched_[i] = true;
      return true;
    }
  }
  return false;
}

void alg_join::start_run(const tuple& first, const tuple& second) {
  run_rows_ = row_store();
  run_order_ = row_order();
  run_rows_.append(first);
  run_rows_.append(second);
  tuple row;
  while (next_pair(row)) run_rows_.append(row);
  run_order_.add_all(row_span(run_rows_));
  run_order_.sort(row_span(run_rows_));
  run_place_ = 0;
  copy_ = 0;
  // A left row equal to this one has the same partners; its rows go out with these, or the
  // rows would leave row order.
  copies_ = 1;
  // Two encoders keep left_row_'s encoded bytes valid while each lookahead row is encoded. Left
  // rows arrive in row order, so equal rows are adjacent and are consumed here without probing.
  // Example: three equal left rows with partners p and q yield p, p, p, q, q, q.
  const char* left = run_encoders_[0].encode(left_row_).data();
  while (read_left(lookahead_)) {
    fit_row(lookahead_, left_width_);
    if (row_store::compare(left, run_encoders_[1].encode(lookahead_).data()) != 0) {
      // The first row that differs waits in lookahead_ for read_left.
      has_lookahead_ = true;
      return;
    }
    ++copies_;
  }
}

bool alg_join::next_in_order(tuple& out) {
  for (;;) {
    if (run_place_ < run_order_.size()) {
      row_store::decode_row(run_order_.row(row_span(run_rows_), run_place_), out);
      if (++copy_ == copies_) {
        copy_ = 0;
        ++run_place_;
      }
      return true;
    }
    if (!next_left()) return false;
    if (!next_pair(out)) {
      // A row without a partner is dropped unless the join is a left join.
      if (!fills_left(kind_)) continue;
      left_alone(out);
      return true;
    }
    // A single partner goes out at once without a run; any equal left rows that follow are read
    // and probed as usual.
    if (!next_pair(second_row_)) return true;
    start_run(out, second_row_);
  }
}

bool alg_join::next(tuple& out) {
  // With left_order_ holding exactly the passing rows, the filter joins just read it; with a
  // streaming left input they fall through to the loop below.
  if (in_order_ && filters(kind_) && !left_streams_) return read_left(out);
  if (in_order_ && !filters(kind_)) return next_in_order(out);
  for (;;) {
    if (left_pending_ && filters(kind_)) {
      left_pending_ = false;
      // A semijoin passes the row when a partner exists and an antijoin when none does; either way
      // each left row is answered once.
      if ((find_match(match_) != row_index::none) == (kind_ == join_kind::semi)) {
        out = left_row_;
        return true;
      }
    } else if (left_pending_) {
      if (next_pair(out)) return true;
      left_pending_ = false;
      if (!left_matched_ && fills_left(kind_)) {
        left_alone(out);
        return true;
      }
    }
    if (next_left()) continue;
    // After the left input, the right rows that matched_ never marked come out padded, in index
    // order.
    if (fills_right(kind_)) {
      while (right_cursor_ < right_rows_.size()) {
        const auto i = static_cast<std::uint32_t>(right_cursor_++);
        if (!matched_[i]) {
          right_alone(i, out);
          return true;
        }
      }
    }
    return false;
  }
}

void alg_join::dot(std::ostream& out) const {
  dot_node_and_inputs(out, kind_name(kind_));
  if (condition_) dot_cluster(*this, out, *condition_);
}
