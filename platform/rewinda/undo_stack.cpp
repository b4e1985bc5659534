#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <iterator>
#include <map>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "platform/fondix/large_pages.h"
#include "platform/fondix/std_ref.h"
#include "platform/rewinda/undo.h"

namespace Rewinda {

// Private temporary file holding large payloads. It is unlinked as soon as it
// is made, so nothing is left behind whatever way the process ends.
class SpillFile {
 public:
  SpillFile(std::string prefix, std::filesystem::path folder)
      : prefix_(std::move(prefix)), folder_(std::move(folder)) {}
  ~SpillFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  // Offset of the stored bytes, or -1.
  std::int64_t Store(std::span<const std::uint8_t> bytes) {
    if (fd_ < 0 && !Open()) return -1;
    std::int64_t at = end_;
    std::size_t done = 0;
    while (done < bytes.size()) {
      ssize_t n = ::pwrite(fd_, bytes.data() + done, bytes.size() - done, off_t(at + done));
      if (n <= 0) return -1;
      done += std::size_t(n);
    }
    end_ += std::int64_t(bytes.size());
    live_ += bytes.size();
    return at;
  }
  bool Load(std::int64_t at, std::size_t size, std::vector<std::uint8_t>& bytes) const {
    bytes.resize(size);
    std::size_t done = 0;
    while (done < size) {
      ssize_t n = ::pread(fd_, bytes.data() + done, size - done, off_t(at + done));
      if (n <= 0) return false;
      done += std::size_t(n);
    }
    return true;
  }
  // Space is given back only when nothing stored is alive any more.
  void Forget(std::size_t size) {
    live_ -= std::min<std::uint64_t>(live_, size);
    if (live_ == 0 && fd_ >= 0 && end_ > 0) {
      if (::ftruncate(fd_, 0) == 0) end_ = 0;
    }
  }
  std::uint64_t Live() const { return live_; }

 private:
  bool Open() {
    std::error_code ec;
    std::filesystem::path dir =
        folder_.empty() ? std::filesystem::temp_directory_path(ec) : folder_;
    std::string name;
    for (char c : prefix_)
      if (std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-') name += c;
    std::string pattern = (dir / (name + "undo-XXXXXX")).string();
    fd_ = ::mkstemp(pattern.data());  // O_EXCL, mode 0600
    if (fd_ < 0) return false;
    ::unlink(pattern.c_str());
    return true;
  }
  std::string prefix_;
  std::filesystem::path folder_;
  int fd_ = -1;
  std::int64_t end_ = 0;
  std::uint64_t live_ = 0;
};

namespace {

// A record's kept bytes are a stretch of a chunk of its step's store, or
// of the temporary file.
struct Record {
  UndoRedoMark mark;
  std::uint32_t chunk = 0;
  std::size_t at = 0;
  std::size_t size = 0;
  std::size_t rawSize = 0;    // unfolded
  std::int64_t spillAt = -1;  // in the temporary file when >= 0
};

// Full-size chunks of steps that went, kept for the next large steps up
// to a bound: memory the process has touched already.
class ChunkPool {
 public:
  static constexpr std::size_t kChunk = 64 * 1024, kKept = std::size_t{32} << 20;

  std::vector<std::uint8_t> Take() {
    std::vector<std::uint8_t> chunk;
    if (spare_.empty()) {
      chunk.reserve(kChunk);
    } else {
      chunk = std::move(spare_.back());
      spare_.pop_back();
    }
    return chunk;
  }
  void Give(std::vector<std::uint8_t>& chunk) {
    if (chunk.capacity() != kChunk || spare_.size() * kChunk >= kKept) return;
    chunk.clear();
    spare_.push_back(std::move(chunk));
  }
  // Gives the spare chunks back, as a closed window's records go.
  void Release() { std::vector<std::vector<std::uint8_t>>().swap(spare_); }

 private:
  std::vector<std::vector<std::uint8_t>> spare_;
};

// The kept bytes of a step's records in chunks filled in turn: a growing
// step never moves what it holds.
class RecordStore {
 public:
  static constexpr std::size_t kFirstChunk = 1024;

  void Add(std::span<const std::uint8_t> bytes, Record& r, ChunkPool& pool) {
    r.size = bytes.size();
    if (bytes.empty()) return;
    std::vector<std::uint8_t>& chunk = ChunkWithRoom(bytes.size(), pool);
    r.chunk = std::uint32_t(chunks_.size() - 1);
    r.at = chunk.size();
    chunk.insert(chunk.end(), bytes.begin(), bytes.end());
    held_ += bytes.size();
  }
  // The raw bytes folded straight into the store.
  void AddFolded(std::span<const std::uint8_t> raw, Record& r, ChunkPool& pool) {
    r.rawSize = raw.size();
    r.size = 0;
    if (raw.empty()) return;
    std::vector<std::uint8_t>& chunk = ChunkWithRoom(FoldRoom(raw.size()), pool);
    r.chunk = std::uint32_t(chunks_.size() - 1);
    r.at = chunk.size();
    r.size = FoldRecordAppend(raw, chunk);
    held_ += r.size;
  }
  // Bytes filled elsewhere: copied into the last chunk when they fit its
  // room, else kept as a chunk of their own. Answers the chunk and where
  // they start in it.
  std::pair<std::uint32_t, std::size_t> Adopt(std::vector<std::uint8_t> bytes) {
    held_ += bytes.size();
    if (!chunks_.empty() && chunks_.back().capacity() - chunks_.back().size() >= bytes.size()) {
      std::vector<std::uint8_t>& chunk = chunks_.back();
      const std::size_t at = chunk.size();
      chunk.insert(chunk.end(), bytes.begin(), bytes.end());
      return {std::uint32_t(chunks_.size() - 1), at};
    }
    // The chunk before gives back its spare room, as the last one does.
    Trim();
    chunks_.push_back(std::move(bytes));
    return {std::uint32_t(chunks_.size() - 1), 0};
  }
  // The newest record's bytes taken out again.
  void RemoveNewest(const Record& r) {
    chunks_[r.chunk].resize(r.at);
    held_ -= r.size;
    if (chunks_[r.chunk].empty()) chunks_.pop_back();
  }
  std::span<const std::uint8_t> Get(const Record& r) const {
    if (r.size == 0) return {};
    return {chunks_[r.chunk].data() + r.at, r.size};
  }
  // The last chunk gives back its spare room: steps are kept long.
  void Trim() {
    if (!chunks_.empty()) chunks_.back().shrink_to_fit();
  }
  std::size_t Held() const { return held_; }
  // Empty again, its chunks handed to the pool.
  void Recycle(ChunkPool& pool) {
    for (std::vector<std::uint8_t>& chunk : chunks_) pool.Give(chunk);
    chunks_.clear();
    held_ = 0;
  }

 private:
  std::vector<std::uint8_t>& ChunkWithRoom(std::size_t room, ChunkPool& pool) {
    if (chunks_.empty() || chunks_.back().capacity() - chunks_.back().size() < room) {
      const std::size_t size =
          std::max(room, std::clamp(2 * held_, kFirstChunk, ChunkPool::kChunk));
      if (size == ChunkPool::kChunk)
        chunks_.push_back(pool.Take());
      else
        chunks_.emplace_back().reserve(size);
    }
    return chunks_.back();
  }

  std::vector<std::vector<std::uint8_t>> chunks_;
  std::size_t held_ = 0;
};

struct Step {
  // Head first; in one block, which a step of a million records fills
  // without a heap call per few of them.
  std::vector<Record> records;
  RecordStore store;
  std::uint64_t serial = 0;
};

constexpr std::size_t kNotWriting = ~std::size_t{0};

struct Document {
  std::vector<Step> sides[2];  // 0 undo, 1 redo; newest last
};

}  // namespace

class UndoStackImp final : public IUndoStack, public Fondix::IStdInterfaceImp {
 public:
  UndoStackImp(std::string prefix, std::filesystem::path folder)
      : spill_(std::move(prefix), std::move(folder)) {}

  int QueryInterface(const Fondix::Guid& iid, void** out) override {
    if (out && iid == IID_IUndoStack) {
      AddRef();
      *out = static_cast<IUndoStack*>(this);
      return Fondix::kQIOk;
    }
    return IStdInterfaceImp::QueryInterface(iid, out);
  }

  void SetCallback(StackChangeCallback cb, void* user) {
    callback_ = cb;
    callbackUser_ = user;
  }

  int BeginStoringPrimaryUndo(const UndoRedoMark& mark, int keepRedo) override {
    if (open_) return 2;
    if (replay_ && !keepRedo) return 2;
    // The redo side goes only when the step closes with something in it.
    clearRedo_ = !keepRedo;
    open_ = std::make_unique<Step>();
    open_->records.push_back({mark});
    openKey_ = mark.key;
    subOpen_ = false;
    Target();
    return 0;
  }

  unsigned EndStoringPrimaryUndo() override {
    if (!open_) return 0;
    if (subOpen_) EndStoringSubUndo();
    CommitWriting();
    unsigned subs = unsigned(open_->records.size() - 1);
    open_->store.Trim();
    std::vector<Record>& records = open_->records;
    if (records.capacity() - records.size() > records.size() / 8 + 16) records.shrink_to_fit();
    Document& doc = docs_[openKey_];
    if (clearRedo_ && !IsEmptyStep(*open_)) ClearSide(doc.sides[1]);
    open_->serial = ++serial_;
    if (replay_ && replay_->key == openKey_)
      replay_->storedFrom = std::min(replay_->storedFrom, serial_);
    doc.sides[0].push_back(std::move(*open_));
    open_.reset();
    Changed();
    return subs;
  }

  int IsPrimaryUndoOpen() const override { return open_ ? 1 : 0; }

  int BeginStoringSubUndo(const UndoRedoMark& mark) override {
    if (!open_ || subOpen_) return 2;
    CommitWriting();
    open_->records.push_back({mark});
    subOpen_ = true;
    Target();
    return 0;
  }

  int EndStoringSubUndo() override {
    if (!open_ || !subOpen_) return 2;
    subOpen_ = false;
    // Further writes go nowhere until the next record opens.
    CommitWriting();
    return 0;
  }

  int AddFoldedSubUndo(const UndoRedoMark& mark, std::span<const std::uint8_t> folded,
                       std::size_t rawSize) override {
    if (!open_ || subOpen_) return 2;
    CommitWriting();
    Record& r = open_->records.emplace_back(Record{mark});
    open_->store.Add(folded, r, pool_);
    r.rawSize = rawSize;
    Spill(r);
    return 0;
  }

  int AdoptFoldedSubUndos(std::span<const FoldedSubUndo> records,
                          std::vector<std::uint8_t> folded) override {
    if (!open_ || subOpen_) return 2;
    std::size_t total = 0, largest = 0;
    for (const FoldedSubUndo& r : records) {
      total += r.size;
      largest = std::max(largest, r.size);
    }
    if (total != folded.size()) return 10;
    std::size_t at = 0;
    // A record large enough to spill goes the way of one folded apart.
    if (largest > kSpillThreshold) {
      for (const FoldedSubUndo& r : records) {
        AddFoldedSubUndo(r.mark, {folded.data() + at, r.size}, r.rawSize);
        at += r.size;
      }
      return 0;
    }
    CommitWriting();
    if (records.empty()) return 0;
    const auto [chunk, start] = open_->store.Adopt(std::move(folded));
    at = start;
    std::vector<Record>& kept = open_->records;
    if (kept.capacity() - kept.size() < records.size())
      kept.reserve(std::max(kept.size() + records.size(), 2 * kept.capacity()));
    Fondix::PrefaultPages(kept.data() + kept.size(), records.size() * sizeof(Record));
    for (const FoldedSubUndo& r : records) {
      Record& added = kept.emplace_back(Record{r.mark});
      added.chunk = chunk;
      added.at = at;
      added.size = r.size;
      added.rawSize = r.rawSize;
      at += r.size;
    }
    return 0;
  }

  int AbortStoring() override {
    if (!open_) return 1;
    if (subOpen_) {
      DropWriting();
      open_->records.pop_back();
      subOpen_ = false;
      return 0;
    }
    if (open_->records.size() > 1) return 2;
    DropWriting();
    Forget(open_->records.front());
    open_->store.Recycle(pool_);
    open_.reset();
    return 0;
  }

  TUndoOStream* GetUndoOStream() override { return ostream_.get(); }
  TUndoIStream* GetUndoIStream() override { return istream_.get(); }

  int CanUndo(std::int32_t key, UndoRedoMark* mark) const override { return Can(key, 0, mark); }
  int CanRedo(std::int32_t key, UndoRedoMark* mark) const override { return Can(key, 1, mark); }
  int CheckAnyUndoRecordPresent(const UndoRedoMark& mark) const override {
    return AnyRecord(mark, 0);
  }
  int CheckAnyRedoRecordPresent(const UndoRedoMark& mark) const override {
    return AnyRecord(mark, 1);
  }
  unsigned StepCount(std::int32_t key, bool redoSide) const override {
    auto it = docs_.find(key);
    return it == docs_.end() ? 0 : unsigned(it->second.sides[redoSide ? 1 : 0].size());
  }

  std::size_t NextStepRecords(std::int32_t key, bool redoSide) const override {
    auto it = docs_.find(key);
    if (it == docs_.end() || it->second.sides[redoSide ? 1 : 0].empty()) return 0;
    return it->second.sides[redoSide ? 1 : 0].back().records.size();
  }

  std::map<std::int32_t, std::uint64_t> Heads() const override {
    std::map<std::int32_t, std::uint64_t> heads;
    for (const auto& [key, doc] : docs_)
      if (!doc.sides[0].empty()) heads.emplace(key, doc.sides[0].back().serial);
    return heads;
  }

  int Undo(std::int32_t key) override { return Replay(key, 0); }
  int Redo(std::int32_t key) override { return Replay(key, 1); }
  int FlushUndoData(std::int32_t key, unsigned n) override { return Flush(key, 0, n); }
  int FlushRedoData(std::int32_t key, unsigned n) override { return Flush(key, 1, n); }

  int DropRedo(std::int32_t key) override {
    if (replay_) return 2;
    auto it = docs_.find(key);
    if (it == docs_.end() || it->second.sides[1].empty()) return 0;
    ClearSide(it->second.sides[1]);
    Changed();
    return 0;
  }

  int MoveUndoToRedo(std::int32_t key) override {
    auto it = docs_.find(key);
    if (it == docs_.end() || it->second.sides[0].empty()) return 1;
    auto& undo = it->second.sides[0];
    it->second.sides[1].push_back(std::move(undo.back()));
    undo.pop_back();
    Changed();
    return 0;
  }

  int IsPuttingBack() const override { return replay_ && replay_->puttingBack ? 0 : 1; }

  int ResetForDocument(std::int32_t key) override {
    if (replay_) return 2;
    auto it = docs_.find(key);
    if (it == docs_.end()) return 0;
    for (auto& side : it->second.sides) ClearSide(side);
    docs_.erase(it);
    pool_.Release();
    return 0;
  }

  int Reset() override {
    if (replay_) return 2;
    for (auto& [key, doc] : docs_)
      for (auto& side : doc.sides) ClearSide(side);
    docs_.clear();
    if (open_) {
      for (Record& r : open_->records) Forget(r);
      open_->store.Recycle(pool_);
      open_.reset();
    }
    pool_.Release();
    subOpen_ = false;
    DropWriting();
    return 0;
  }

  std::uint64_t SpilledBytes() const override { return spill_.Live(); }

 private:
  struct ReplayState {
    std::int32_t key;
    int side;
    Record* current = nullptr;
    bool currentDropped = false;
    bool puttingBack = false;  // after a failure: no record is dropped
    // The serial of the first step stored for the key during the replay.
    std::uint64_t storedFrom = UINT64_MAX;
  };

  // The stream writes into the open step's newest record.
  void Target() {
    ostream_->Begin();
    writing_ = open_->records.size() - 1;
  }

  // The record being written takes its folded bytes into the step's
  // store; a large one goes to the temporary file.
  void CommitWriting() {
    if (writing_ == kNotWriting || !open_) return DropWriting();
    Record& r = open_->records[writing_];
    open_->store.AddFolded(ostream_->Written(), r, pool_);
    DropWriting();
    Spill(r);
  }

  // The newest record of the open step goes to the temporary file when it
  // is large.
  void Spill(Record& r) {
    if (r.size <= kSpillThreshold) return;
    const std::int64_t at = spill_.Store(open_->store.Get(r));
    if (at < 0) return;  // stays in memory: nothing is dropped for size
    open_->store.RemoveNewest(r);
    r.spillAt = at;
  }

  void DropWriting() {
    writing_ = kNotWriting;
    ostream_->Drop();
  }

  void Forget(Record& r) {
    if (r.spillAt >= 0) spill_.Forget(r.size);
    r.spillAt = -1;
  }

  void ClearSide(std::vector<Step>& side) {
    for (Step& s : side) {
      for (Record& r : s.records) Forget(r);
      s.store.Recycle(pool_);
    }
    side.clear();
  }

  int Can(std::int32_t key, int side, UndoRedoMark* mark) const {
    auto it = docs_.find(key);
    if (it == docs_.end() || it->second.sides[side].empty()) return 0;
    if (mark) *mark = it->second.sides[side].back().records.front().mark;
    return 1;
  }

  int AnyRecord(const UndoRedoMark& mark, int side) const {
    auto it = docs_.find(mark.key);
    if (it == docs_.end()) return 1;
    for (const Step& s : it->second.sides[side])
      for (const Record& r : s.records)
        if (r.mark.kind == mark.kind) return 0;
    return 1;
  }

  static bool IsEmptyStep(const Step& s) {
    return s.records.size() == 1 && s.records.front().mark.kind == 0 && s.records.front().size == 0;
  }

  int Flush(std::int32_t key, int side, unsigned n) {
    if (n == 0) return 10;
    if (replay_ && replay_->key == key && replay_->side == side) {
      if (n != 1 || replay_->currentDropped || replay_->puttingBack) return 2;
      replay_->currentDropped = true;
      return 0;
    }
    auto it = docs_.find(key);
    if (it == docs_.end()) return 1;
    auto& steps = it->second.sides[side];
    if (steps.size() < n) return 1;
    for (unsigned k = 0; k < n; ++k)
      if (!IsEmptyStep(steps[steps.size() - 1 - k])) return 2;
    steps.resize(steps.size() - n);
    return 0;
  }

  bool LoadPayload(const Step& step, const Record& r, TUndoIStream& in) const {
    in.pos_ = 0;
    in.open_ = true;
    if (r.spillAt >= 0) {
      std::vector<std::uint8_t> kept;
      return spill_.Load(r.spillAt, r.size, kept) && UnfoldRecord(kept, r.rawSize, in.data_);
    }
    return UnfoldRecord(step.store.Get(r), r.rawSize, in.data_);
  }

  // What a step's replay keeps track of, record by record.
  struct Playing {
    Step& step;
    int side;
    ReplayState& state;
    std::vector<bool> dropped;
    std::vector<IUndoable*> handlers;
    // The records replayed so far, in their replay order.
    std::vector<std::size_t> played;
    std::size_t droppedBytes = 0;
    bool failed = false;

    void Met(IUndoable* h) {
      if (std::find(handlers.begin(), handlers.end(), h) == handlers.end()) handlers.push_back(h);
    }
  };

  // The stream and the record being replayed let go on every path.
  struct ReplayEnd {
    UndoStackImp& stack;
    ReplayState& state;
    ~ReplayEnd() {
      stack.istream_->Reset();
      state.current = nullptr;
      state.currentDropped = false;
    }
  };

  // The step's record at `at` replayed through its handler; what the
  // handler throws comes out.
  void PlayOne(Playing& p, std::size_t at) {
    Record& rec = p.step.records[at];
    const ReplayEnd end{*this, p.state};
    p.state.current = &rec;
    p.state.currentDropped = false;
    std::uint32_t flag = 0;
    IUndoable* h = rec.mark.handler;
    if (h && LoadPayload(p.step, rec, *istream_)) {
      p.Met(h);
      if (p.side == 0)
        h->Undo(rec.mark.key, rec.mark.kind, &flag);
      else
        h->Redo(rec.mark.key, rec.mark.kind, &flag);
    }
    if (p.state.currentDropped || flag == 1) {
      if (rec.spillAt < 0) p.droppedBytes += rec.size;
      p.dropped[at] = true;
    }
    p.played.push_back(at);
  }

  // The same, a throw noted as the step's failure.
  void PlayOneCaught(Playing& p, std::size_t at) {
    try {
      PlayOne(p, at);
    } catch (...) {
      p.failed = true;
    }
  }

  // Records first .. first + count - 1 in replay order, of one handler
  // and key.
  class Run final : public IUndoRecordRun {
   public:
    Run(UndoStackImp& stack, Playing& p, std::size_t first, std::size_t count)
        : stack_(stack), p_(p), first_(first), count_(count) {}
    std::size_t Size() const override { return count_; }
    std::int32_t Kind(std::size_t i) const override {
      return i < count_ ? p_.step.records[At(i)].mark.kind : -1;
    }
    bool Open(std::size_t i, TUndoIStream& in) const override {
      return i < count_ && stack_.LoadPayload(p_.step, p_.step.records[At(i)], in);
    }
    int ReplayAlone(std::size_t i) override {
      if (i >= count_ || i < next_) return 2;
      next_ = i + 1;
      stack_.PlayOne(p_, At(i));
      return 0;
    }
    int Replayed(std::size_t i) override {
      if (i >= count_ || i < next_) return 2;
      next_ = i + 1;
      p_.played.push_back(At(i));
      return 0;
    }
    std::size_t At(std::size_t i) const {
      const std::size_t k = first_ + i, n = p_.step.records.size();
      return p_.side == 0 ? n - 1 - k : k;
    }

   private:
    UndoStackImp& stack_;
    Playing& p_;
    std::size_t first_, count_, next_ = 0;
  };

  // How many records from the k-th in replay order share its handler and
  // key.
  static std::size_t RunLength(const Step& step, int side, std::size_t k) {
    const std::size_t n = step.records.size();
    auto at = [&](std::size_t j) -> const UndoRedoMark& {
      return step.records[side == 0 ? n - 1 - j : j].mark;
    };
    const UndoRedoMark& first = at(k);
    std::size_t end = k + 1;
    while (end < n && at(end).handler == first.handler && at(end).key == first.key) ++end;
    return end - k;
  }

  // The run handed to its handler; false when it declines. A run that
  // throws fails the step; the records it replayed are in `played`.
  bool PlayRun(Playing& p, std::size_t first, std::size_t count) {
    Run run(*this, p, first, count);
    const UndoRedoMark mark = p.step.records[run.At(0)].mark;
    const std::size_t before = p.played.size();
    bool taken = false;
    try {
      taken = mark.handler->ReplayRun(mark.key, p.side == 0, run);
    } catch (...) {
      p.failed = true;
      taken = true;
    }
    if (taken) {
      p.Met(mark.handler);
      // Taken whole, every record of the run was replayed, named or not.
      if (!p.failed) {
        p.played.resize(before);
        for (std::size_t i = 0; i < count; ++i) p.played.push_back(run.At(i));
      }
    }
    istream_->Reset();
    p.state.current = nullptr;
    p.state.currentDropped = false;
    return taken;
  }

  // After a failure: the records replayed, newest first, replayed the
  // other way, one at a time, the ones their handler dropped too, which
  // stay in the step. A record that throws again is passed over.
  void PutBack(Playing& p) {
    const int back = 1 - p.side;
    p.state.puttingBack = true;
    for (auto it = p.played.rbegin(); it != p.played.rend(); ++it) {
      Record& rec = p.step.records[*it];
      if (p.dropped[*it] && rec.spillAt < 0) p.droppedBytes -= rec.size;
      p.dropped[*it] = false;
      IUndoable* h = rec.mark.handler;
      const ReplayEnd end{*this, p.state};
      p.state.current = &rec;
      std::uint32_t flag = 0;
      if (!h || !LoadPayload(p.step, rec, *istream_)) continue;
      try {
        if (back == 0)
          h->Undo(rec.mark.key, rec.mark.kind, &flag);
        else
          h->Redo(rec.mark.key, rec.mark.kind, &flag);
      } catch (...) {
      }
    }
    p.state.puttingBack = false;
    DropStoredSince(p.state.key, p.state.storedFrom);
  }

  // The key's steps stored from the serial on, on either side.
  void DropStoredSince(std::int32_t key, std::uint64_t serial) {
    auto it = docs_.find(key);
    if (it == docs_.end()) return;
    for (std::vector<Step>& side : it->second.sides) {
      auto from = std::stable_partition(side.begin(), side.end(),
                                        [serial](const Step& s) { return s.serial < serial; });
      std::vector<Step> gone;
      std::move(from, side.end(), std::back_inserter(gone));
      side.erase(from, side.end());
      ClearSide(gone);
    }
  }

  int Replay(std::int32_t key, int side) {
    if (replay_ || open_) return 2;
    auto it = docs_.find(key);
    if (it == docs_.end() || it->second.sides[side].empty()) return 1;
    // The step leaves its side while it plays, so that what the handlers
    // store or move meanwhile lands around it.
    Step step = std::move(it->second.sides[side].back());
    it->second.sides[side].pop_back();
    const std::size_t n = step.records.size();
    ReplayState state{key, side};
    Playing p{step, side, state, std::vector<bool>(n), {}, {}};
    p.played.reserve(n);
    replay_ = &state;
    for (std::size_t k = 0; k < n && !p.failed;) {
      const std::size_t at = side == 0 ? n - 1 - k : k;
      const std::size_t count = step.records[at].mark.handler ? RunLength(step, side, k) : 1;
      // A declined run goes one record at a time, whole.
      if (count < 2 || !PlayRun(p, k, count))
        for (std::size_t j = k; j < k + count && !p.failed; ++j)
          PlayOneCaught(p, side == 0 ? n - 1 - j : j);
      k += count;
    }
    if (p.failed) PutBack(p);
    // The records kept stay in the step's store, in their order.
    Step kept;
    kept.serial = step.serial;
    std::size_t keep = 0;
    for (std::size_t k = 0; k < n; ++k) {
      if (!p.dropped[k])
        step.records[keep++] = step.records[k];
      else
        Forget(step.records[k]);
    }
    step.records.resize(keep);
    kept.records = std::move(step.records);
    KeepStore(step, kept, p.droppedBytes);
    replay_ = nullptr;
    // A failed step stays on its side, as it was before the replay.
    const int to = p.failed ? side : 1 - side;
    if (!kept.records.empty()) docs_[key].sides[to].push_back(std::move(kept));
    for (IUndoable* h : p.handlers) h->UndoNotify(side, p.failed ? kUndoStepFailed : 1);
    Changed();
    return p.failed ? kUndoStepFailed : 0;
  }

  // The kept records take the replayed step's store, packed anew when
  // most of it went with the dropped ones.
  void KeepStore(Step& step, Step& kept, std::size_t droppedBytes) {
    if (droppedBytes <= step.store.Held() / 2) {
      kept.store = std::move(step.store);
      return;
    }
    for (Record& r : kept.records)
      if (r.spillAt < 0) kept.store.Add(step.store.Get(r), r, pool_);
    kept.store.Trim();
    step.store.Recycle(pool_);
  }

  void Changed() {
    if (callback_ && !replay_) callback_(this, callbackUser_);
  }

  std::map<std::int32_t, Document> docs_;
  std::uint64_t serial_ = 0;
  std::unique_ptr<Step> open_;
  std::size_t writing_ = kNotWriting;  // the open step's record being written
  std::int32_t openKey_ = 0;
  bool subOpen_ = false;
  bool clearRedo_ = false;
  // Their own objects: a handler may hold a reference across a call.
  Fondix::StdRef<TUndoOStream> ostream_ = Fondix::StdRef<TUndoOStream>::Adopt(new TUndoOStream());
  Fondix::StdRef<TUndoIStream> istream_ = Fondix::StdRef<TUndoIStream>::Adopt(new TUndoIStream());
  ReplayState* replay_ = nullptr;
  ChunkPool pool_;
  SpillFile spill_;
  StackChangeCallback callback_ = nullptr;
  void* callbackUser_ = nullptr;
};

IUndoStack* IUndoable::GetUndoStack() {
  for (Fondix::IStdDataInterface* o = GetOwner(); o; o = o->GetOwner()) {
    void* root = nullptr;
    if (o->QueryInterface(IID_IUndoableRoot, &root) == Fondix::kQIOk) {
      auto ref = Fondix::StdRef<IUndoableRoot>::Adopt(static_cast<IUndoableRoot*>(root));
      return ref->GetUndoStack();
    }
  }
  return nullptr;
}

void IUndoable::UndoNotify(int, int) {}

bool IUndoable::ReplayRun(std::int32_t, bool, IUndoRecordRun&) {
  return false;
}

IUndoableRoot::IUndoableRoot() = default;

IUndoableRoot::~IUndoableRoot() {
  ShutDownUndoStack();
}

int IUndoableRoot::QueryInterface(const Fondix::Guid& iid, void** out) {
  if (out && iid == IID_IUndoableRoot) {
    AddRef();
    *out = static_cast<IUndoableRoot*>(this);
    return Fondix::kQIOk;
  }
  if (out && iid == IID_IUndoable) {
    AddRef();
    *out = static_cast<IUndoable*>(this);
    return Fondix::kQIOk;
  }
  return IStdDataInterfaceImp::QueryInterface(iid, out);
}

int IUndoableRoot::InitUndoStack(const std::string& prefix, const std::filesystem::path& folder) {
  if (stack_) return 2;
  stack_ = new UndoStackImp(prefix, folder);
  return 0;
}

IUndoStack* IUndoableRoot::GetUndoStack() {
  if (stack_) stack_->AddRef();
  return stack_;
}

void IUndoableRoot::SetStackChangeCallback(StackChangeCallback callback, void* user) {
  if (stack_) static_cast<UndoStackImp*>(stack_)->SetCallback(callback, user);
}

void IUndoableRoot::ShutDownUndoStack() {
  if (!stack_) return;
  static_cast<UndoStackImp*>(stack_)->SetCallback(nullptr, nullptr);
  static_cast<UndoStackImp*>(stack_)->Reset();
  std::exchange(stack_, nullptr)->Release();
}

int IUndoableRoot::Reset() {
  return stack_ ? stack_->Reset() : 2;
}

}  // namespace Rewinda
